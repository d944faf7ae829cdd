#include "link/GesturePayload.h"

#include "core/Log.h"

namespace Yuvo
{
std::optional<GesturePayload> readGesturePayload (gsl::span<const std::uint8_t> payload)
{
    GesturePayload pairs{};

    // A cut pair would hand its key a value the controller never sent.
    if (payload.size() > pairs.size() * gesturePairSize || payload.size() % gesturePairSize != 0)
    {
        logMessage ("Dropped gesture payload of {} bytes", payload.size());
        return std::nullopt;
    }

    ByteReader in (payload);

    for (std::size_t i = 0; !in.atEnd(); ++i)
    {
        pairs[i].key = in.u8();
        in.skip (3);
        pairs[i].value = in.f32();
    }

    return pairs;
}
} // namespace Yuvo
