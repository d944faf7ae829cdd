#include "core/IdentifiersFirmware.h"
#include "firmware/FirmwareUpdater.h"
#include "firmware/UpdateInProgressMachine.h"
#include "fsm/Machine.h"
#include "fuzz/FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
// Every packet must be a slice of one of the images; control-point requests are only counted.
struct CheckingTransport
{
    FirmwareImages images;
    std::size_t requests = 0;

    static bool inside (gsl::span<const std::uint8_t> slice, gsl::span<const std::uint8_t> image)
    {
        return slice.data() >= image.data() && slice.data() + slice.size() <= image.data() + image.size();
    }

    void writeControlPointByte (std::uint8_t) { ++requests; }
    void writeControlPointBytes (std::uint8_t, std::uint8_t) { ++requests; }
    void writeControlPoint (gsl::span<const std::uint8_t>) { ++requests; }
    void writeButtonlessByte (std::uint8_t) { ++requests; }

    void writePacket (gsl::span<const std::uint8_t> bytes)
    {
        if (bytes.empty() || !(inside (bytes, images.initPacket) || inside (bytes, images.firmware)))
            std::abort();
    }
};
} // namespace

// The object machine fed any sequence of answers: each input is a list of notifications, each a length
// byte and that many bytes. Whatever they say, no packet leaves the images and nothing crashes.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto init = fuzz::firmwareImage (30);
    static const auto firmware = fuzz::firmwareImage (700);

    juce::ValueTree state (IDs::FIRMWARE_UPDATE, {{IDs::prn_value, 3}, {IDs::packet_size, 20}});
    FirmwareImages images{init, firmware};
    CheckingTransport transport{images};
    SentBurst burst;
    fsm::logger trace;
    fsm::machine<fsm::update_in_progress<CheckingTransport>> machine (state, transport, images, burst, trace);
    machine.process_event (fsm::events::start_update{});

    fuzz::forEachLengthPrefixed (data, size,
                                 [&] (gsl::span<const std::uint8_t> notification)
                                 {
                                     const auto response =
                                         FirmwareUpdater::parseResponse (gsl::as_bytes (notification));
                                     if (response.isValid())
                                         machine.process_event (fsm::events::dfu_response{response});
                                 });

    return 0;
}
