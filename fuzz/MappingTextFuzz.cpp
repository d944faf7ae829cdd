#include "core/BezierPoints.h"
#include "core/IdentifiersModel.h"
#include "core/MappingText.h"
#include "core/PresetCodec.h"
#include "core/Utf8Check.h"
#include "platform/input/Keyboard.h"
#include "tests/support/FakeDesktopKeyboard.h"

#include <cstdlib>
#include <set>

namespace
{
// A desktop whose keys are the key codes themselves; it keeps the keys held down.
class HeldKeys final : public FakeDesktopKeyboard
{
public:
    static inline std::multiset<input::KeyId> held;

    input::KeyId keyForKeyCode (int keyCode) override { return static_cast<input::KeyId> (keyCode); }
    input::KeyId keyForModifier (int flag) override { return 0x100000u + static_cast<input::KeyId> (flag); }
    input::KeyId keyForMediaKey (int number) override
    {
        return 0x200000u + static_cast<input::KeyId> (number);
    }
    void sendKey (input::KeyId key, bool down) override
    {
        if (down)
            held.insert (key);
        else if (const auto found = held.find (key); found != held.end())
            held.erase (found);
    }
    std::vector<input::KeyId> getKeysDown() override { return {held.begin(), held.end()}; }
};

// A key command as a mapping plays it: pressed and released, it leaves no key held.
void playKeyCommand (const juce::String& text)
{
    static const auto installed = []
    {
        keyboard::setBackend (std::make_unique<HeldKeys>());
        // The keyboard closes its backend when the framework ends, as the program's end does.
        std::atexit ([] { juce::DeletedAtShutdown::deleteAll(); });
        return true;
    }();
    static_cast<void> (installed);

    const auto key = juce::KeyPress::createFromDescription (text);
    key.getTextDescription();
    keyboard::simulateKeyPress (key, true);
    keyboard::simulateKeyPress (key, false);
    if (!HeldKeys::held.empty())
        std::abort();
}
} // namespace

// The text forms of a mapping as they come back from a bank file or a saved state.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Any bytes, made a string as every text from outside is.
    const auto text = stringFromOutside (reinterpret_cast<const char*> (data), size);

    const auto aux = decodeAuxMidi (text);
    if (decodeAuxMidi (auxMidiToString (aux)) != aux)
        std::abort();

    const auto event = decodeButtonEvent (text);
    if (decodeButtonEvent (buttonEventToString (event)) != event)
        std::abort();

    curvePointsToString (BezierPoints (text));
    playKeyCommand (text);
    Yuvo::NameField::fromString (text).toString();

    // A mapping of each kind whose properties are all this text, as a bank file could hold it.
    for (int type = 16; type <= 21; ++type)
    {
        juce::ValueTree mapping (IDs::MAPPING);
        mapping.setProperty (IDs::type, type, nullptr);
        for (const auto& property :
             {IDs::center_value, IDs::points, IDs::curve_type, IDs::aux_midi, IDs::display_norm_t,
              IDs::sensitivity, IDs::tap_velocity_output_id, IDs::click_type, IDs::button_event})
            mapping.setProperty (property, text, nullptr);

        convertSlotToMapping (convertMappingToSlot (mapping, 16));
    }
    return 0;
}
