#include "processor/StatePersistence.h"

#include "core/ApplicationInfo.h"
#include "core/IdentifiersAnalytics.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/SavedTreeReader.h"
#include "core/TreeHelpers.h"
#include "processor/MessageLoopTurns.h"
#include "processor/ModelController.h"
#include "processor/PresetBank.h"
#include "processor/PresetGraph.h"
#include "processor/ProcessorModel.h"
#include "processor/ProcessorState.h"
#include "processor/UsageEvents.h"

#include <algorithm>
#include <vector>

namespace
{
// A node as the framework's binary form begins it, up to its count of children: what
// juce::ValueTree::writeToStream writes before the children themselves.
void writeNodeHead (juce::OutputStream& stream, const juce::ValueTree& node, int numChildren)
{
    stream.writeString (node.getType().toString());
    stream.writeCompressedInt (node.getNumProperties());
    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);
        stream.writeString (name.toString());
        node[name].writeToStream (stream);
    }
    stream.writeCompressedInt (numChildren);
}

// The node with its properties and none of its children.
juce::ValueTree withoutChildren (const juce::ValueTree& node)
{
    juce::ValueTree shell (node.getType());
    shell.copyPropertiesFrom (node, nullptr);
    return shell;
}
} // namespace

// The bank's presets in the order they are gathered, each written in its saved form in the turn its
// plug-in is asked, and the turns that do it.
class StatePersistence::Gathering final
{
public:
    Gathering (StatePersistence& owner, juce::ValueTree bankToGather, Gathered onDone)
        : bank (std::move (bankToGather))
        , presets (bank.begin(), bank.end())
        , written (presets.size())
        , done (std::move (onDone))
        , turns ([&owner] { owner.gatherSome(); })
    {
    }

    void continueLater() const { turns.request(); }

    const juce::ValueTree bank;
    const std::vector<juce::ValueTree> presets;
    // The saved form of each preset gathered so far.
    std::vector<juce::MemoryBlock> written;
    std::size_t next = 0;
    Gathered done;

private:
    const MessageLoopTurns turns;

    JUCE_DECLARE_NON_COPYABLE (Gathering)
};

StatePersistence::StatePersistence (ProcessorModel& modelToSave, PresetGraph& graphToStore,
                                    ModelController& modelController, UsageEvents& usageEvents)
    : model (modelToSave)
    , graph (graphToStore)
    , controller (modelController)
    , usage (usageEvents)
{
}

StatePersistence::~StatePersistence() = default;

void StatePersistence::getStateInformation (juce::MemoryBlock& destData)
{
    for (auto preset : model.getState().getChildWithName (IDs::PRESET_BANK))
        graph.storePluginState (preset);

    juce::MemoryOutputStream stream (destData, true);
    createSavedState (model.getState()).writeToStream (stream);
}

void StatePersistence::gatherStateInTurns (Gathered done)
{
    JUCE_ASSERT_MESSAGE_THREAD
    gathering = std::make_unique<Gathering> (*this, model.getState().getChildWithName (IDs::PRESET_BANK),
                                             std::move (done));
    gathering->continueLater();
}

void StatePersistence::cancelGathering()
{
    gathering.reset();
}

void StatePersistence::gatherSome()
{
    auto& turn = *gathering;
    const auto bankStays = [&] { return turn.bank == model.getState().getChildWithName (IDs::PRESET_BANK); };

    const auto started = juce::Time::getMillisecondCounterHiRes();
    for (int count = 0; bankStays() && turn.next < turn.presets.size() && count < pluginsPerTurn &&
                        juce::Time::getMillisecondCounterHiRes() - started < gatherMs;
         ++count, ++turn.next)
    {
        // A preset removed meanwhile stored its plug-in's state as it left, and is not saved.
        if (const auto& preset = turn.presets[turn.next]; preset.isAChildOf (turn.bank))
            turn.written[turn.next] = writtenPreset (preset);
    }

    if (bankStays() && turn.next < turn.presets.size())
    {
        turn.continueLater();
        return;
    }

    std::optional<juce::MemoryBlock> state;
    if (bankStays())
        writeGatheredState (state.emplace());
    const auto done = std::move (turn.done);
    gathering.reset();
    done (std::move (state));
}

juce::MemoryBlock StatePersistence::writtenPreset (const juce::ValueTree& preset)
{
    graph.storePluginState (preset);
    auto saved = preset.createCopy();
    removeTransientPresetProperties (saved);
    juce::MemoryBlock written;
    juce::MemoryOutputStream stream (written, false);
    saved.writeToStream (stream);
    return written;
}

void StatePersistence::writeGatheredState (juce::MemoryBlock& destData)
{
    const auto& turn = *gathering;
    // The saved form of everything but the bank's presets, which are put in from what was gathered.
    auto shell = withoutChildren (model.getState());
    for (const auto& child : model.getState())
        shell.appendChild (child == turn.bank ? withoutChildren (child) : child.createCopy(), nullptr);
    const auto saved = createSavedState (shell);

    juce::MemoryOutputStream stream (destData, true);
    writeNodeHead (stream, saved, saved.getNumChildren());
    for (const auto& child : saved)
    {
        if (!child.hasType (IDs::PRESET_BANK))
        {
            child.writeToStream (stream);
            continue;
        }

        writeNodeHead (stream, child, turn.bank.getNumChildren());
        for (int index = 0; index < turn.bank.getNumChildren(); ++index)
        {
            // The bank as it is now: a preset moved meanwhile is found where it went, and one added, or
            // removed when its turn came and put back since, is written now. An edit of a preset already
            // written waits for the next save.
            const auto preset = turn.bank.getChild (index);
            const auto position =
                (std::size_t) index < turn.presets.size() && turn.presets[(std::size_t) index] == preset
                    ? (std::size_t) index
                    : (std::size_t) std::distance (
                          turn.presets.begin(), std::find (turn.presets.begin(), turn.presets.end(), preset));
            if (position < turn.written.size() && turn.written[position].getSize() > 0)
                stream << turn.written[position];
            else
                stream << writtenPreset (preset);
        }
    }
}

std::optional<RepairedNames> StatePersistence::restoreState (gsl::span<const std::uint8_t> bytes)
{
    auto [saved, mended] = readSavedTreeMendingTexts (bytes);
    if (!saved.isValid())
    {
        logMessage ("Saved state unreadable ({} bytes); the model is unchanged", bytes.size());
        return std::nullopt;
    }

    // Checked before anything is removed, so that a state of any other type cannot leave the model
    // without a bank.
    if (!saved.hasType (IDs::KESTROVA) && !saved.hasType (IDs::PRESET_BANK))
    {
        logMessage ("Saved state of unknown type {}; the model is unchanged", saved.getType());
        return std::nullopt;
    }

    logMessage ("New state, prev version: {}", saved[IDs::version].toString());
    const auto repaired = findRepairedNames (saved, mended);
    if (repaired.any())
        logMessage ("{} texts of the saved state held bytes that are not UTF-8 and were read with U+FFFD in "
                    "their place; presets: {}",
                    mended.size(), repaired.presets.joinIntoString (", "));
    upgradeSavedBluetoothDevices (saved);

    auto& state = model.getState();
    auto liveBank = state.getChildWithName (IDs::PRESET_BANK);

    // Every tree the history could edit is replaced below.
    model.getUndoManager().clearUndoHistory();

    if (saved.hasType (IDs::PRESET_BANK))
    {
        state.removeChild (liveBank, nullptr);
        state.appendChild (saved, nullptr);
        return repaired;
    }

    // A saved model without a bank keeps the bank in use, with its plug-ins running.
    const auto keepBank = !saved.getChildWithName (IDs::PRESET_BANK).isValid();
    if (!keepBank)
        state.removeChild (liveBank, nullptr);

    const auto availableDevices = state.getChildWithName (IDs::AVAILABLE_DEVICES);
    const auto bluetoothStatus = state[IDs::bluetooth_status];
    const auto driverVersion = state[IDs::virtual_midi_driver_version];

    state.copyPropertiesFrom (saved, nullptr);
    for (int i = state.getNumChildren(); --i >= 0;)
        if (!(keepBank && state.getChild (i) == liveBank))
            state.removeChild (i, nullptr);
    // The device lists tell what is found and connected now: they are built afresh below, and a saved
    // copy would stand in front of them with controllers that are not there.
    for (const auto& child : saved)
        if (!child.hasType (IDs::AVAILABLE_DEVICES) && !child.hasType (IDs::DEVICES))
            state.appendChild (child.createCopy(), nullptr);

    controller.addDeviceLists (availableDevices.isValid() ? availableDevices
                                                          : juce::ValueTree (IDs::AVAILABLE_DEVICES));

    if (!bluetoothStatus.isVoid())
        state.setProperty (IDs::bluetooth_status, bluetoothStatus, nullptr);
    if (!driverVersion.isVoid())
        state.setProperty (IDs::virtual_midi_driver_version, driverVersion, nullptr);

    state.setProperty (IDs::user_id, model.getUserId(), nullptr);
    state.setProperty (IDs::version, ApplicationInfo::version, nullptr);

    usage.userIdChanged();
    usage.updateConsent();
    usage.logEvent (IDs::application_started.toString(), {}, 0);
    return repaired;
}
