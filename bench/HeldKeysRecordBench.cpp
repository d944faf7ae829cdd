#include "platform/input/Keyboard.h"
#include "processor/HeldKeysRecord.h"
#include "tests/support/FakeDesktopKeyboard.h"

#include <benchmark/benchmark.h>

#include <optional>

// What a key command costs the message thread with the record of held keys written before each press
// and brought up to date after each release, against the same stroke without a record.
namespace
{
// A desktop that takes every key and keeps none.
class SilentDesktop final : public FakeDesktopKeyboard
{
public:
    input::KeyId keyForKeyCode (int keyCode) override { return (input::KeyId) (keyCode & 0xff); }
    input::KeyId keyForModifier (int flag) override { return 200u + (input::KeyId) flag; }
    input::KeyId keyForMediaKey (int number) override { return 220u + (input::KeyId) number; }
    juce::String getDisplayName() override { return ":0"; }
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
