#include "tests/processor/ProcessorTestSupport.h"

#include "core/IdentifiersBluetooth.h"
#include "core/SavedTreeReader.h"
#include "core/TextFileCheck.h"
#include "core/Utf8Check.h"
#include "processor/BuiltInInstruments.h"
#include "processor/PresetBankCommands.h"
#include "processor/StatePersistence.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace
{
juce::MemoryBlock toBytes (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    tree.writeToStream (stream);
    stream.flush();
    return block;
}

gsl::span<const std::uint8_t> asSpan (const juce::MemoryBlock& block)
{
    return {static_cast<const std::uint8_t*> (block.getData()), block.getSize()};
}

juce::ValueTree loadFixture (const char* name)
{
    const auto xml =
        juce::parseXML (juce::File (test_paths::fixtures).getChildFile ("core").getChildFile (name));
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

struct ProcessorState : ::testing::Test
{
    KestrovaAudioProcessor processor{createTestServices()};

    void SetUp() override
    {
        for (const auto* name : {"Keys", "Pads"})
            processor.getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe (name));
    }
};
} // namespace

TEST_F (ProcessorState, RoundTripKeepsTheModelAndEachPluginsState)
{
    auto bank = replaceBank (processor, {makeTestPreset ("keys", "Keys"), makeTestPreset ("pads", "Pads")});
    juce::ValueTree bluetooth (IDs::BLUETOOTH_DEVICES);
    bluetooth.appendChild (juce::ValueTree (IDs::BLUETOOTH_DEVICE, {{IDs::address, "AA-01"},
                                                                    {IDs::autoconnect, true},
                                                                    {IDs::is_connected, true},
                                                                    {IDs::rssi, -40},
                                                                    {IDs::is_available, true}}),
                           nullptr);
    bluetooth.appendChild (
        juce::ValueTree (IDs::BLUETOOTH_DEVICE, {{IDs::address, "AA-02"}, {IDs::autoconnect, false}}),
        nullptr);
    processor.getModel().getState().appendChild (bluetooth, nullptr);
    prepareAndMakePlugins (processor, 44100.0, 64);
    ASSERT_NE (getTestPlugin (processor, bank.getChild (1)), nullptr);
    getTestPlugin (processor, bank.getChild (1))->stateText = "bright pads";

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    KestrovaAudioProcessor restored (createTestServices());
    for (const auto* name : {"Keys", "Pads"})
        restored.getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe (name));
    ASSERT_TRUE (restored.restoreState (asSpan (saved)));
    prepareAndMakePlugins (restored, 44100.0, 64);

    const auto restoredBank = restored.getModel().getState().getChildWithName (IDs::PRESET_BANK);
    const auto* pads = getTestPlugin (restored, restoredBank.getChildWithProperty (IDs::id, "pads"));
    ASSERT_NE (pads, nullptr);
    EXPECT_EQ (pads->stateText, "bright pads");

    juce::MemoryBlock savedAgain;
    restored.getStateInformation (savedAgain);
    const auto first = readSavedTree (asSpan (saved));
    const auto second = readSavedTree (asSpan (savedAgain));
    EXPECT_TRUE (first.isEquivalentTo (second)) << first.toXmlString() << second.toXmlString();
    const auto savedDevice = first.getChildWithName (IDs::BLUETOOTH_DEVICES).getChild (0);
    for (const auto& transient : {IDs::is_connected, IDs::rssi, IDs::is_available})
        EXPECT_FALSE (savedDevice.hasProperty (transient)) << transient.toString();

    EXPECT_EQ (restored.getUserId(), processor.getUserId());
    const auto devices = restored.getModel().getState().getChildWithName (IDs::BLUETOOTH_DEVICES);
    ASSERT_EQ (devices.getNumChildren(), 1);
    EXPECT_EQ (devices.getChild (0)[IDs::address].toString(), "AA-01");
    EXPECT_FALSE (devices.getChild (0).hasProperty (IDs::is_connected));
    EXPECT_FALSE (devices.getChild (0).hasProperty (IDs::rssi));
    EXPECT_EQ (restored.getDevicesTree().getNumChildren(), 2);
}

namespace
{
// Runs the change once, in the turn that stores the first preset's plug-in state: while the others
// are still to gather.
struct ChangeDuringGathering final : juce::ValueTree::Listener
{
    ChangeDuringGathering (juce::ValueTree firstPlugin, std::function<void()> changeToMake)
        : plugin (std::move (firstPlugin))
        , change (std::move (changeToMake))
    {
        plugin.addListener (this);
    }
    ~ChangeDuringGathering() override { plugin.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        if (tree == plugin && property == IDs::state && change != nullptr)
            std::exchange (change, nullptr)();
    }

    juce::ValueTree plugin;
    std::function<void()> change;
};

// Gathers the processor's state in turns until the gathering ends: what it handed over, or nothing
// when it ended without a state.
std::optional<juce::MemoryBlock> gatherInTurns (KestrovaAudioProcessor& processor)
{
    std::optional<juce::MemoryBlock> gathered;
    bool ended = false;
    processor.getStatePersistence().gatherStateInTurns (
        [&] (std::optional<juce::MemoryBlock> state)
        {
            gathered = std::move (state);
            ended = true;
        });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ended; })) << "the gathering did not end";
    return gathered;
}
} // namespace

TEST_F (ProcessorState, AStateGatheredInTurnsIsTheOneWrittenAtOnce)
{
    // More presets than one turn asks, with what a save leaves out.
    std::vector<juce::ValueTree> presets;
    for (int i = 0; i < 3 * StatePersistence::pluginsPerTurn; ++i)
    {
        auto preset = makeTestPreset ("preset " + juce::String (i), i % 2 == 0 ? "Keys" : "Pads");
        preset.setProperty (IDs::active, i == 0, nullptr);
        presets.push_back (preset);
    }
    auto& state = processor.getModel().getState();
    juce::ValueTree bluetooth (IDs::BLUETOOTH_DEVICES);
    bluetooth.appendChild (
        juce::ValueTree (IDs::BLUETOOTH_DEVICE,
                         {{IDs::address, "AA-01"}, {IDs::autoconnect, true}, {IDs::rssi, -40}}),
        nullptr);
    state.appendChild (bluetooth, nullptr);

    struct Case
    {
        const char* what;
        std::function<void (juce::ValueTree bank)> change;
    };
    const auto pluginOf = [this] (const juce::ValueTree& preset)
    { return getTestPlugin (processor, preset); };
    for (const auto& c :
         {
             Case{"nothing changes", nullptr},
             Case{"a plug-in still to ask changes its state", [&] (juce::ValueTree bank)
                  { pluginOf (bank.getChild (bank.getNumChildren() - 1))->stateText = "later"; }},
             Case{"a preset still to ask is removed",
                  [] (juce::ValueTree bank) { bank.removeChild (bank.getNumChildren() - 2, nullptr); }},
             Case{"a preset is added", [] (juce::ValueTree bank)
                  { bank.appendChild (makeTestPreset ("added", "Keys"), nullptr); }},
             Case{"presets move",
                  [] (juce::ValueTree bank) { bank.moveChild (bank.getNumChildren() - 1, 1, nullptr); }},
             Case{"the bank's own properties change",
                  [] (juce::ValueTree bank) { bank.setProperty (IDs::name, "Renamed", nullptr); }},
         })
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree bank (IDs::PRESET_BANK, {{IDs::id, "test"}, {IDs::editing, true}});
        for (const auto& preset : presets)
            bank.appendChild (preset.createCopy(), nullptr);
        state.removeChild (state.getChildWithName (IDs::PRESET_BANK), nullptr);
        state.addChild (bank, 0, nullptr);
        prepareAndMakePlugins (processor, 44100.0, 64);
        ASSERT_TRUE (pumpMessagesUntil (
            [&]
            {
                for (const auto& preset : bank)
                    if (pluginOf (preset) == nullptr)
                        return false;
                return true;
            }));
        for (int i = 0; i < bank.getNumChildren(); ++i)
            if (auto* plugin = pluginOf (bank.getChild (i)))
                plugin->stateText = "sound " + juce::String (i);

        const ChangeDuringGathering during (
            bank.getChild (0).getChildWithName (IDs::PLUGIN),
            c.change != nullptr ? std::function<void()> ([&] { c.change (bank); }) : std::function<void()>());
        const auto gathered = gatherInTurns (processor);
        ASSERT_TRUE (gathered.has_value());
        EXPECT_EQ (during.change, nullptr) << "the change came while the plug-ins were asked";

        juce::MemoryBlock atOnce;
        processor.getStateInformation (atOnce);
        EXPECT_TRUE (*gathered == atOnce) << readSavedTree (asSpan (*gathered)).toXmlString() << "\n"
                                          << readSavedTree (asSpan (atOnce)).toXmlString();
    }
}

TEST_F (ProcessorState, ABankReplacedWhileItsStateIsGatheredEndsTheGatheringWithNothing)
{
    auto bank = replaceBank (processor, {});
    for (int i = 0; i < 3 * StatePersistence::pluginsPerTurn; ++i)
        bank.appendChild (makeTestPreset ("preset " + juce::String (i), "Keys"), nullptr);
    prepareAndMakePlugins (processor, 44100.0, 64);

    const ChangeDuringGathering during (bank.getChild (0).getChildWithName (IDs::PLUGIN),
                                        [&] { replaceBank (processor, {makeTestPreset ("other", "Pads")}); });
    EXPECT_FALSE (gatherInTurns (processor).has_value())
        << "a state mixing two banks' plug-ins is never written";
    EXPECT_FALSE (processor.getStatePersistence().isGathering());
}

TEST_F (ProcessorState, APluginStateWhoseCountCannotBeRightIsNotRestored)
{
    auto keys = makeTestPreset ("keys", "Keys");
    keys.getChildWithName (IDs::PLUGIN).setProperty (IDs::state, "-1.ABCD", nullptr);
    replaceBank (processor, {keys});
    prepareAndMakePlugins (processor, 44100.0, 64);

    const auto* plugin = getTestPlugin (processor, keys);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->stateText, "fresh");
    EXPECT_EQ (keys.getChildWithName (IDs::PLUGIN)[IDs::state].toString(), "-1.ABCD") << "kept, not lost";
}

TEST_F (ProcessorState, UpgradesAStateOfVersion0_10)
{
    const auto old = loadFixture ("state-0.10.2.xml");
    ASSERT_TRUE (old.isValid());
    ASSERT_TRUE (processor.restoreState (asSpan (toBytes (old))));

    const auto& state = processor.getModel().getState();
    EXPECT_EQ (state[IDs::version].toString(), "0.12.3");
    EXPECT_EQ (state[IDs::user_id].toString(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ (processor.getDevicesTree().getNumChildren(), 2);
    EXPECT_FALSE (state.getChildWithName ("BLUETOOTH_PERIPHERALS").isValid());

    const auto devices = state.getChildWithName (IDs::BLUETOOTH_DEVICES);
    ASSERT_EQ (devices.getNumChildren(), 2);
    EXPECT_EQ (devices.getChild (0)[IDs::address].toString(), "AA-BB-CC-DD-EE-FF");
    EXPECT_TRUE ((bool) devices.getChild (0)[IDs::autoconnect]);
    EXPECT_FALSE (devices.getChild (0).hasProperty ("is_paired"));
    EXPECT_EQ (devices.getChild (1)[IDs::address].toString(), "11-22-33-44-55-66");
    EXPECT_FALSE ((bool) devices.getChild (1)[IDs::autoconnect]);

    const auto bank = state.getChildWithName (IDs::PRESET_BANK);
    const auto lead = bank.getChild (0), pad = bank.getChild (1), other = bank.getChild (2);
    EXPECT_NE (lead[IDs::id], pad[IDs::id]);
    EXPECT_EQ (pad[IDs::id].toString(), "dup");

    const auto synthesizer = getBuiltInInstrumentDescription ("Synthyuvo");
    const auto leadPlugin = lead.getChildWithName (IDs::PLUGIN);
    EXPECT_EQ (leadPlugin[IDs::id].toString(), synthesizer.createIdentifierString());
    EXPECT_EQ (leadPlugin[IDs::name].toString(), "Synthyuvo");
    EXPECT_EQ (leadPlugin[IDs::version].toString(), "0.12.3");
    EXPECT_EQ ((int) lead.getChild (1)[IDs::parameter_id], 2);
    EXPECT_FALSE (lead.getChild (2).hasProperty (IDs::parameter_id));
    EXPECT_FALSE (lead.getChild (2).hasProperty (IDs::parameter_name));
    EXPECT_FALSE (lead.getChild (3).hasProperty (IDs::parameter_id));

    // Version 0.6.0 and plug-ins of other makers stay as they were.
    EXPECT_EQ (pad.getChildWithName (IDs::PLUGIN)[IDs::version].toString(), "0.6.0");
    EXPECT_EQ ((int) pad.getChild (1)[IDs::parameter_id], 6);
    EXPECT_EQ ((int) other.getChild (1)[IDs::parameter_id], 6);
}

TEST_F (ProcessorState, AStateOfTheOldestFormIsABankAlone)
{
    const auto userId = processor.getUserId();
    juce::ValueTree bank (IDs::PRESET_BANK);
    bank.appendChild (makeTestPreset ("solo", {}), nullptr);

    ASSERT_TRUE (processor.restoreState (asSpan (toBytes (bank))));
    EXPECT_EQ (processor.getUserId(), userId);
    EXPECT_EQ (processor.getCurrentPresetBank().getChild (0)[IDs::id].toString(), "solo");
    EXPECT_EQ (processor.getModel().getState().getChildWithName (IDs::PRESET_BANK).getNumChildren(), 1);
}

TEST_F (ProcessorState, AModelWithoutABankKeepsTheBankInUse)
{
    const auto bank = replaceBank (processor, {makeTestPreset ("keys", "Keys")});
    prepareAndMakePlugins (processor, 44100.0, 64);
    const auto node = processor.getNodeForPreset (bank.getChild (0));
    ASSERT_NE (node, nullptr);
    const auto before = bank.createCopy();

    juce::ValueTree saved (IDs::KESTROVA, {{IDs::user_id, "feed"}});
    ASSERT_TRUE (processor.restoreState (asSpan (toBytes (saved))));
    EXPECT_TRUE (processor.getCurrentPresetBank().isEquivalentTo (before));
    EXPECT_EQ (processor.getNodeForPreset (processor.getCurrentPresetBank().getChild (0)), node);
    EXPECT_EQ (processor.getUserId(), "feed");
    EXPECT_EQ (processor.getDevicesTree().getNumChildren(), 2);
}

TEST_F (ProcessorState, SavedDeviceListsGiveWayToTheLiveOnes)
{
    juce::ValueTree saved (IDs::KESTROVA, {{IDs::user_id, "feed"}});
    juce::ValueTree available (IDs::AVAILABLE_DEVICES);
    available.appendChild (juce::ValueTree (IDs::YUVO), nullptr);
    saved.appendChild (available, nullptr);
    juce::ValueTree devices (IDs::DEVICES);
    devices.appendChild (juce::ValueTree (IDs::YUVO, {{IDs::selected, true}}), nullptr);
    devices.appendChild (juce::ValueTree (IDs::EMPTY_SLOT), nullptr);
    saved.appendChild (devices, nullptr);

    ASSERT_TRUE (processor.restoreState (asSpan (toBytes (saved))));

    const auto count = [this] (const juce::Identifier& type)
    {
        return std::count_if (processor.getModel().getState().begin(), processor.getModel().getState().end(),
                              [&] (const auto& child) { return child.hasType (type); });
    };
    EXPECT_EQ (count (IDs::AVAILABLE_DEVICES), 1);
    EXPECT_EQ (count (IDs::DEVICES), 1);
    EXPECT_EQ (processor.getModel().getState().getChildWithName (IDs::AVAILABLE_DEVICES).getNumChildren(), 0);
    const auto liveSlots = processor.getDevicesTree();
    EXPECT_EQ (liveSlots.getNumChildren(), 2);
    for (const auto& slot : liveSlots)
        EXPECT_TRUE (slot.hasType (IDs::EMPTY_SLOT));
}

TEST_F (ProcessorState, UnreadableStatesLeaveTheModelUnchanged)
{
    juce::MemoryBlock valid;
    processor.getStateInformation (valid);
    const auto bytes = asSpan (valid);
    const auto bytesOf = [] (std::initializer_list<std::uint8_t> list)
    { return std::vector<std::uint8_t> (list); };

    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases{
        {"empty", {}},
        {"one byte", {bytes.begin(), bytes.begin() + 1}},
        {"cut in the type", {bytes.begin(), bytes.begin() + 4}},
        {"cut in half", {bytes.begin(), bytes.begin() + (std::ptrdiff_t) bytes.size() / 2}},
        {"last byte missing", {bytes.begin(), bytes.end() - 1}},
        {"a byte too many",
         [&]
         {
             std::vector<std::uint8_t> v (bytes.begin(), bytes.end());
             v.push_back (0);
             return v;
         }()},
        {"noise", bytesOf ({0xde, 0xad, 0xbe, 0xef, 0x00, 0x04, 0xff, 0xff, 0xff, 0x7f})},
        // KESTROVA, no properties, two thousand million children.
        {"huge child count",
         bytesOf ({'K', 'E', 'S', 'T', 'R', 'O', 'V', 'A', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f})},
        // KESTROVA, one property "x" whose value claims two thousand million bytes.
        {"huge value",
         bytesOf ({'K', 'E', 'S', 'T', 'R', 'O', 'V', 'A', 0, 1, 1, 'x', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8})},
        {"unknown root type",
         []
         {
             auto b = toBytes (juce::ValueTree ("SOMETHING_ELSE"));
             return std::vector<std::uint8_t> ((const std::uint8_t*) b.getData(),
                                               (const std::uint8_t*) b.getData() + b.getSize());
         }()},
    };

    const auto before = processor.getModel().getState().toXmlString();
    for (const auto& c : cases)
    {
        EXPECT_FALSE (processor.restoreState (c.bytes)) << c.what;
        EXPECT_EQ (processor.getModel().getState().toXmlString(), before) << c.what;
        processor.setStateInformation (c.bytes.data(), (int) c.bytes.size());
        EXPECT_EQ (processor.getModel().getState().toXmlString(), before) << c.what;
    }
}

TEST (SavedTreeReader, AcceptsExactlyOneCompleteTree)
{
    juce::ValueTree tree ("ROOT", {{"text", "hello"}, {"number", 42}, {"real", 0.25}, {"flag", true}});
    juce::Array<juce::var> list{1, "two", juce::Array<juce::var>{3.0}};
    tree.setProperty ("list", list, nullptr);
    tree.setProperty ("blob", juce::var (juce::MemoryBlock ("abc", 3)), nullptr);
    tree.appendChild (juce::ValueTree ("CHILD", {{"wide", (juce::int64) 1 << 40}}), nullptr);

    const auto block = toBytes (tree);
    EXPECT_TRUE (readSavedTree (asSpan (block)).isEquivalentTo (tree));
    for (std::size_t size = 0; size < block.getSize(); ++size)
        EXPECT_FALSE (isCompleteSavedTree (asSpan (block).first (size))) << size;
}

TEST (SavedTreeReader, DecodesMemoryBlockTextOnlyWhenItsCountFitsTheText)
{
    for (const auto size : {0, 1, 2, 3, 4, 5, 100})
    {
        juce::MemoryBlock block ((size_t) size);
        for (int i = 0; i < size; ++i)
            block[i] = (char) (i * 37);
        const auto decoded = decodeMemoryBlockText (block.toBase64Encoding());
        ASSERT_TRUE (decoded.has_value()) << size;
        EXPECT_TRUE (std::equal (block.begin(), block.end(), decoded->begin(), decoded->end())) << size;
    }

    for (const auto* text : {"", "no dot", ".ABCD", "-1.ABCD", "4.ABCD", "2000000000.ABCD", "99999999999.A",
                             "1x.ABCD", " 1.ABCD"})
        EXPECT_FALSE (decodeMemoryBlockText (text).has_value()) << text;
}

// A text value that is not well-formed UTF-8 is refused by the strict reader and read with U+FFFD in its
// place by the mending one, which tells where it lay; a name of a node or property is refused by both.
TEST (SavedTreeReader, TextThatIsNotWellFormedUtf8IsMendedInValuesAndRefusedInNames)
{
    // Each case's "@@" is swapped for an overlong '/' of the same length once the tree is written.
    struct Case
    {
        const char* what;
        juce::ValueTree tree;
        // The tree as mended, and where the text lay; none when it cannot be mended.
        std::optional<juce::ValueTree> mended;
        std::vector<int> path;
        const char* property;
    };
    const juce::String replaced = juce::String::charToString (0xfffd);
    const Case cases[] = {
        {"a type name", juce::ValueTree ("R@@T"), {}, {}, ""},
        {"a property name", juce::ValueTree ("ROOT", {{"p@@p", 1}}), {}, {}, ""},
        {"a text value",
         juce::ValueTree ("ROOT", {{"name", juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f"
                                                                                  "e @@"))}}),
         juce::ValueTree ("ROOT", {{"name", juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f"
                                                                                  "e ")) +
                                                replaced}}),
         {},
         "name"},
        {"a text in a list",
         juce::ValueTree ("ROOT", {{"list", juce::Array<juce::var>{1, "a@@a"}}}),
         juce::ValueTree ("ROOT", {{"list", juce::Array<juce::var>{1, "a" + replaced + "a"}}}),
         {},
         "list"},
        {"a grandchild's text",
         juce::ValueTree (
             "ROOT", {},
             {juce::ValueTree ("C"), juce::ValueTree ("C", {}, {juce::ValueTree ("G", {{"t", "@@"}})})}),
         juce::ValueTree (
             "ROOT", {},
             {juce::ValueTree ("C"), juce::ValueTree ("C", {}, {juce::ValueTree ("G", {{"t", replaced}})})}),
         {1, 0},
         "t"},
    };

    for (const auto& c : cases)
    {
        auto block = toBytes (c.tree);
        ASSERT_TRUE (readSavedTree (asSpan (block)).isEquivalentTo (c.tree)) << c.what;
        EXPECT_TRUE (readSavedTreeMendingTexts (asSpan (block)).mended.empty()) << c.what;

        auto* bytes = static_cast<char*> (block.getData());
        auto* end = bytes + block.getSize();
        const juce::String marker ("@@");
        auto* at = std::search (bytes, end, marker.toRawUTF8(), marker.toRawUTF8() + 2);
        ASSERT_NE (at, end) << c.what;
        at[0] = (char) 0xc0;
        at[1] = (char) 0xaf;
        EXPECT_FALSE (readSavedTree (asSpan (block)).isValid()) << c.what;

        const auto read = readSavedTreeMendingTexts (asSpan (block));
        if (!c.mended.has_value())
        {
            EXPECT_FALSE (read.tree.isValid()) << c.what;
            continue;
        }
        EXPECT_TRUE (read.tree.isEquivalentTo (*c.mended)) << c.what << "\n" << read.tree.toXmlString();
        ASSERT_EQ (read.mended.size(), 1u) << c.what;
        EXPECT_EQ (read.mended[0].path, c.path) << c.what;
        EXPECT_EQ (read.mended[0].property.toString(), c.property) << c.what;

        // Damaged in any other way, it is still refused.
        for (std::size_t size = 0; size < block.getSize(); ++size)
            EXPECT_FALSE (readSavedTreeMendingTexts (asSpan (block).first (size)).tree.isValid())
                << c.what << ", cut to " << size;
    }
}

// The framework keeps the first of two properties of one name and compares the second against it; for
// two empty binary values that comparison passed a null pointer to memcmp.
TEST (SavedTreeReader, RefusesANodeThatNamesAPropertyTwice)
{
    struct Case
    {
        const char* what;
        juce::ValueTree tree;
    };
    const Case cases[] = {
        {"two empty binary values",
         juce::ValueTree ("ROOT", {{"pa", juce::MemoryBlock()}, {"pb", juce::MemoryBlock()}})},
        {"a number and a text", juce::ValueTree ("ROOT", {{"pa", 1}, {"pb", "one"}})},
        {"in a child", juce::ValueTree ("ROOT", {}, {juce::ValueTree ("C", {{"pa", 1.5}, {"pb", 2.5}})})},
    };

    for (const auto& c : cases)
    {
        // Compared by their validity only: comparing two empty binary values is the fault itself.
        auto block = toBytes (c.tree);
        ASSERT_TRUE (readSavedTree (asSpan (block)).isValid()) << c.what;

        // The second name becomes the first.
        auto* bytes = static_cast<char*> (block.getData());
        auto* end = bytes + block.getSize();
        const char second[] = "pb";
        auto* at = std::search (bytes, end, second, second + 3);
        ASSERT_NE (at, end) << c.what;
        at[1] = 'a';
        EXPECT_FALSE (readSavedTree (asSpan (block)).isValid()) << c.what;
    }
}

// One parameter of the test plug-in is named "Mix" and an emoji cut inside its surrogate pair. Learnt
// into a mapping, that name used to make the saved state and the bank file unreadable to the program's
// own readers, so that the next start set the state aside and showed the default bank.
TEST (PluginTexts, ANameCutInsideASurrogatePairLeavesTheStateAndTheBankWhole)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, test_paths::probePluginBundle);
    ASSERT_EQ (found.size(), 1) << test_paths::probePluginBundle;
    const auto probe = *found[0];

    auto preset = makeTestPreset ("probe", {});
    preset.appendChild (juce::ValueTree (IDs::PLUGIN, {{IDs::id, probe.createIdentifierString()},
                                                       {IDs::name, probe.name},
                                                       {IDs::version, probe.version}}),
                        nullptr);
    preset.appendChild (
        juce::ValueTree (IDs::MAPPING, {{IDs::id, "m"}, {IDs::type, 19}, {IDs::speed_mapping, true}}),
        nullptr);

    KestrovaAudioProcessor processor{ProcessorServices{}};
    processor.getPluginHost().getKnownPlugins().addType (probe);
    auto bank = replaceBank (processor, {preset});
    bank.setProperty (IDs::selected_id, "probe", nullptr);
    prepareAndMakePlugins (processor, 44100.0, 64);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.getNodeForPreset (preset) != nullptr; }));

    // The user moves that parameter while the mapping learns.
    const auto& parameters = processor.getNodeForPreset (preset)->getProcessor()->getParameters();
    const auto mix =
        std::find_if (parameters.begin(), parameters.end(),
                      [] (auto* parameter) { return parameter->getName (128).startsWith ("Mix"); });
    ASSERT_NE (mix, parameters.end());
    (*mix)->setValueNotifyingHost (0.75f);
    auto mapping = preset.getChildWithProperty (IDs::id, "m");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return mapping.hasProperty (IDs::parameter_name); }));

    const auto expected = juce::String ("Mix ") + juce::String (juce::CharPointer_UTF8 ("\xef\xbf\xbd"));
    EXPECT_EQ (mapping[IDs::parameter_name].toString(), expected);
    const auto index = (int) std::distance (parameters.begin(), mix);
    EXPECT_EQ ((int) mapping[IDs::parameter_id], index);
    ASSERT_TRUE (processor.getPluginParameterNames().has_value());
    EXPECT_EQ (processor.getPluginParameterNames()->strings[index], expected);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    KestrovaAudioProcessor restarted{ProcessorServices{}};
    restarted.getPluginHost().getKnownPlugins().addType (probe);
    ASSERT_TRUE (restarted.restoreState (asSpan (saved)));
    const auto restored = restarted.getModel()
                              .getState()
                              .getChildWithName (IDs::PRESET_BANK)
                              .getChildWithProperty (IDs::id, "probe");
    EXPECT_EQ (restored.getChildWithProperty (IDs::id, "m")[IDs::parameter_name].toString(), expected);

    const juce::TemporaryFile bankFile (".xml");
    ASSERT_TRUE (processor.getPresetBankCommands().saveBankToFile (bankFile.getFile()));
    const auto text = readWellFormedTextFile (bankFile.getFile());
    ASSERT_TRUE (text.has_value());
    const auto xml = parseXmlFromOutside (*text);
    ASSERT_NE (xml, nullptr);
    const auto loaded = juce::ValueTree::fromXml (*xml).getChildWithProperty (IDs::id, "probe");
    const auto name = loaded.getChildWithProperty (IDs::id, "m")[IDs::parameter_name].toString();
    EXPECT_EQ (name, expected);
    EXPECT_TRUE (isWellFormedUtf8 (name.toRawUTF8(), name.getNumBytesAsUTF8()));
}
