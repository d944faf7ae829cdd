#include "core/Utf8Check.h"
#include "link/BleText.h"
#include "platform/ble/bluez/BluezBus.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// An address text as a saved state holds it, and as BlueZ names a device: any text gives an address
// or none (0), and an address read back from its own text is the same address.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = stringFromOutside (reinterpret_cast<const char*> (data), size);
    const auto address = BleText::addressFromText (text);
    if (address >> 48 != 0)
        std::abort();

    if (BleText::addressFromText (BleText::addressToText (address)) != address)
        std::abort();

    if (ble::bluez::addressFromBluez (std::string (reinterpret_cast<const char*> (data), size)) >> 48 != 0)
        std::abort();
    return 0;
}
