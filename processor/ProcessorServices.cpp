#include "processor/ProcessorServices.h"

#include "core/Log.h"
#include "link/BleAdapter.h"
#include "platform/input/Keyboard.h"
#include "platform/virtual_midi/AlsaMidiBackend.h"
#include "platform/virtual_midi/VirtualMidiPorts.h"
#include "processor/HeldKeysRecord.h"

#include <optional>

namespace
{
class AdapterHandle final : public BluetoothAdapterHandle
{
public:
    // The processor listens through a handle of its own, so the adapter gets no listener here.
    AdapterHandle (ble::Backend& backend, ble::Executor& executor, ble::Clock& clock,
                   juce::StringArray autoconnectAddresses)
        : adapter (nullptr, backend, executor, clock)
        , autoconnect (std::move (autoconnectAddresses))
    {
    }

    juce::ValueTree getTree() override { return adapter.state; }
    BleAdapter* getAdapter() override { return &adapter; }
    juce::StringArray getAutoconnectAddresses() const override { return autoconnect; }

private:
    BleAdapter adapter;
    const juce::StringArray autoconnect;
};

class DesktopKeyboard final : public KeyboardOutput
{
public:
    DesktopKeyboard (const juce::File& recordFile, HeldKeysRecord::Alert alertUser)
    {
        if (recordFile != juce::File())
            record.emplace (recordFile, std::move (alertUser));
    }

    // The keyboard map is left as it was found.
    ~DesktopKeyboard() override { keyboard::returnSpareKeys(); }

    void press (const juce::KeyPress& key) override { keyboard::simulateKeyPress (key, true); }
    void release (const juce::KeyPress& key) override { keyboard::simulateKeyPress (key, false); }
    void releaseHeldKeys() override { keyboard::releaseHeldKeys(); }

    void releaseKeysLeftDown() override
    {
        if (record)
            record->releaseKeysLeftDown();
    }

private:
    std::optional<HeldKeysRecord> record;
};

} // namespace

std::unique_ptr<BluetoothAdapterHandle> createBluetoothAdapterHandle (ble::Backend& backend,
                                                                      ble::Executor& executor,
                                                                      ble::Clock& clock,
                                                                      juce::StringArray autoconnect)
{
    return std::make_unique<AdapterHandle> (backend, executor, clock, std::move (autoconnect));
}

std::shared_ptr<KeyboardOutput>
createDesktopKeyboard (const juce::File& heldKeysRecord,
                       std::function<void (const juce::String&, const juce::String&)> alertUser)
{
    return std::make_shared<DesktopKeyboard> (heldKeysRecord, std::move (alertUser));
}

namespace
{
// The sequencer client and the registry of its ports live as long as the longest user of either.
struct AlsaVirtualMidi
{
    explicit AlsaVirtualMidi (const juce::String& sequencerName)
        : backend (sequencerName)
    {
    }

    virtual_midi::AlsaMidiBackend backend;
    virtual_midi::VirtualMidiPorts ports{backend};
};
} // namespace

void useAlsaVirtualMidi (ProcessorServices& services, const juce::String& sequencerName)
{
    auto midi = std::make_shared<AlsaVirtualMidi> (sequencerName);
    // Asked once the processor has opened its log, which is where a user looks for the reason.
    services.queryVirtualMidiDriverVersion = [midi]
    {
        if (!midi->backend.isAvailable())
            logMessage ("Virtual MIDI: the ALSA sequencer could not be opened: {}",
                        midi->backend.getOpenError());
        return midi->backend.getDriverVersion();
    };
    services.virtualMidiPorts = midi->backend.isAvailable()
                                    ? std::shared_ptr<virtual_midi::VirtualMidiPorts> (midi, &midi->ports)
                                    : nullptr;
}
