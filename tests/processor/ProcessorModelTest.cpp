#include "tests/processor/ProcessorTestSupport.h"

#include "core/IdentifiersBluetooth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <optional>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// Root reads a file whatever its permissions say. With the two capabilities that let it do so lowered
// for the calling thread, and access() kept from raising them again, it meets a file's permissions as
// any owner does. Nothing is lowered where the thread may not change its capabilities; a thread started
// meanwhile keeps the lowered set.
class OwnerPermissionsOnly
{
public:
    OwnerPermissionsOnly()
    {
        if (::syscall (SYS_capget, &header, saved) != 0)
            return;
        securebits = ::prctl (PR_GET_SECUREBITS);
        if (securebits < 0 || ::prctl (PR_SET_SECUREBITS, securebits | SECBIT_NO_SETUID_FIXUP) != 0)
            return;

        __user_cap_data_struct lowered[_LINUX_CAPABILITY_U32S_3];
        std::copy (std::begin (saved), std::end (saved), std::begin (lowered));
        lowered[0].effective &= ~(CAP_TO_MASK (CAP_DAC_OVERRIDE) | CAP_TO_MASK (CAP_DAC_READ_SEARCH));
        active = ::syscall (SYS_capset, &header, lowered) == 0;
        if (!active)
            ::prctl (PR_SET_SECUREBITS, securebits);
    }

    ~OwnerPermissionsOnly()
    {
        if (!active)
            return;
        ::syscall (SYS_capset, &header, saved);
        ::prctl (PR_SET_SECUREBITS, securebits);
    }

    bool isLowered() const { return active; }

private:
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[_LINUX_CAPABILITY_U32S_3]{};
    int securebits = -1;
    bool active = false;
};

// A prepared processor whose bank runs one test plug-in.
struct ProcessorModelEdits : ::testing::Test
{
    KestrovaAudioProcessor processor{createTestServices()};
    juce::ValueTree bank;

    void SetUp() override
    {
        processor.getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe ("Keys"));
        bank = replaceBank (processor, {makeTestPreset ("keys", "Keys"), makeTestPreset ("empty", {})});
        prepareAndMakePlugins (processor, 44100.0, 64);
    }

    juce::ValueTree preset (const char* id) const { return bank.getChildWithProperty (IDs::id, id); }

    // The hand-over timer picks up what plug-ins report; run directly instead of waiting.
    void runHandOver() { static_cast<juce::MultiTimer&> (processor).timerCallback (6); }

    // A controller in the first slot, selected and showing its own bank.
    void selectControllerBank()
    {
        juce::ValueTree controllerBank (IDs::PRESET_BANK, {{IDs::selected_id, "front"}});
        controllerBank.appendChild (makeTestPreset ("front", {}), nullptr);
        juce::ValueTree controller (IDs::YUVO, {{IDs::selected, true}, {IDs::editing, "STANDALONE"}});
        controller.appendChild (controllerBank, nullptr);

        auto devices = processor.getDevicesTree();
        devices.removeChild (0, nullptr);
        devices.addChild (controller, 0, nullptr);
        ASSERT_EQ (processor.getCurrentPresetBank(), controllerBank);
    }
};
} // namespace

TEST_F (ProcessorModelEdits, APresetDeletedFromTheMainBankStopsItsPluginWhateverBankIsShown)
{
    ASSERT_NE (getTestPlugin (processor, preset ("keys")), nullptr);
    const auto nodes = processor.getPluginHost().getGraph().getNumNodes();
    selectControllerBank();

    bank.removeChild (preset ("keys"), nullptr);
    EXPECT_EQ (processor.getPluginHost().getGraph().getNumNodes(), nodes - 1);
}

TEST_F (ProcessorModelEdits, ALongParameterNameStaysBoundWhenThePluginChanges)
{
    auto* keys = getTestPlugin (processor, preset ("keys"));
    ASSERT_NE (keys, nullptr);
    const auto longName = juce::String::repeatedString ("Filter envelope ", 10);
    keys->parameter (1).name = longName;

    juce::ValueTree mapping (IDs::MAPPING, {{IDs::id, "m"}, {IDs::speed_mapping, true}});
    preset ("keys").appendChild (mapping, nullptr);
    keys->parameter (1).setValueNotifyingHost (0.8f);
    runHandOver();
    ASSERT_EQ ((int) mapping[IDs::parameter_id], 1);

    keys->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
    runHandOver();
    EXPECT_EQ ((int) mapping[IDs::parameter_id], 1);
    EXPECT_EQ (mapping[IDs::parameter_name].toString(), longName);
}

TEST_F (ProcessorModelEdits, UndoNeverReachesTheTreesANewBankOrARestoredStateReplaced)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    struct Case
    {
        const char* what;
        std::function<void()> replace;
    };
    const Case cases[] = {
        {"a new bank", [this] { replaceBank (processor, {makeTestPreset ("new", {})}); }},
        {"a restored state",
         [&]
         {
             ASSERT_TRUE (processor.restoreState (
                 {static_cast<const std::uint8_t*> (saved.getData()), saved.getSize()}));
         }},
        {"a restored state without a bank",
         [this]
         {
             juce::MemoryOutputStream stream;
             juce::ValueTree (IDs::KESTROVA).writeToStream (stream);
             ASSERT_TRUE (processor.restoreState (
                 {static_cast<const std::uint8_t*> (stream.getData()), stream.getDataSize()}));
         }},
    };

    for (const auto& c : cases)
    {
        auto current = processor.getModel().getState().getChildWithName (IDs::PRESET_BANK).getChild (0);
        processor.getModel().getUndoManager().beginNewTransaction();
        current.setProperty (IDs::name, "Edited", &processor.getModel().getUndoManager());
        ASSERT_TRUE (processor.getModel().getUndoManager().canUndo()) << c.what;

        c.replace();
        while (processor.getModel().getUndoManager().undo())
            ;
        EXPECT_EQ (current[IDs::name].toString(), "Edited") << c.what << ": an undo reached the old tree";
    }
}

TEST (ProcessorProperties, AFailedSaveIsAlertedOnceUntilASaveSucceeds)
{
    // A regular file where the properties folder should be: nothing can be written below it.
    const auto folder =
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Kestrova");
    const auto block = [&folder]
    {
        ASSERT_TRUE (folder.deleteRecursively());
        ASSERT_TRUE (folder.replaceWithText ("in the way"));
    };
    block();

    int alerts = 0;
    auto services = createTestServices();
    services.alertUser = [&alerts] (const juce::String&, const juce::String&) { ++alerts; };
    KestrovaAudioProcessor processor (std::move (services));
    const auto add = [&processor] (const char* name)
    {
        processor.getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe (name));
        processor.getPluginHost().getKnownPlugins().dispatchPendingMessages();
    };

    add ("Keys");
    add ("Pads");
    EXPECT_EQ (alerts, 1) << "one alert while the saves keep failing";

    ASSERT_TRUE (folder.deleteFile());
    add ("Bells");
    EXPECT_TRUE (processor.getSettings().getFile().getFile().existsAsFile());

    block();
    add ("Drums");
    EXPECT_EQ (alerts, 2) << "a new failure after a success is told again";
    ASSERT_TRUE (folder.deleteFile());
}

TEST (ProcessorProperties, AFileTheReaderCannotTakeIsSetAsideUnread)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Kestrova")
                          .getChildFile ("Kestrova");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    struct Case
    {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"an overlong '/' inside a value",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<PROPERTIES><VALUE name=\"lastSaveFile\" val=\"/bank\xc0\xaf.xml\"/></PROPERTIES>\n"},
        // The framework's reader never returned from this one.
        {"a processing instruction inside, text after it",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<PROPERTIES><?x?>b<VALUE name=\"lastSaveFile\" val=\"/bank.xml\"/></PROPERTIES>\n"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));

        {
            KestrovaAudioProcessor processor (createTestServices());
            EXPECT_FALSE (processor.getSettings().getFile().containsKey ("lastSaveFile"));
        }

        const auto aside = file.getSiblingFile ("Kestrova-unreadable");
        juce::MemoryBlock kept;
        ASSERT_TRUE (aside.loadFileAsData (kept));
        EXPECT_EQ (kept, juce::MemoryBlock (c.text.data(), c.text.size()));
        aside.deleteFile();
    }
}

TEST_F (ProcessorModelEdits, UndoingAPresetDeletionBringsBackItsPluginAsItWasWhenDeleted)
{
    auto* keys = getTestPlugin (processor, preset ("keys"));
    ASSERT_NE (keys, nullptr);
    keys->stateText = "as autosaved";
    juce::MemoryBlock autosave;
    processor.getStateInformation (autosave);
    keys->stateText = "edited after the autosave";

    auto deleted = preset ("keys");
    processor.getModel().getUndoManager().beginNewTransaction();
    bank.removeChild (deleted, &processor.getModel().getUndoManager());
    ASSERT_EQ (getTestPlugin (processor, deleted), nullptr);

    ASSERT_TRUE (processor.getModel().getUndoManager().undo());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return getTestPlugin (processor, deleted) != nullptr; }));
    EXPECT_EQ (getTestPlugin (processor, deleted)->stateText, "edited after the autosave");
}

// A pipe would stop the start reading it, and a file the user cannot read is not damaged: each is told,
// and left exactly as it is, also when the settings change.
TEST (ProcessorProperties, APathThatIsNoReadableFileIsToldAndLeftAlone)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Kestrova")
                          .getChildFile ("Kestrova");
    const auto path = file.getFullPathName().toStdString();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    struct Case
    {
        const char* name;
        std::function<void()> make;
        const char* told;
        bool byPermissions;
    };
    const Case cases[] = {
        {"a pipe", [&] { ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0); }, "is not a regular file", false},
        {"a folder", [&] { ASSERT_TRUE (file.createDirectory()); }, "is a folder, not a file", false},
        {"a file the user may not read",
         [&]
         {
             ASSERT_TRUE (file.replaceWithText ("<PROPERTIES/>"));
             ASSERT_EQ (::chmod (path.c_str(), 0), 0);
         },
         "cannot be read: permission denied", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::optional<OwnerPermissionsOnly> asOwner;
        if (c.byPermissions && ::geteuid() == 0)
        {
            asOwner.emplace();
            if (!asOwner->isLowered())
                GTEST_SKIP() << "running as root, which may not give up reading past permissions here";
        }
        c.make();
        struct stat before
        {
        };
        ASSERT_EQ (::lstat (path.c_str(), &before), 0);

        {
            KestrovaAudioProcessor processor (createTestServices());
            const auto& notices = processor.getProgramServices().getStartUpNotices();
            ASSERT_EQ (notices.size(), 1u);
            EXPECT_EQ (notices[0].title, "Settings File Left Alone");
            EXPECT_TRUE (notices[0].message.contains (file.getFullPathName() + " " + c.told))
                << notices[0].message;

            processor.getSettings().getFile().setValue ("lastSaveFile", "/home/bank.xml");
            EXPECT_FALSE (processor.getSettings().save());
        }

        struct stat after
        {
        };
        ASSERT_EQ (::lstat (path.c_str(), &after), 0);
        EXPECT_EQ (after.st_ino, before.st_ino);
        EXPECT_EQ (after.st_mode, before.st_mode);
        EXPECT_FALSE (file.getSiblingFile ("Kestrova-unreadable").exists());
        asOwner.reset();
        ::chmod (path.c_str(), 0600);
        ASSERT_TRUE (file.isDirectory() ? file.deleteRecursively() : file.deleteFile());
    }
}

// Saved through a link a dotfile manager keeps, the link stays and its target changes; what an earlier
// save cut short by a kill left beside the file is gone at the next start.
TEST (ProcessorProperties, ALinkedFileStaysLinkedAndLeftoversAreRemoved)
{
    const auto folder =
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Kestrova");
    const auto file = folder.getChildFile ("Kestrova");
    const auto target = folder.getChildFile ("dotfiles/Kestrova");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (target.replaceWithText ("<PROPERTIES/>"));
    ASSERT_TRUE (target.createSymbolicLink (file, true));
    const auto leftover = folder.getChildFile ("Kestrova_temp3fa2c1");
    ASSERT_TRUE (leftover.replaceWithText ("<PROPERTIES><VALUE name=\"lastSaveFile\" val=\"/cut"));

    {
        KestrovaAudioProcessor processor (createTestServices());
        EXPECT_FALSE (leftover.exists());
        processor.getSettings().getFile().setValue ("lastSaveFile", "/home/bank.xml");
        EXPECT_TRUE (processor.getSettings().save());
    }

    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_TRUE (target.loadFileAsString().contains ("/home/bank.xml"));
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
    ASSERT_TRUE (folder.deleteRecursively());
}
