#include "link/BankRequest.h"

#include "core/Log.h"

namespace Yuvo
{
std::optional<BankRequest> BankRequest::read (ByteReader& in)
{
    if (in.remaining() < size)
    {
        logMessage ("Dropped bank answer: {} bytes cannot hold its request", in.remaining());
        return std::nullopt;
    }

    BankRequest request;
    request.kind = in.u8();
    request.index = in.u8();
    request.value = in.u8();
    return request;
}
} // namespace Yuvo
