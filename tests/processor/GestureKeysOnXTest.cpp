#include "tests/processor/ProcessorTestSupport.h"

#include "platform/input/Keyboard.h"
#include "platform/input/X11InputBackend.h"
#include "processor/HeldKeysRecord.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace
{
// Key commands typed on an X server of the suite's own with a window manager, as on a desktop; the
// server itself says which keys are down.
class GestureKeysOnX : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { server = new PrivateXServer (PrivateXServer::WindowManager::openbox); }
    static void TearDownTestSuite() { delete server; }

    void SetUp() override
    {
        if (server->name.isEmpty())
            GTEST_SKIP() << "Xvfb with openbox could not be started";

        other = XOpenDisplay (server->name.toRawUTF8());
        ASSERT_NE (other, nullptr);
        keyboard::setBackend (
            std::make_unique<input::X11InputBackend> (server->name, [] (const juce::String&) {}));

        makeProcessor (createDesktopKeyboard());
    }

    void makeProcessor (std::shared_ptr<KeyboardOutput> keyboard)
    {
        processor.reset();
        auto services = createTestServices();
        services.clock = clock;
        services.executor = executor;
        services.keyboard = std::move (keyboard);
        processor = std::make_unique<KestrovaAudioProcessor> (std::move (services));
        newBank();
    }

    void TearDown() override
    {
        // The processor lets go of its keys through the backend, which must still stand.
        processor.reset();
        keyboard::setBackend (nullptr);
        if (other != nullptr)
            XCloseDisplay (other);
    }

    // A bank of one preset, current, with a momentary click mapping for each key command, which holds
    // it; by default one that holds Ctrl+Shift+S. A bank loaded from a file names its current preset
    // already, so nothing but the bank changes.
    void newBank (const juce::StringArray& keyCommands = {"ctrl + shift + S"})
    {
        auto preset = makeTestPreset ("keys", {});
        for (const auto& keyCommand : keyCommands)
            preset.appendChild (juce::ValueTree (IDs::MAPPING, {{IDs::type, 21},
                                                                {IDs::button_event, "1|3"},
                                                                {IDs::key_command, keyCommand}}),
                                nullptr);
        mapping = preset.getChildWithName (IDs::MAPPING);
        juce::ValueTree bank (IDs::PRESET_BANK, {{IDs::id, "test"}, {IDs::selected_id, "keys"}});
        bank.appendChild (preset, nullptr);

        auto& state = processor->getModel().getState();
        state.removeChild (state.getChildWithName (IDs::PRESET_BANK), nullptr);
        state.addChild (bank, 0, nullptr);
        executor->runPending();
        processor->getGesturePayloads().setPaused (false);
    }

    // The value for a mapping, by default the first, as the controller sends it; its key work waits
    // to be run.
    void post (float value, int mappingIndex = 0)
    {
        Yuvo::GesturePayload payload{};
        payload[0] = {(std::uint8_t) (16 + mappingIndex), value};
        processor->handleKestrovaPayload (payload);
    }

    void send (float value, int mappingIndex = 0)
    {
        post (value, mappingIndex);
        executor->runPending();
    }

    // The keys the server holds down, by their names in alphabetical order.
    std::vector<std::string> keysDown()
    {
        XSync (other, False);
        char keys[32] = {};
        XQueryKeymap (other, keys);
        std::vector<std::string> names;
        for (int code = 0; code < 256; ++code)
            if ((keys[code / 8] & (1 << (code % 8))) != 0)
                if (const auto* name = XKeysymToString (XkbKeycodeToKeysym (other, (KeyCode) code, 0, 0)))
                    names.emplace_back (name);
        std::sort (names.begin(), names.end());
        return names;
    }

    bool settlesAt (const std::vector<std::string>& expected)
    {
        return messageLoop::runUntil ([&] { return keysDown() == expected; });
    }

    // As another client (an on-screen keyboard, a remote desktop) holds a key through XTest.
    void otherHolds (KeySym key, bool down)
    {
        XTestFakeKeyEvent (other, XKeysymToKeycode (other, key), down ? True : False, CurrentTime);
        XSync (other, False);
    }

    // The key's number as the record of held keys names it.
    juce::String keyNumber (KeySym key) { return juce::String (XKeysymToKeycode (other, key)); }

    static inline PrivateXServer* server = nullptr;
    Display* other = nullptr;
    std::shared_ptr<ble::ManualClock> clock = std::make_shared<ble::ManualClock>();
    std::shared_ptr<ble::ManualExecutor> executor = std::make_shared<ble::ManualExecutor> (*clock);
    std::unique_ptr<KestrovaAudioProcessor> processor;
    juce::ValueTree mapping;
};

const std::vector<std::string> heldCommand{"Control_L", "Shift_L", "s"};
const std::vector<std::string> noKey;
} // namespace

TEST_F (GestureKeysOnX, AKeyHeldByAMappingIsReleasedWhenTheMappingStopsSendingIt)
{
    const struct
    {
        const char* name;
        std::function<void()> change;
        const std::vector<std::string>& afterwards;
    } cases[] = {
        {"the mapping is deleted", [this] { mapping.getParent().removeChild (mapping, nullptr); }, noKey},
        {"its key command changes", [this] { mapping.setProperty (IDs::key_command, "ctrl + B", nullptr); },
         noKey},
        {"its key command is cleared", [this] { mapping.removeProperty (IDs::key_command, nullptr); }, noKey},
        {"its event changes to Long Press",
         [this] { mapping.setProperty (IDs::button_event, "1|2", nullptr); }, noKey},
        {"the bank is replaced", [this] { newBank(); }, noKey},
        {"anything else changes", [this] { mapping.setProperty (IDs::sensitivity, 0.3, nullptr); },
         heldCommand},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        newBank();
        send (1.0f);
        ASSERT_TRUE (settlesAt (heldCommand));

        c.change();
        executor->runPending();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_TRUE (settlesAt (c.afterwards)) << "down: " << ::testing::PrintToString (keysDown());

        processor->getGesturePayloads().releaseHeldKeys();
        ASSERT_TRUE (settlesAt (noKey));
    }
}

TEST_F (GestureKeysOnX, AKeyPostedBeforeItsMappingWentIsNotPressed)
{
    post (1.0f);
    mapping.getParent().removeChild (mapping, nullptr);
    executor->runPending();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (keysDown(), noKey);
}

TEST_F (GestureKeysOnX, NoKeyUpReachesAKeyAnotherClientHolds)
{
    otherHolds (XK_Shift_L, true);
    ASSERT_TRUE (settlesAt ({"Shift_L"}));

    // The controller sweeps its first movement below the press: every payload is a key-up stroke.
    for (int step = 0; step < 50; ++step)
        send ((float) step / 50.0f);
    processor->getGesturePayloads().releaseHeldKeys();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (keysDown(), std::vector<std::string>{"Shift_L"});

    otherHolds (XK_Shift_L, false);
}

TEST_F (GestureKeysOnX, AKeyHeldByTwoMappingsStaysDownUntilBothLetGo)
{
    using Keys = std::vector<std::string>;
    struct Step
    {
        int mapping;
        float value;
        Keys keysDownAfter;
    };
    const struct
    {
        const char* name;
        juce::StringArray keyCommands;
        std::vector<Step> steps;
    } cases[] = {
        {"a shared modifier",
         {"ctrl + shift + S", "ctrl + A"},
         {{0, 1.0f, heldCommand},
          {1, 1.0f, {"Control_L", "Shift_L", "a", "s"}},
          {0, 0.0f, {"Control_L", "a"}},
          {1, 0.0f, noKey}}},
        {"the same key",
         {"ctrl + A", "ctrl + A"},
         {{0, 1.0f, {"Control_L", "a"}},
          {1, 1.0f, {"Control_L", "a"}},
          {0, 0.0f, {"Control_L", "a"}},
          {1, 0.0f, noKey}}},
        {"a release by a mapping that holds nothing",
         {"ctrl + A", "ctrl + A"},
         {{0, 1.0f, {"Control_L", "a"}}, {1, 0.0f, {"Control_L", "a"}}, {0, 0.0f, noKey}}},
        {"one mapping pressed twice, released once",
         {"ctrl + A"},
         {{0, 1.0f, {"Control_L", "a"}}, {0, 1.0f, {"Control_L", "a"}}, {0, 0.0f, noKey}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        newBank (c.keyCommands);
        for (const auto& step : c.steps)
        {
            SCOPED_TRACE (::testing::PrintToString (step.keysDownAfter));
            send (step.value, step.mapping);
            settlesAt (step.keysDownAfter);
            // A key-up on its way would come within this.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            EXPECT_EQ (keysDown(), step.keysDownAfter);
        }

        processor->getGesturePayloads().releaseHeldKeys();
        ASSERT_TRUE (settlesAt (noKey));
    }
}

TEST_F (GestureKeysOnX, TheRecordOfHeldKeysNamesThemWhileAnyIsDown)
{
    const auto base = juce::File::createTempFile ("held-keys");
    const auto record = HeldKeysRecord::recordFor (base, server->name);
    makeProcessor (createDesktopKeyboard (base));
    const auto heldCommandRecord = keyNumber (XK_Shift_L) + " Shift_L\n" + keyNumber (XK_Control_L) +
                                   " Control_L\n" + keyNumber (XK_s) + " s\n";

    send (1.0f);
    ASSERT_TRUE (record.existsAsFile());
    const auto text = record.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("display " + server->name + "\nprocess " + juce::String ((int) getpid())))
        << text;
    EXPECT_TRUE (text.endsWith (heldCommandRecord)) << text;
    send (0.0f);
    EXPECT_FALSE (record.existsAsFile());

    // A program that ends while it holds keys lets go of them and leaves no record.
    send (1.0f);
    ASSERT_TRUE (record.existsAsFile());
    processor.reset();
    EXPECT_FALSE (record.existsAsFile());
    EXPECT_TRUE (settlesAt (noKey));
}

TEST_F (GestureKeysOnX, AStartLetsGoOnlyOfTheKeysAGoneRunOfThisDisplayRecordedAndSaysSo)
{
    const auto gonePid = []
    {
        const auto child = fork();
        if (child == 0)
            _exit (0);
        waitpid (child, nullptr, 0);
        return (int) child;
    }();
    // A run of this program still going, with no start time in its record.
    const auto liveRun = fork();
    if (liveRun == 0)
    {
        pause();
        _exit (0);
    }
    ASSERT_GT (liveRun, 0);
    const auto keys = keyNumber (XK_Shift_L) + " Shift_L\n" + keyNumber (XK_F10) + " F10\nnot a key\n" +
                      keyNumber (XK_F9) + " F9\n";
    const auto recordOf = [&keys] (const juce::String& display, int pid)
    { return "display " + display + "\nprocess " + juce::String (pid) + "\n" + keys; };
    const auto number = server->name.fromFirstOccurrenceOf (":", false, false);

    // The record of the display as the run that wrote it named the display.
    const auto atPathOf = [] (const juce::String& display)
    { return [display] (const juce::File& base) { return HeldKeysRecord::recordFor (base, display); }; };
    const auto atOldPath = [] (const juce::File& base) { return base; };
    const struct
    {
        const char* name;
        juce::String text;
        std::function<juce::File (const juce::File& base)> path;
        // How the record is put in place, when not as a file of this user's.
        std::function<void (const juce::File& record, const juce::File& elsewhere)> place;
        bool released;
        bool removed;
        const char* logged;
    } cases[] = {
        {"a gone run of this display", recordOf (server->name, gonePid), atPathOf (server->name), nullptr,
         true, true, "were released: Shift_L, F9"},
        {"a gone run of this display's first screen", recordOf (server->name + ".0", gonePid),
         atPathOf (server->name + ".0"), nullptr, true, true, "were released: Shift_L, F9"},
        {"a gone run of this display by another name", recordOf ("unix:" + number, gonePid),
         atPathOf ("unix:" + number), nullptr, true, true, "were released: Shift_L, F9"},
        {"a gone run of this display through its socket", recordOf ("/tmp/.X11-unix/X" + number, gonePid),
         atPathOf ("localhost:" + number + ".0"), nullptr, true, true, "were released: Shift_L, F9"},
        {"a run of another display", recordOf (":4242", gonePid), atPathOf (server->name), nullptr, false,
         false, "names another display"},
        {"a run still going", recordOf (server->name, (int) liveRun), atPathOf (server->name), nullptr, false,
         false, "is still going"},
        {"another program that was given the number of a gone run", recordOf (server->name, (int) getppid()),
         atPathOf (server->name), nullptr, true, true, "were released: Shift_L, F9"},
        {"a record of an earlier version", keys, atPathOf (server->name), nullptr, false, true,
         "names no display"},
        {"a record of an earlier version at its own path", keys, atOldPath, nullptr, false, true,
         "names no display"},
        {"a link", recordOf (server->name, gonePid), atPathOf (server->name),
         [] (const juce::File& record, const juce::File& elsewhere)
         { ASSERT_TRUE (elsewhere.createSymbolicLink (record, true)); },
         false, false, "it is a link"},
        {"another user's", recordOf (server->name, gonePid), atPathOf (server->name),
         [] (const juce::File& record, const juce::File& elsewhere)
         {
             ASSERT_TRUE (elsewhere.moveFileTo (record));
             ASSERT_EQ (::chown (record.getFullPathName().toRawUTF8(), 65534, 65534), 0);
         },
         false, false, "belongs to another user"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (juce::String (c.name) == "another user's" && ::geteuid() != 0)
            continue;

        // Keys held through XTest stay down after their client has gone, as a killed run's do. The
        // user holds Control, which no record names.
        for (const auto key : {XK_Shift_L, XK_F9, XK_Control_L})
            otherHolds (key, true);
        ASSERT_TRUE (settlesAt ({"Control_L", "F9", "Shift_L"}));

        const auto folder = juce::File::createTempFile ("held-keys");
        ASSERT_TRUE (folder.createDirectory());
        const auto base = folder.getChildFile ("held-keys");
        const auto record = c.path (base);
        const auto elsewhere = folder.getChildFile ("elsewhere");
        ASSERT_TRUE ((c.place != nullptr ? elsewhere : record).replaceWithText (c.text));
        if (c.place != nullptr)
            c.place (record, elsewhere);

        makeProcessor (createDesktopKeyboard (base));
        const std::vector<std::string> expected =
            c.released ? std::vector<std::string>{"Control_L"}
                       : std::vector<std::string>{"Control_L", "F9", "Shift_L"};
        EXPECT_TRUE (settlesAt (expected)) << "down: " << ::testing::PrintToString (keysDown());
        EXPECT_NE (record.existsAsFile() || record.isSymbolicLink(), c.removed);
        const auto* log = dynamic_cast<juce::FileLogger*> (juce::Logger::getCurrentLogger());
        ASSERT_NE (log, nullptr);
        EXPECT_TRUE (log->getLogFile().loadFileAsString().contains (c.logged));

        processor.reset();
        for (const auto key : {XK_Shift_L, XK_F9, XK_Control_L})
            otherHolds (key, false);
        ASSERT_TRUE (settlesAt (noKey));
        folder.deleteRecursively();
    }
    kill (liveRun, SIGKILL);
    waitpid (liveRun, nullptr, 0);
}

// Keys still go down, but nothing would let go of them after a crash: the user is told so once, in the
// window, since the log may be lost with the record.
TEST_F (GestureKeysOnX, ARecordThatCannotBeWrittenIsToldOnceAndKeysStillWork)
{
    const auto notAFolder = juce::File::createTempFile ("not-a-folder");
    ASSERT_TRUE (notAFolder.create().wasOk());
    const auto folder = juce::File::createTempFile ("held-keys");
    ASSERT_TRUE (folder.createDirectory());

    const struct
    {
        const char* name;
        juce::File base;
        // The reason the user is given.
        const char* reason;
        bool logged;
    } cases[] = {
        // Its folder cannot be made: a file stands in its place.
        {"its folder cannot be made", notAFolder.getChildFile ("held-keys"), "is a file, not a folder", true},
        // Nothing more can be written, the log neither.
        {"the disk is full", folder.getChildFile ("held-keys"), "larger than the system allows", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray alerts;
        // The record of the run before lets go of the keyboard's one listener as it goes.
        processor.reset();
        makeProcessor (createDesktopKeyboard (c.base,
                                              [&alerts] (const juce::String& title, const juce::String& text)
                                              { alerts.add (title + ": " + text); }));
        const auto* log = dynamic_cast<juce::FileLogger*> (juce::Logger::getCurrentLogger());
        ASSERT_NE (log, nullptr);
        const auto logBefore = log->getLogFile().loadFileAsString();
        {
            std::optional<FileSizeLimit> full;
            if (!c.logged)
                full.emplace (0);
            for (const auto value : {1.0f, 0.0f, 1.0f})
            {
                send (value);
                ASSERT_TRUE (messageLoop::deliverPosted());
            }
        }
        EXPECT_TRUE (settlesAt (heldCommand));

        ASSERT_EQ (alerts.size(), 1) << alerts.joinIntoString ("\n");
        EXPECT_TRUE (alerts[0].contains ("cannot be made safe against a crash")) << alerts[0];
        EXPECT_TRUE (alerts[0].contains (HeldKeysRecord::recordFor (c.base, server->name).getFullPathName()))
            << alerts[0];
        EXPECT_TRUE (alerts[0].contains (c.reason)) << alerts[0];
        const auto text = log->getLogFile().loadFileAsString().substring (logBefore.length());
        EXPECT_EQ (text.contains ("could not be written"), c.logged) << text;
        EXPECT_EQ (text.indexOf ("could not be written"), text.lastIndexOf ("could not be written")) << text;

        processor->getGesturePayloads().releaseHeldKeys();
        ASSERT_TRUE (settlesAt (noKey));
    }
    notAFolder.deleteFile();
    folder.deleteRecursively();
}

// A key the keymap lacks borrows a spare code, which the program gives back as it ends.
TEST_F (GestureKeysOnX, AKeyTheMapLacksLeavesTheMapAsItWasWhenTheProgramEnds)
{
    const auto hasF20 = [this]
    {
        XSync (other, False);
        int first = 0, last = 0, perCode = 0;
        XDisplayKeycodes (other, &first, &last);
        auto* symbols = XGetKeyboardMapping (other, (KeyCode) first, last - first + 1, &perCode);
        const auto end = symbols + (last - first + 1) * perCode;
        const auto found = symbols != nullptr && std::find (symbols, end, XK_F20) != end;
        if (symbols != nullptr)
            XFree (symbols);
        return found;
    };
    if (hasF20())
        GTEST_SKIP() << "this keymap has F20";

    newBank ({"ctrl + F20"});
    send (1.0f);
    EXPECT_TRUE (hasF20());
    send (0.0f);
    ASSERT_TRUE (settlesAt (noKey));

    processor.reset();
    EXPECT_FALSE (hasF20()) << "the spare code was not given back";
}
