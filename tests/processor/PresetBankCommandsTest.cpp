#include "processor/PresetBankCommands.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "processor/KestrovaAudioProcessor.h"
#include "processor/PresetBank.h"
#include "processor/PresetGraph.h"
#include "tests/processor/AlertTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <vector>

#include <unistd.h>

namespace
{
// A bank with the properties of every level, some of them only meaningful while the program runs,
// and attribute lines long enough to wrap.
juce::ValueTree makeSmallBank()
{
    // Written by the views; the bank file carries them like any other property.
    const juce::Identifier position{"position"}, focused{"focused"};

    juce::ValueTree bank (IDs::PRESET_BANK);
    bank.setProperty (IDs::name, "Live Set", nullptr);
    bank.setProperty (IDs::id, "bank", nullptr);
    bank.setProperty (IDs::selected_id, "p1", nullptr);
    bank.setProperty (IDs::orientation, 1, nullptr);
    bank.setProperty (position, 0, nullptr);
    bank.setProperty (focused, true, nullptr);

    juce::ValueTree preset (IDs::PRESET);
    preset.setProperty (IDs::name, "Lead", nullptr);
    preset.setProperty (IDs::id, "p1", nullptr);
    preset.setProperty (IDs::custom_preset_name, "Lead & Pad", nullptr);
    preset.setProperty (IDs::open_by_default, false, nullptr);
    preset.setProperty (IDs::active_by_default, true, nullptr);
    preset.setProperty (IDs::active, true, nullptr);
    preset.setProperty (IDs::midi_channel, 3, nullptr);

    juce::ValueTree plugin (IDs::PLUGIN);
    plugin.setProperty (IDs::id, "Test-Lead", nullptr);
    plugin.setProperty (IDs::name, "Lead", nullptr);
    plugin.setProperty (IDs::version, "1.0.0", nullptr);
    plugin.setProperty (IDs::state, "4.Fo8zHB", nullptr);
    plugin.setProperty (IDs::node_id, 7, nullptr);
    preset.appendChild (plugin, nullptr);

    juce::ValueTree mapping (IDs::MAPPING);
    mapping.setProperty (IDs::id, "m1", nullptr);
    mapping.setProperty (IDs::type, 16, nullptr);
    mapping.setProperty (IDs::name, "Tilt", nullptr);
    mapping.setProperty (IDs::points, "0.5|0|0.75|0.5|0.75|0.5|1|1", nullptr);
    mapping.setProperty (IDs::center_value, 0.1932989656925201, nullptr);
    mapping.setProperty (IDs::display_norm_t, 0.5, nullptr);
    preset.appendChild (mapping, nullptr);

    bank.appendChild (preset, nullptr);
    return bank;
}

class BankCommands : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("kestrova-banks");
        ASSERT_TRUE (folder.createDirectory());
        processor = std::make_unique<KestrovaAudioProcessor> (createTestServices());
    }

    void TearDown() override
    {
        processor.reset();
        folder.deleteRecursively();
    }

    PresetBankCommands& commands() { return processor->getPresetBankCommands(); }

    // Enough presets of one test plug-in for a load of several batches.
    static constexpr int largeBankPresets = 3 * BankLoadingMark::slowLoadPlugins;
    juce::ValueTree makeLargeBank()
    {
        processor->getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe ("Keys"));
        juce::ValueTree bank (IDs::PRESET_BANK, {{IDs::id, "large"}});
        for (int i = 0; i < largeBankPresets; ++i)
            bank.appendChild (makeTestPreset ("p" + juce::String (i), "Keys"), nullptr);
        return bank;
    }

    juce::File folder;
    std::unique_ptr<KestrovaAudioProcessor> processor;
};

// Stands for the window's X connection, with events always waiting: the loop calls back each time it
// reads the connection, for as long as this lives.
class WaitingWindowConnection
{
public:
    explicit WaitingWindowConnection (std::function<void()> onRead)
    {
        if (::pipe (ends) != 0 || ::write (ends[1], "x", 1) != 1)
        {
            ADD_FAILURE() << "no pipe for the connection";
            return;
        }
        juce::LinuxEventLoop::registerFdCallback (ends[0], [read = std::move (onRead)] (int) { read(); });
    }

    ~WaitingWindowConnection()
    {
        juce::LinuxEventLoop::unregisterFdCallback (ends[0]);
        ::close (ends[0]);
        ::close (ends[1]);
    }

private:
    int ends[2] = {-1, -1};
};
} // namespace

TEST (PresetBankCommands, NewBankHoldsOneSelectedPreset)
{
    const auto bank = createPresetBankTree();
    ASSERT_TRUE (bank.hasType (IDs::PRESET_BANK));
    EXPECT_EQ (bank[IDs::name].toString(), "New Preset Bank");
    ASSERT_EQ (bank.getNumChildren(), 1);

    const auto preset = bank.getChild (0);
    EXPECT_EQ (preset[IDs::name].toString(), "Preset");
    EXPECT_EQ (preset[IDs::id].toString().length(), 32);
    EXPECT_EQ (bank[IDs::selected_id].toString(), preset[IDs::id].toString());
    EXPECT_NE (createPresetBankTree().getChild (0)[IDs::id], preset[IDs::id]);
}

TEST_F (BankCommands, SavingWritesTheBankWithoutRunTimePropertiesAndRemembersTheFile)
{
    auto bank = processor->getCurrentPresetBank();
    ASSERT_GT (bank.getNumChildren(), 0);
    bank.getChild (0).setProperty (IDs::active, true, nullptr);

    const auto file = folder.getChildFile ("My Bank.xml");
    ASSERT_TRUE (commands().saveBankToFile (file));

    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    const auto saved = juce::ValueTree::fromXml (file.loadFileAsString());
    ASSERT_TRUE (saved.hasType (IDs::PRESET_BANK));
    EXPECT_EQ (saved.getNumChildren(), bank.getNumChildren());
    EXPECT_FALSE (saved.getChild (0).hasProperty (IDs::active));
    EXPECT_TRUE (bank.getChild (0).hasProperty (IDs::active));
    EXPECT_EQ (processor->getSettings().getFile().getValue ("lastSaveFile"), file.getFullPathName());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1);
}

TEST_F (BankCommands, SavingLogsTheFileAndItsPresetCountNotTheBank)
{
    const auto logFile = processor->getProgramServices().getLogger()->getLogFile();
    const auto before = logFile.loadFileAsString().length();
    const auto file = folder.getChildFile ("My Bank.xml");
    ASSERT_TRUE (commands().saveBankToFile (file));

    const auto logged = logFile.loadFileAsString().substring (before);
    const auto presets = processor->getCurrentPresetBank().getNumChildren();
    EXPECT_TRUE (logged.contains (file.getFullPathName() + ": " + juce::String (presets) + " presets"))
        << logged;
    EXPECT_FALSE (logged.contains ("<PRESET")) << logged;
}

TEST_F (BankCommands, AFailedSaveIsReportedAndNotRememberedAsTheSaveFile)
{
    const auto good = folder.getChildFile ("good.xml");
    ASSERT_TRUE (commands().saveBankToFile (good));

    const auto unreachable = folder.getChildFile ("missing folder/bank.xml");
    EXPECT_FALSE (commands().saveBankToFile (unreachable));
    EXPECT_FALSE (unreachable.exists());
    EXPECT_EQ (processor->getSettings().getFile().getValue ("lastSaveFile"), good.getFullPathName());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
    dismissAlert (0);
}

TEST_F (BankCommands, ASaveThatDoesNotFitOnTheDiskKeepsTheOldFileAndSaysWhy)
{
    const auto file = folder.getChildFile ("Live.xml");
    ASSERT_TRUE (commands().saveBankToFile (file));
    juce::MemoryBlock old;
    ASSERT_TRUE (file.loadFileAsData (old));

    processor->getCurrentPresetBank().appendChild (createPresetTree ("Added"), nullptr);
    {
        const FileSizeLimit limit (old.getSize() / 2);
        EXPECT_FALSE (commands().saveBankToFile (file));
    }

    juce::MemoryBlock kept;
    ASSERT_TRUE (file.loadFileAsData (kept));
    EXPECT_TRUE (kept == old);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1);
    const auto* alert = findOpenAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Save Failed");
    EXPECT_TRUE (getAlertMessage (*alert).contains (file.getFullPathName()));
    EXPECT_TRUE (getAlertMessage (*alert).contains ("larger than the system allows"));
    dismissAlert (0);
}

// The chooser asks about the name as typed; the file written is that whole name with ".xml" added
// unless it ends so, and an existing file of that other name is replaced only when the user agrees.
TEST_F (BankCommands, SaveTheSessionWritesTheFileTheUserConfirmed)
{
    struct Case
    {
        const char* typed;
        const char* written;
        bool existed;
        bool agrees;
        bool asked;
    };
    for (const auto& [typed, written, existed, agrees, asked] :
         {Case{"mybank", "mybank.xml", true, false, true}, Case{"mybank", "mybank.xml", true, true, true},
          Case{"gig 14.12", "gig 14.12.xml", true, false, true},
          Case{"gig 14.12", "gig 14.12.xml", false, false, false},
          Case{"set v1.2", "set v1.2.xml", false, false, false},
          Case{"notes.txt", "notes.xml", false, false, false},
          Case{"notes.txt", "notes.xml", true, false, true}, Case{"live.xml", "live.xml", true, false, false},
          Case{"Live.XML", "Live.XML", true, false, false}})
    {
        SCOPED_TRACE (juce::String (typed) + (agrees ? ", agreed" : ""));
        const auto file = folder.getChildFile (written);
        if (existed)
        {
            ASSERT_TRUE (file.replaceWithText ("another bank"));
        }

        juce::File proposed;
        juce::StringArray askedAbout;
        commands().chooseFileToSave = [&] (const juce::File& proposal)
        {
            proposed = proposal;
            return folder.getChildFile (typed);
        };
        commands().confirmOverwrite = [&, agrees = agrees] (const juce::File& existing)
        {
            askedAbout.add (existing.getFullPathName());
            return agrees;
        };
        commands().saveCurrentPresetBankAs();

        EXPECT_EQ (proposed.getFileName(), processor->getCurrentPresetBank()[IDs::name].toString() + ".xml");
        EXPECT_EQ (askedAbout, asked ? juce::StringArray (file.getFullPathName()) : juce::StringArray());
        const auto replaced = !existed || !asked || agrees;
        EXPECT_EQ (juce::ValueTree::fromXml (file.loadFileAsString()).hasType (IDs::PRESET_BANK), replaced);
        EXPECT_FALSE (folder.getChildFile (typed).existsAsFile() && juce::String (typed) != written);
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
    }
}

TEST_F (BankCommands, ABankIsReplacedOnlyAfterTheUserConfirms)
{
    const auto originalName = processor->getCurrentPresetBank()[IDs::name].toString();

    commands().confirmReplacePresetBank (createPresetBankTree(), "Create a New Preset Bank");
    dismissAlert (0);
    EXPECT_EQ (processor->getCurrentPresetBank()[IDs::name].toString(), originalName);

    commands().confirmReplacePresetBank (createPresetBankTree(), "Create a New Preset Bank");
    dismissAlert (1);
    EXPECT_EQ (processor->getCurrentPresetBank()[IDs::name].toString(), "New Preset Bank");
    EXPECT_EQ (processor->getModel().getState().getChildWithName (IDs::PRESET_BANK),
               processor->getCurrentPresetBank());
}

TEST_F (BankCommands, ABankWithManyPluginsMarksTheModelForAsLongAsItLoads)
{
    struct LoadWatcher : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            if (property == bankLoading && tree.hasProperty (property))
                juce::MessageManager::callAsync ([turn = windowHadATurn] { *turn = true; });
        }
        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
        {
            if (!child.hasType (IDs::PRESET_BANK))
                return;
            markedWhenAdded = parent.hasProperty (bankLoading);
            windowHadATurnBeforeTheLoad = *windowHadATurn;
        }
        bool markedWhenAdded = false;
        // The load holds the message thread: the window shows the mark only if a message runs between.
        std::shared_ptr<bool> windowHadATurn = std::make_shared<bool> (false);
        bool windowHadATurnBeforeTheLoad = false;
    };

    for (const auto plugins : {BankLoadingMark::slowLoadPlugins - 1, BankLoadingMark::slowLoadPlugins})
    {
        auto bank = createPresetBankTree();
        for (int index = 0; index < plugins; ++index)
        {
            auto preset = createPresetTree ("Preset " + juce::String (index));
            preset.appendChild (juce::ValueTree (IDs::PLUGIN, {{IDs::id, "Unknown-" + juce::String (index)},
                                                               {IDs::name, "Unknown"}}),
                                nullptr);
            bank.appendChild (preset, nullptr);
        }

        LoadWatcher watcher;
        processor->getModel().getState().addListener (&watcher);
        commands().confirmReplacePresetBank (bank, "Load a Preset Bank");
        dismissAlert (1);
        EXPECT_TRUE (messageLoop::runUntil ([&] { return processor->getCurrentPresetBank() == bank; }));
        processor->getModel().getState().removeListener (&watcher);

        EXPECT_EQ (watcher.markedWhenAdded, plugins >= BankLoadingMark::slowLoadPlugins) << plugins;
        EXPECT_EQ (watcher.windowHadATurnBeforeTheLoad, plugins >= BankLoadingMark::slowLoadPlugins)
            << plugins;
        EXPECT_FALSE (processor->getModel().getState().hasProperty (bankLoading)) << plugins;
    }
}

TEST_F (BankCommands, ConfirmingAfterTheProcessorHasGoneChangesNothing)
{
    // The model outlives the processor here: a confirmation that still reached it would show.
    const auto model = processor->getModel().getState();
    const auto bank = model.getChildWithName (IDs::PRESET_BANK);
    const auto newBank = createPresetBankTree();

    commands().confirmReplacePresetBank (newBank, "Load Default Preset Bank");
    processor.reset();
    dismissAlert (1);

    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (model.getChildWithName (IDs::PRESET_BANK), bank);
    EXPECT_FALSE (newBank.getParent().isValid());
}

TEST_F (BankCommands, ASavedBankIsTheFrameworksXmlTextWithWindowsLineEnds)
{
    processor->getModel().getState().removeChild (
        processor->getModel().getState().getChildWithName (IDs::PRESET_BANK), nullptr);
    processor->getModel().getState().appendChild (makeSmallBank(), nullptr);

    const auto file = folder.getChildFile ("Live Set.xml");
    ASSERT_TRUE (commands().saveBankToFile (file));

    const auto expected =
        juce::StringArray (
            {
                R"(<?xml version="1.0" encoding="UTF-8"?>)",
                "",
                R"(<PRESET_BANK name="Live Set" id="bank" selected_id="p1" orientation="1" position="0")",
                R"(             focused="1">)",
                R"(  <PRESET name="Lead" id="p1" custom_preset_name="Lead &amp; Pad" open_by_default="0")",
                R"(          active_by_default="1" midi_channel="3">)",
                R"(    <PLUGIN id="Test-Lead" name="Lead" version="1.0.0" state="4.Fo8zHB"/>)",
                R"(    <MAPPING id="m1" type="16" name="Tilt" points="0.5|0|0.75|0.5|0.75|0.5|1|1")",
                R"(             center_value="0.1932989656925201"/>)",
                R"(  </PRESET>)",
                R"(</PRESET_BANK>)",
                "",
            })
            .joinIntoString ("\r\n");
    EXPECT_EQ (file.loadFileAsString(), expected);
}

TEST_F (BankCommands, AWrittenBankReadsBackAsTheStrippedBank)
{
    auto bank = makeSmallBank();
    bank.getChild (0).setProperty (IDs::name,
                                   juce::String::fromUTF8 ("L\xc3\xa9"
                                                           "ad \"1\" <2>"),
                                   nullptr);
    processor->getModel().getState().removeChild (
        processor->getModel().getState().getChildWithName (IDs::PRESET_BANK), nullptr);
    processor->getModel().getState().appendChild (bank, nullptr);

    const auto file = folder.getChildFile ("bank.xml");
    ASSERT_TRUE (commands().saveBankToFile (file));

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    const auto readBack = juce::ValueTree::fromXml (*xml);
    EXPECT_EQ (readBack.toXmlString(), stripTransientProperties (bank).toXmlString());
    EXPECT_TRUE (bank.getChild (0).getChild (1).hasProperty (IDs::display_norm_t));
}

// "Save" writes to the file the bank in use came from: after "Load new" that is the loaded file, and
// after a new or the default bank it is none, so that "Save" asks instead of writing over another bank.
TEST_F (BankCommands, SaveWritesTheFileTheBankInUseCameFrom)
{
    const auto first = folder.getChildFile ("first.xml");
    ASSERT_TRUE (commands().saveBankToFile (first));
    const auto firstContent = first.loadFileAsString();

    const auto second = folder.getChildFile ("second.xml");
    ASSERT_TRUE (second.replaceWithText (stripTransientProperties (makeSmallBank()).toXmlString()));
    const auto xml = juce::parseXML (second);
    ASSERT_NE (xml, nullptr);
    commands().loadPresetBank (juce::ValueTree::fromXml (*xml), second);
    dismissAlert (1);
    ASSERT_EQ (processor->getCurrentPresetBank()[IDs::name].toString(), "Live Set");
    processor->getCurrentPresetBank().setProperty (IDs::name, "Live Set, edited", nullptr);

    commands().saveCurrentPresetBank();
    EXPECT_EQ (first.loadFileAsString(), firstContent);
    EXPECT_TRUE (second.loadFileAsString().contains ("name=\"Live Set, edited\""));

    for (const auto& bank : {createPresetBankTree(), createDefaultPresetBank()})
    {
        SCOPED_TRACE (bank[IDs::name].toString());
        ASSERT_TRUE (commands().saveBankToFile (second));
        commands().confirmReplacePresetBank (bank, "Replace");
        dismissAlert (1);
        EXPECT_EQ (processor->getSettings().getFile().getValue ("lastSaveFile"), "");
    }
}

// A bank file whose names held bytes that are not UTF-8 loads with them read as U+FFFD, and that is told once
// it has loaded, as for a saved session. "Save" then asks for a file: the file keeps the bytes it had.
TEST_F (BankCommands, ABankWhoseNamesWereRepairedIsToldOnceLoadedAndSaveAsksForAFile)
{
    const auto mark = juce::String::charToString (0xfffd);
    const auto file = folder.getChildFile ("latin1.xml");
    juce::ValueTree bank (IDs::PRESET_BANK, {{IDs::name, "Br" + mark + "der"}});
    for (const auto& name : {juce::String ("Lead"), "Stra" + mark + "e"})
        bank.appendChild (juce::ValueTree (IDs::PRESET, {{IDs::id, name}, {IDs::custom_preset_name, name}}),
                          nullptr);
    const std::vector<MendedText> mended{{{}, IDs::name}, {{1}, IDs::custom_preset_name}};
    ASSERT_TRUE (commands().saveBankToFile (folder.getChildFile ("before.xml")));

    for (const auto confirmed : {0, 1})
    {
        SCOPED_TRACE (confirmed);
        commands().loadPresetBank (bank, file, mended);
        ASSERT_NE (findOpenAlert(), nullptr);
        EXPECT_EQ (findOpenAlert()->getName(), "Load a Preset Bank");
        dismissAlert (confirmed);
        if (confirmed == 0)
        {
            EXPECT_EQ (findOpenAlert(), nullptr) << "told of a bank that was not loaded";
            continue;
        }

        const auto* told = findOpenAlert();
        ASSERT_NE (told, nullptr);
        EXPECT_EQ (told->getName(), "Names Repaired");
        const auto message = getAlertMessage (*told);
        EXPECT_TRUE (message.contains (file.getFullPathName())) << message;
        EXPECT_TRUE (message.contains ("the preset \"Stra" + mark + "e\"")) << message;
        EXPECT_TRUE (message.contains ("the preset bank's name")) << message;
        dismissAlert (1);
    }
    EXPECT_EQ (processor->getCurrentPresetBank()[IDs::name].toString(), "Br" + mark + "der");
    EXPECT_EQ (processor->getSettings().getFile().getValue ("lastSaveFile"), "");
}

TEST_F (BankCommands, ABankWhoseCurrentPresetIsMissingShowsItsFirstPreset)
{
    auto bank = makeSmallBank();
    bank.appendChild (createPresetTree ("Second"), nullptr);
    bank.setProperty (IDs::selected_id, "gone", nullptr);

    commands().confirmReplacePresetBank (bank, "Replace");
    dismissAlert (1);
    EXPECT_EQ (processor->getCurrentPreset(), bank.getChild (0));
}

// A bank of many plug-ins is made a few at a time: the window's messages run between the batches, the
// current preset's plug-in plays from the start, each plug-in joins the graph in the turn it is made,
// and the model tells how far the load is meanwhile.
TEST_F (BankCommands, ALargeBankLoadsInBatchesBetweenTheWindowsTurns)
{
    prepareAndMakePlugins (*processor, 44100.0, 64);
    constexpr int numPresets = largeBankPresets;
    auto bank = makeLargeBank();
    bank.setProperty (IDs::selected_id, "p" + juce::String (numPresets - 1), nullptr);
    const auto last = bank.getChild (numPresets - 1);

    const auto countNodes = [&bank, this]
    {
        int nodes = 0;
        for (const auto& preset : bank)
            nodes += processor->getNodeForPreset (preset) != nullptr ? 1 : 0;
        return nodes;
    };

    struct ProgressWatcher : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            if (property == bankLoading && tree.hasProperty (property))
                made.push_back ((int) tree[property]);
        }
        std::vector<int> made;
    } watcher;
    processor->getModel().getState().addListener (&watcher);

    processor->getModel().getState().removeChild (
        processor->getModel().getState().getChildWithName (IDs::PRESET_BANK), nullptr);
    processor->getModel().getState().appendChild (bank, nullptr);

    // The current preset, last in the bank, plays at once; no more than one batch is made before the
    // window's next turn, and the rest is still to come.
    EXPECT_NE (processor->getNodeForPreset (last), nullptr);
    EXPECT_GE (countNodes(), 1);
    EXPECT_LE (countNodes(), PresetGraph::pluginsPerBatch);
    EXPECT_EQ ((int) processor->getModel().getState()[bankLoadingTotal], numPresets);

    auto nodesWhenTheWindowRan = -1;
    auto madeWhenTheWindowRan = -1;
    juce::MessageManager::callAsync (
        [&]
        {
            nodesWhenTheWindowRan = countNodes();
            madeWhenTheWindowRan = (int) processor->getModel().getState()[bankLoading];
        });

    ASSERT_TRUE (
        messageLoop::runUntil ([&] { return !processor->getModel().getState().hasProperty (bankLoading); }));
    processor->getModel().getState().removeListener (&watcher);

    EXPECT_EQ (countNodes(), numPresets);
    EXPECT_FALSE (processor->getModel().getState().hasProperty (bankLoadingTotal));
    EXPECT_GT (madeWhenTheWindowRan, 0);
    EXPECT_LT (madeWhenTheWindowRan, numPresets);
    EXPECT_EQ (nodesWhenTheWindowRan, madeWhenTheWindowRan) << "each joins the graph as it is made";
    ASSERT_GT (watcher.made.size(), 2u);
    EXPECT_TRUE (std::is_sorted (watcher.made.begin(), watcher.made.end()));
    EXPECT_EQ (watcher.made.back(), numPresets);
    EXPECT_FALSE (processor->getNodeForPreset (last)->isBypassed());
}

// The window's connection is read between any two batches of a large bank's load, also when each batch
// gives the views work that takes longer than the load waits between batches: otherwise the loop would
// deliver messages until the load ends and the window would answer nothing meanwhile.
TEST_F (BankCommands, TheWindowsConnectionIsReadBetweenTheBatchesOfALargeBank)
{
    prepareAndMakePlugins (*processor, 44100.0, 64);
    auto bank = makeLargeBank();

    // Busy views: each batch posts work that holds the message thread for a while.
    struct BusyViews : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            if (property != bankLoading || !tree.hasProperty (property))
                return;
            made.push_back ((int) tree[property]);
            juce::MessageManager::callAsync ([] { juce::Thread::sleep (20); });
        }
        std::vector<int> made;
    } views;
    auto state = processor->getModel().getState();
    state.addListener (&views);

    std::set<int> seenByTheWindow;
    auto loaded = false;
    {
        const WaitingWindowConnection connection (
            [&]
            {
                if (state.hasProperty (bankLoading))
                    seenByTheWindow.insert ((int) state[bankLoading]);
            });
        state.removeChild (state.getChildWithName (IDs::PRESET_BANK), nullptr);
        state.appendChild (bank, nullptr);
        loaded = messageLoop::runUntil ([&] { return !state.hasProperty (bankLoading); });
    }
    state.removeListener (&views);

    ASSERT_TRUE (loaded);
    ASSERT_GT (views.made.size(), 3u);
    // Every step but the start, the first batch (made before the loop ran) and the last (the load then
    // ends at once).
    EXPECT_GE (seenByTheWindow.size(), views.made.size() - 3);
}

// A large bank taken away leaves the graph a batch at a time, with the window's connection read between
// the batches: all at once, its plug-ins and their windows would hold the message thread for seconds.
TEST_F (BankCommands, ARemovedLargeBanksPluginsGoABatchAtATimeWithTheWindowsConnectionReadBetween)
{
    prepareAndMakePlugins (*processor, 44100.0, 64);
    constexpr int numPresets = largeBankPresets;
    auto bank = makeLargeBank();
    auto state = processor->getModel().getState();
    state.removeChild (state.getChildWithName (IDs::PRESET_BANK), nullptr);
    state.appendChild (bank, nullptr);
    ASSERT_TRUE (messageLoop::runUntil ([&] { return !state.hasProperty (bankLoading); }));
    auto& graph = processor->getPluginHost().getGraph();
    const auto withTheBank = graph.getNumNodes();

    std::vector<int> seenByTheWindow;
    auto gone = false;
    {
        const WaitingWindowConnection connection ([&] { seenByTheWindow.push_back (graph.getNumNodes()); });
        juce::ValueTree small (IDs::PRESET_BANK, {{IDs::id, "small"}});
        small.appendChild (makeTestPreset ("s", {}), nullptr);
        state.removeChild (bank, nullptr);
        state.appendChild (small, nullptr);
        for (const auto& preset : bank)
            EXPECT_EQ (processor->getNodeForPreset (preset), nullptr);
        gone = messageLoop::runUntil ([&] { return graph.getNumNodes() == withTheBank - numPresets; });
    }

    ASSERT_TRUE (gone);
    std::vector<int> counts;
    std::unique_copy (seenByTheWindow.begin(), seenByTheWindow.end(), std::back_inserter (counts));
    EXPECT_GE ((int) counts.size(), numPresets / PresetGraph::pluginsPerBatch - 1);
    for (std::size_t i = 1; i < counts.size(); ++i)
        EXPECT_LE (counts[i - 1] - counts[i], PresetGraph::pluginsPerBatch) << i;
}
