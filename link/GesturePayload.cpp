#include "link/GesturePayload.h"

#include "core/Log.h"

#include <cmath>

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
        const auto key = in.u8();
        in.skip (3);
        const auto value = in.rawF32();

        // Read as 0 it would still move the mapped parameter; left out, the pair matches nothing.
        if (!std::isfinite (value))
        {
            logMessage ("Dropped gesture pair with key {}: its value is not a finite number", key);
            continue;
        }

        pairs[i] = {key, value};
    }

    return pairs;
}
} // namespace Yuvo
