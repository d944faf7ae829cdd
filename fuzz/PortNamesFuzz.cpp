#include "core/Utf8Check.h"
#include "fuzz/FuzzInput.h"
#include "link/ControllerMidiPorts.h"
#include "platform/virtual_midi/LoopbackMidiBackend.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Other programs' MIDI input ports, named as they like: each message of the input is one port's name.
// A controller named "Yuvo", and one named like the first port, get ports of their own, whose names no
// other port has.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MessageManager::getInstance();
    static virtual_midi::LoopbackMidiBackend backend;
    static virtual_midi::VirtualMidiPorts ports{backend};

    std::vector<std::string> names;
    fuzz::forEachLengthPrefixed (data, size,
                                 [&names] (gsl::span<const std::uint8_t> bytes)
                                 { names.emplace_back (bytes.begin(), bytes.end()); });
    backend.setForeignInputPorts (names);

    juce::StringArray taken;
    for (const auto& name : names)
        taken.add (stringFromOutside (name.data(), name.size()));

    ControllerMidiPorts yuvo (ports, {});
    yuvo.rename ("Yuvo");
    if (taken.contains (yuvo.getInputName()))
        std::abort();

    if (!names.empty())
    {
        ControllerMidiPorts namesake (ports, {});
        namesake.rename (taken[0]);
        if (taken.contains (namesake.getInputName()) || namesake.getInputName() == yuvo.getInputName())
            std::abort();
    }
    return 0;
}
