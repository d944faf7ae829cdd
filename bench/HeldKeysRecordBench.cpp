#include "platform/input/Keyboard.h"
#include "processor/HeldKeysRecord.h"

#include <benchmark/benchmark.h>

#include <optional>

// What a key command costs the message thread with the record of held keys written before each press
// and brought up to date after each release, against the same stroke without a record.
namespace
{
// A desktop that takes every key and keeps none.
class SilentDesktop final : public input::InputBackend
{
public:
    void setKeyEventSink (std::function<void (const input::KeyEvent&)>) override {}
    bool grabKeyboard() override { return false; }
    void ungrabKeyboard() override {}
    input::KeyId keyForKeyCode (int keyCode) override { return (input::KeyId) (keyCode & 0xff); }
    input::KeyId keyForModifier (int flag) override { return 200u + (input::KeyId) flag; }
    input::KeyId keyForMediaKey (int number) override { return 220u + (input::KeyId) number; }
    void sendKey (input::KeyId, bool) override {}
    std::vector<input::KeyId> getKeysDown() override { return {}; }
    juce::String getKeyName (input::KeyId key) override { return juce::String (key); }
    juce::String getDisplayName() override { return ":0"; }
    std::vector<input::WindowId> getVisibleWindows() override { return {}; }
    juce::String getWindowTitle (input::WindowId) override { return {}; }
    void setWindowTitle (input::WindowId, const juce::String&) override {}
    int getWindowProcessId (input::WindowId) override { return 0; }
    input::WindowId getForegroundWindow() override { return 0; }
    bool hasKeyboardFocus (input::WindowId) override { return false; }
    void setForegroundWindow (input::WindowId) override {}
    void raiseToTop (input::WindowId) override {}
    void placeBelow (input::WindowId, input::WindowId) override {}
};

void keyStroke (benchmark::State& state, bool withRecord)
{
    keyboard::setBackend (std::make_unique<SilentDesktop>());
    const auto folder = juce::File::createTempFile ("held-keys-bench");
    folder.createDirectory();
    std::optional<HeldKeysRecord> record;
    if (withRecord)
    {
        record.emplace (folder.getChildFile ("Kestrova.keys"));
        record->releaseKeysLeftDown();
    }

    const juce::KeyPress key ('S', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);
    for (auto _ : state)
    {
        keyboard::simulateKeyPress (key, true);
        keyboard::simulateKeyPress (key, false);
    }

    record.reset();
    keyboard::setBackend (nullptr);
    folder.deleteRecursively();
}

void BM_KeyStrokeWithoutRecord (benchmark::State& state)
{
    keyStroke (state, false);
}

void BM_KeyStrokeWithRecordOfHeldKeys (benchmark::State& state)
{
    keyStroke (state, true);
}
} // namespace

BENCHMARK (BM_KeyStrokeWithoutRecord)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_KeyStrokeWithRecordOfHeldKeys)->Unit (benchmark::kMicrosecond);
