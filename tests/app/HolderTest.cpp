#include "app/StandalonePluginHolder.h"
#include "core/IdentifiersModel.h"
#include "core/Log.h"
#include "core/SavedTreeReader.h"
#include "core/SettingsFileSaving.h"
#include "core/TreeHelpers.h"
#include "processor/KestrovaAudioProcessor.h"
#include "tests/app/PipedAlsaDevice.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
bool backgroundSaveEnds (StandalonePluginHolder& holder)
{
    return messageLoop::runUntil ([&holder] { return !holder.isSavingInBackground(); });
}

// Starts a background save, after the one the timer may have started, and runs the message loop until
// it has ended.
void saveInBackground (StandalonePluginHolder& holder)
{
    EXPECT_TRUE (backgroundSaveEnds (holder));
    holder.savePluginStateInBackground();
    EXPECT_TRUE (backgroundSaveEnds (holder));
}

struct Holder : ::testing::Test
{
    juce::TemporaryFile settingsFile{".settings"};
    juce::PropertiesFile settings{settingsFile.getFile(), {}};

    std::unique_ptr<StandalonePluginHolder> makeHolder()
    {
        return std::make_unique<StandalonePluginHolder> (&settings, false);
    }

    static KestrovaAudioProcessor& processorOf (StandalonePluginHolder& holder)
    {
        return *dynamic_cast<KestrovaAudioProcessor*> (holder.processor.get());
    }

    static juce::Array<juce::File> keptAsideFiles()
    {
        return getLogFolder().findChildFiles (juce::File::findFiles, false, "Kestrova-unreadable-state*.txt");
    }

    static juce::Array<juce::File> keptBeforeRepairFiles()
    {
        return getLogFolder().findChildFiles (juce::File::findFiles, false,
                                              "Kestrova-state-before-repair*.txt");
    }

    static juce::String currentLogText()
    {
        auto* log = dynamic_cast<juce::FileLogger*> (juce::Logger::getCurrentLogger());
        return log != nullptr ? log->getLogFile().loadFileAsString() : juce::String();
    }

    void TearDown() override
    {
        for (auto& file : keptAsideFiles())
            file.deleteFile();
        for (auto& file : keptBeforeRepairFiles())
            file.deleteFile();
    }
};
} // namespace

TEST_F (Holder, TheStateSurvivesARestart)
{
    juce::String userId;
    {
        auto holder = makeHolder();
        auto& processor = processorOf (*holder);
        userId = processor.getUserId();
        processor.getModel().getState().setProperty (IDs::sidebar_visible, false, nullptr);
        holder->savePluginState();
    }
    // The application saves the settings file last, after the holder has written its device state;
    // the next run reads the file with a settings object of its own.
    ASSERT_TRUE (settings.saveIfNeeded());
    juce::PropertiesFile reread (settingsFile.getFile(), {});
    EXPECT_TRUE (reread.getValue (IDs::filterState.toString()).isNotEmpty());
    EXPECT_TRUE (reread.getBoolValue (IDs::shouldMuteInput.toString(), false)) << "input starts muted";

    StandalonePluginHolder holder (&reread, false);
    auto& processor = processorOf (holder);
    EXPECT_EQ (processor.getUserId(), userId);
    EXPECT_FALSE ((bool) processor.getModel().getState()[IDs::sidebar_visible]);
    EXPECT_TRUE (keptAsideFiles().isEmpty());
}

TEST_F (Holder, AStartPatchesTheSelectedPresetAndReportsNoFailure)
{
    // A first start and one from the state it saved: each sets its bank before the device is
    // prepared and the plug-ins are made.
    for (const auto* run : {"first start", "restart"})
    {
        SCOPED_TRACE (run);
        auto holder = makeHolder();
        EXPECT_TRUE (
            messageLoop::runUntil ([] { return currentLogText().contains ("Preset patched successfully"); }));
        EXPECT_FALSE (currentLogText().contains ("Error patching node"));
        // The preset by name and id, not its whole tree.
        const auto preset = processorOf (*holder).getCurrentPreset();
        const auto line = currentLogText()
                              .fromLastOccurrenceOf ("Preset patched successfully: ", false, false)
                              .upToFirstOccurrenceOf ("\r\n", false, false);
        EXPECT_EQ (line, getPresetName (preset) + " (" + preset[IDs::id].toString() + ")");
        holder->savePluginState();
    }
}

TEST_F (Holder, AnUnreadableStateIsKeptAsideAndTheProgramStartsAfresh)
{
    static const char noiseBytes[] = "\x05\x01\xff\xfe not a tree";
    const juce::MemoryBlock noise (noiseBytes, sizeof (noiseBytes) - 1);

    struct Case
    {
        const char* what;
        juce::String text;
    };
    for (const auto& c :
         {Case{"not the memory-block text", "@@@ this is no state @@@"},
          Case{"a count longer than the text", "900.ABCD"}, Case{"a negative count", "-1.ABCD"},
          Case{"bytes that are no tree", noise.toBase64Encoding()}})
    {
        settings.setValue (IDs::filterState.toString(), c.text);
        juce::String told;
        {
            auto holder = makeHolder();
            const auto& processor = processorOf (*holder);
            EXPECT_EQ (processor.getModel().getState().getChildWithName (IDs::PRESET_BANK).getNumChildren(),
                       16)
                << c.what;
            ASSERT_EQ (processor.getProgramServices().getStartUpNotices().size(), 1u) << c.what;
            told = processor.getProgramServices().getStartUpNotices()[0].message;
        }

        const auto files = keptAsideFiles();
        ASSERT_EQ (files.size(), 1) << c.what;
        EXPECT_EQ (told,
                   "The saved session in " + settingsFile.getFile().getFullPathName() +
                       " could not be read, so the program starts with the default preset bank in place "
                       "of yours. It is kept unchanged in " +
                       files[0].getFullPathName() + ".")
            << c.what;
        EXPECT_EQ (files[0].loadFileAsString(), c.text) << c.what;
        files[0].deleteFile();
    }
}

// A session of 16 presets whose names hold Latin-1 letters ("Grüße" as FC DF) and overlong forms ("/" as
// C0 AF, and as E0 80 AF in a plug-in's name), beside a name in well-formed UTF-8 ("Größe"); a mapping's
// name, the bank's and a controller's hold Latin-1 letters too. It loads whole with those bytes read as
// U+FFFD, the user is told where, and the session as it was is kept.
TEST_F (Holder, ASessionWithNamesThatAreNotUtf8LoadsWithThemRepairedAndIsKeptAsItWas)
{
    const juce::PropertiesFile fixture (
        juce::File (test_paths::fixtures).getChildFile ("settings/names-not-utf8.settings"), {});
    const auto text = fixture.getValue (IDs::filterState.toString());
    ASSERT_TRUE (text.isNotEmpty());
    settings.setValue (IDs::filterState.toString(), text);

    const auto replaced = juce::String::charToString (0xfffd);
    const auto utf8 = [] (const char* bytes) { return juce::String (juce::CharPointer_UTF8 (bytes)); };
    auto holder = makeHolder();
    const auto& processor = processorOf (*holder);
    const auto bank = processor.getModel().getState().getChildWithName (IDs::PRESET_BANK);
    ASSERT_EQ (bank.getNumChildren(), 16);
    EXPECT_EQ (bank[IDs::name].toString(), "Banque " + replaced + "t" + replaced);
    EXPECT_EQ (getPresetName (bank.getChild (0)), "Preset 1");
    EXPECT_EQ (getPresetName (bank.getChild (1)), "Gr" + replaced + replaced + "e");
    EXPECT_EQ (getPresetName (bank.getChild (2)), utf8 ("Gr\xc3\xb6\xc3\x9f"
                                                        "e"));
    EXPECT_EQ (getPresetName (bank.getChild (3)), "Drums " + replaced + " Bass");
    EXPECT_EQ (bank.getChild (4).getChild (1)[IDs::custom_mapping_name].toString(),
               "Caf" + replaced + " au lait");
    EXPECT_EQ (bank.getChild (7).getChildWithName (IDs::PLUGIN)[IDs::name].toString(), "Synth " + replaced);
    const auto devices = processor.getModel().getState().getChildWithName (IDs::BLUETOOTH_DEVICES);
    EXPECT_EQ (devices.getChild (0)[IDs::name].toString(), "Ring " + replaced);

    const auto files = keptBeforeRepairFiles();
    ASSERT_EQ (files.size(), 1);
    juce::MemoryBlock kept;
    ASSERT_TRUE (files[0].loadFileAsData (kept));
    EXPECT_EQ (kept.toString(), text) << "kept byte for byte";
    EXPECT_TRUE (keptAsideFiles().isEmpty());

    const auto& notices = processor.getProgramServices().getStartUpNotices();
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Names Repaired");
    EXPECT_EQ (notices[0].message, "The saved session in " + settingsFile.getFile().getFullPathName() +
                                       " held names with bytes that are not text, in the presets \"Gr" +
                                       replaced + replaced + "e\", \"Drums " + replaced +
                                       " Bass\", \"Lead\" and \"Pad\", the preset bank's name and a "
                                       "controller's name. They were read with \"" +
                                       replaced +
                                       "\" in place of those bytes; everything else was read as it was. The "
                                       "session as it was is kept unchanged in " +
                                       files[0].getFullPathName() + ".");
    EXPECT_TRUE (currentLogText().contains ("it is kept in " + files[0].getFullPathName()));

    // What is saved from now on is the repaired session, read by the strict reader.
    holder->savePluginState();
    const auto saved = decodeMemoryBlockText (settings.getValue (IDs::filterState.toString()));
    ASSERT_TRUE (saved.has_value());
    const auto reread =
        readSavedTree ({static_cast<const std::uint8_t*> (saved->getData()), saved->getSize()});
    EXPECT_EQ (getPresetName (reread.getChildWithName (IDs::PRESET_BANK).getChild (1)),
               "Gr" + replaced + replaced + "e");
}

TEST_F (Holder, AnUnreadableStateThatCannotBeKeptAsideIsNotReportedAsKept)
{
    settings.setValue (IDs::filterState.toString(), juce::String::repeatedString ("@", 200000));

    std::unique_ptr<StandalonePluginHolder> holder;
    {
        const FileSizeLimit limit (65536);
        holder = makeHolder();
    }

    EXPECT_TRUE (keptAsideFiles().isEmpty()) << "no cut-short copy stands for the state";
    ASSERT_EQ (processorOf (*holder).getProgramServices().getStartUpNotices().size(), 1u);
    EXPECT_TRUE (processorOf (*holder).getProgramServices().getStartUpNotices()[0].message.endsWith (
        "It could not be set aside either."));
    const auto log = currentLogText();
    EXPECT_TRUE (log.contains ("could not be read, nor kept in")) << log;
    EXPECT_FALSE (log.contains ("it is kept in")) << log;
}

TEST_F (Holder, AFailedSaveIsLoggedAndAlertedOnceUntilASaveSucceeds)
{
    for (const auto inBackground : {false, true})
    {
        SCOPED_TRACE (inBackground ? "in the background" : "at once");
        // A regular file where the settings folder should be: nothing can be written below it.
        juce::TemporaryFile folder;
        ASSERT_TRUE (folder.getFile().replaceWithText ("in the way"));
        juce::PropertiesFile unwritable (folder.getFile().getChildFile ("Kestrova.settings"),
                                         settingsOptionsSavedHere ({}));

        StandalonePluginHolder holder (&unwritable, false);
        int alerts = 0;
        holder.settingsSaveReport.alert = [&alerts] (const juce::String&, const juce::String&) { ++alerts; };
        auto& state = processorOf (holder).getModel().getState();
        const auto save = [&] (bool sidebar)
        {
            state.setProperty (IDs::sidebar_visible, sidebar, nullptr);
            if (!inBackground)
                holder.savePluginState();
            else
                saveInBackground (holder);
        };

        save (false);
        save (true);
        EXPECT_EQ (alerts, 1) << "one alert while the saves keep failing";
        EXPECT_TRUE (currentLogText().contains ("Could not save the settings to " +
                                                unwritable.getFile().getFullPathName()));
        EXPECT_TRUE (unwritable.needsToBeSaved()) << "what could not be written is still to save";

        ASSERT_TRUE (folder.getFile().deleteFile());
        save (false);
        EXPECT_EQ (alerts, 1);
        ASSERT_TRUE (unwritable.getFile().existsAsFile()) << "the pending save went through";

        ASSERT_TRUE (folder.getFile().deleteRecursively());
        ASSERT_TRUE (folder.getFile().replaceWithText ("in the way again"));
        save (true);
        EXPECT_EQ (alerts, 2) << "a new failure after a success is told again";
    }
}

// A settings file kept as a link (a dotfile manager's) into a folder that has gone: every save fails, and
// the user learns once, in the log and in an alert, that the link and not the settings folder is at fault.
TEST_F (Holder, ASaveThroughALinkIntoAMissingFolderNamesTheLinkOnce)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto link = folder.getFile().getChildFile ("Kestrova.settings");
    const auto target = folder.getFile().getChildFile ("dotfiles/Kestrova.settings");
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    juce::PropertiesFile linked (link, settingsOptionsSavedHere ({}));

    StandalonePluginHolder holder (&linked, false);
    juce::StringArray alerts;
    holder.settingsSaveReport.alert = [&alerts] (const juce::String&, const juce::String& message)
    { alerts.add (message); };
    auto& state = processorOf (holder).getModel().getState();
    for (const auto sidebar : {false, true, false})
    {
        state.setProperty (IDs::sidebar_visible, sidebar, nullptr);
        saveInBackground (holder);
    }

    const auto told = "it is a symbolic link to " + target.getFullPathName() + ", whose folder " +
                      target.getParentDirectory().getFullPathName() + " does not exist";
    ASSERT_EQ (alerts.size(), 1);
    EXPECT_TRUE (alerts[0].contains (told)) << alerts[0];
    const auto log = currentLogText();
    const auto line = "Could not save the settings to " + link.getFullPathName() + ": " + told;
    EXPECT_TRUE (log.contains (line)) << log;
    EXPECT_EQ (log.indexOf (line), log.lastIndexOf (line)) << "logged once, not at every save";
    EXPECT_TRUE (link.isSymbolicLink());
}

namespace
{
// The holder saving into a settings file as the program's: only the holder and the application write it.
struct HolderSaving : Holder
{
    juce::PropertiesFile programSettings{settingsFile.getFile(), settingsOptionsSavedHere ({})};
    std::unique_ptr<StandalonePluginHolder> holder;

    void SetUp() override
    {
        holder = std::make_unique<StandalonePluginHolder> (&programSettings, false);
        // The default bank's plug-ins are made once the device has started.
        ASSERT_TRUE (messageLoop::runUntil (
            [this]
            {
                for (const auto& preset : bank())
                    if (preset.getChildWithName (IDs::PLUGIN).isValid() &&
                        processor().getNodeForPreset (preset) == nullptr)
                        return false;
                return true;
            }));
    }

    void TearDown() override
    {
        holder.reset();
        Holder::TearDown();
    }

    KestrovaAudioProcessor& processor() const { return processorOf (*holder); }
    juce::ValueTree bank() const
    {
        return processor().getModel().getState().getChildWithName (IDs::PRESET_BANK);
    }

    // The session as the settings file on the disk holds it.
    juce::ValueTree sessionOnDisk() const
    {
        const juce::PropertiesFile onDisk (settingsFile.getFile(), {});
        const auto bytes = decodeMemoryBlockText (onDisk.getValue (IDs::filterState.toString()));
        return bytes ? readSavedTree ({static_cast<const std::uint8_t*> (bytes->getData()), bytes->getSize()})
                     : juce::ValueTree();
    }
};

// Runs the message loop a turn at a time until the condition holds; false when it still does not at
// the bound.
bool runTurnsUntil (const std::function<bool()>& condition)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) messageLoop::generousBoundMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }
    return true;
}
} // namespace

TEST_F (HolderSaving, ABackgroundSaveWritesWhatASaveAtOnceWrites)
{
    // A plug-in whose sound differs from the one its preset was saved with.
    auto* plugin = processor().getNodeForPreset (bank().getChild (5))->getProcessor();
    plugin->getParameters()[0]->setValueNotifyingHost (0.123f);

    saveInBackground (*holder);
    const auto inBackground = settingsFile.getFile().loadFileAsString();

    programSettings.setNeedsToBeSaved (true);
    holder->savePluginState();
    EXPECT_EQ (inBackground, settingsFile.getFile().loadFileAsString());
}

TEST_F (HolderSaving, NothingIsWrittenWhenNothingChanged)
{
    holder->savePluginState();
    const auto written = settingsFile.getFile().getFileIdentifier();

    saveInBackground (*holder);
    EXPECT_EQ (settingsFile.getFile().getFileIdentifier(), written);

    bank().getChild (0).setProperty (IDs::name, "Renamed", nullptr);
    saveInBackground (*holder);
    EXPECT_NE (settingsFile.getFile().getFileIdentifier(), written) << "a change is written";
    EXPECT_EQ (sessionOnDisk().getChildWithName (IDs::PRESET_BANK).getChild (0)[IDs::name].toString(),
               "Renamed");
}

// The end stores the device setup and the window's place after the quit's save: they go with the
// session, and the end finds nothing more to write into a large file.
TEST_F (HolderSaving, TheQuitWritesWhatTheEndStoresWithTheSession)
{
    holder->shouldMuteInput = false;
    const auto saved = holder->saveSessionToQuit ([this] { programSettings.setValue ("windowX", 321); });
    ASSERT_TRUE (saved.wasOk()) << saved.getErrorMessage();

    const juce::PropertiesFile onDisk (settingsFile.getFile(), {});
    EXPECT_FALSE (onDisk.getBoolValue (IDs::shouldMuteInput.toString(), true));
    EXPECT_EQ (onDisk.getIntValue ("windowX"), 321);
    EXPECT_TRUE (sessionOnDisk().isValid());

    holder.reset();
    EXPECT_FALSE (programSettings.needsToBeSaved()) << "the end stored nothing new";
}

TEST_F (HolderSaving, TheQuitSavesTheLatestStateWhileABackgroundSaveIsUnderWay)
{
    struct Case
    {
        const char* what;
        // Whether the background save has come as far.
        std::function<bool (bool firstPresetAsked)> reached;
    };
    const auto& persistence = processor().getStatePersistence();
    for (const auto& c : {Case{"while the plug-ins are asked", [] (bool firstAsked) { return firstAsked; }},
                          Case{"after the plug-ins were asked",
                               [&persistence] (bool) { return !persistence.isGathering(); }}})
    {
        SCOPED_TRACE (c.what);
        auto first = bank().getChild (0);
        auto firstPlugin = first.getChildWithName (IDs::PLUGIN);
        // Set when the first preset's plug-in state is stored: its saved form is written in that turn.
        struct Asked final : juce::ValueTree::Listener
        {
            void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
            {
                asked = asked || property == IDs::state;
            }
            bool asked = false;
        } asked;
        firstPlugin.removeProperty (IDs::state, nullptr);
        firstPlugin.addListener (&asked);

        first.setProperty (IDs::name, "as the background save found it", nullptr);
        ASSERT_TRUE (backgroundSaveEnds (*holder)) << "the timer's save has ended";
        holder->savePluginStateInBackground();
        ASSERT_TRUE (runTurnsUntil ([&] { return c.reached (asked.asked); }));
        firstPlugin.removeListener (&asked);

        first.setProperty (IDs::name, "latest", nullptr);
        holder->savePluginState();
        EXPECT_FALSE (holder->isSavingInBackground()) << "the quit's save ends the one under way";
        // Whatever the background save had under way would have landed by now.
        ASSERT_TRUE (backgroundSaveEnds (*holder));
        ASSERT_TRUE (messageLoop::deliverPosted (3));

        EXPECT_EQ (sessionOnDisk().getChildWithName (IDs::PRESET_BANK).getChild (0)[IDs::name].toString(),
                   "latest");
    }
}

// The sound device's thread, held inside a write when the program ends: the end does not wait for it,
// and the device is closed once the thread has left the write, not under it.
TEST_F (Holder, EndsWithoutClosingTheSoundDeviceUnderItsThread)
{
    PipedAlsaDevice device;
    auto holder = makeHolder();
    ASSERT_TRUE (messageLoop::runUntil ([&device] { return device.getBytesRead() > 0; }));
    ASSERT_TRUE (device.holdAWrite());

    holder.reset();

    EXPECT_TRUE (device.isHolding()) << "the end waited for the write";
    EXPECT_FALSE (device.closedAfterPlaying());
    device.letGo();
    EXPECT_TRUE (messageLoop::runUntil ([&device] { return device.closedAfterPlaying(); }));
}

namespace
{
// ALSA's devices for as long as this lives: the default plays into nothing, and "Broken device" is listed
// but cannot be opened (what it plays through does not exist), as a plug-in whose library is missing.
class BrokenAlsaDevice
{
public:
    BrokenAlsaDevice()
    {
        config.getFile().replaceWithText (
            "pcm.!default { type null }\n"
            "pcm.broken {\n    type plug\n    slave.pcm \"nothing_of_that_name\"\n"
            "    hint { show on description \"Broken device\" }\n}\n");
        previousConfig = juce::SystemStats::getEnvironmentVariable ("ALSA_CONFIG_PATH", {});
        ::setenv ("ALSA_CONFIG_PATH", config.getFile().getFullPathName().toRawUTF8(), 1);
    }

    ~BrokenAlsaDevice() { ::setenv ("ALSA_CONFIG_PATH", previousConfig.toRawUTF8(), 1); }

private:
    juce::TemporaryFile config{".conf"};
    juce::String previousConfig;
};
} // namespace

// Choosing a device that cannot be opened, as the settings do, is told each time in an alert and the
// log, with the device and why; the device that played before plays again and stays the one saved.
TEST_F (Holder, ADeviceThatCannotOpenIsToldAndTheOneThatPlayedPlaysAgain)
{
    const BrokenAlsaDevice devices;
    auto holder = makeHolder();
    juce::StringArray alerts;
    holder->deviceFallback.alert = [&alerts] (const juce::String& title, const juce::String& message)
    { alerts.add (title + ": " + message); };
    auto& manager = holder->deviceManager;
    const auto played = manager.getAudioDeviceSetup();
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    ASSERT_TRUE (manager.getCurrentDeviceTypeObject()->getDeviceNames().contains ("Broken device"));

    for (const auto attempt : {1, 2})
    {
        SCOPED_TRACE (attempt);
        auto setup = played;
        setup.outputDeviceName = "Broken device";
        manager.setAudioDeviceSetup (setup, true);
        ASSERT_TRUE (messageLoop::runUntil ([&alerts, attempt] { return alerts.size() == attempt; }));
        EXPECT_EQ (
            alerts[attempt - 1],
            "Audio Device Failed: The audio device \"Broken device\" (ALSA) could not be opened: its output "
            "offers no channels that could be opened. \"" +
                played.outputDeviceName + "\" (ALSA) plays in its place.");
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        EXPECT_TRUE (manager.getCurrentAudioDevice()->isPlaying());
        EXPECT_EQ (manager.getAudioDeviceSetup().outputDeviceName, played.outputDeviceName);
        ASSERT_TRUE (messageLoop::deliverPosted (2));
        const auto saved = settings.getXmlValue (IDs::audioSetup.toString());
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getStringAttribute ("audioOutputDeviceName"), played.outputDeviceName);
    }
    EXPECT_TRUE (currentLogText().contains ("The audio device \"Broken device\" (ALSA) could not be opened"));
}
