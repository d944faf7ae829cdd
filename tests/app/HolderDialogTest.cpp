#include "app/StandalonePluginHolder.h"
#include "core/IdentifiersModel.h"
#include "lookandfeel/KestrovaLookAndFeel.h"
#include "processor/KestrovaAudioProcessor.h"
#include "tests/app/OwnJackServer.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/ServerWindows.h"

#include <gtest/gtest.h>

namespace
{
class CapturingDestination : public juce::AnalyticsDestination
{
public:
    explicit CapturingDestination (juce::StringArray& sink)
        : pages (sink)
    {
    }
    void logEvent (const AnalyticsEvent& event) override { pages.add (event.parameters["page"]); }

private:
    juce::StringArray& pages;
};

int countDialogs()
{
    int count = 0;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (juce::TopLevelWindow::getTopLevelWindow (i)->getName() == "Audio/MIDI Settings")
            ++count;
    return count;
}
} // namespace

TEST (HolderDialog, OpensOnceAndLogsItsPageOnlyWithConsent)
{
    juce::StringArray pages;
    juce::Analytics::getInstance()->addDestination (new CapturingDestination (pages));

    juce::TemporaryFile settingsFile (".settings");
    juce::PropertiesFile settings (settingsFile.getFile(), {});
    StandalonePluginHolder holder (&settings, false);
    auto& processor = *dynamic_cast<KestrovaAudioProcessor*> (holder.processor.get());

    holder.showAudioSettingsDialog();
    holder.showAudioSettingsDialog();
    EXPECT_TRUE (holder.isAudioSettingsDialogOpen());
    EXPECT_EQ (countDialogs(), 1);
    EXPECT_TRUE (pages.isEmpty());

    // The dialog's switches write through to the holder and the model.
    auto* viewport = dynamic_cast<juce::Viewport*> (holder.settingsDialog->getContentComponent());
    ASSERT_NE (viewport, nullptr);
    auto* content = dynamic_cast<StandalonePluginHolder::SettingsComponent*> (viewport->getViewedComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_TRUE (content->getMuteButton().getToggleState()) << "input starts muted";
    content->getMuteButton().setToggleState (false, juce::sendNotificationSync);
    content->getAnalyticsButton().setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE ((bool) holder.shouldMuteInput.getValue());
    EXPECT_TRUE ((bool) processor.getModel().getState()[IDs::analytics_enabled]);

    holder.closeAudioSettingsDialog();
    messageLoop::runUntil ([&] { return !holder.isAudioSettingsDialogOpen(); });
    EXPECT_FALSE (holder.isAudioSettingsDialogOpen());

    holder.showAudioSettingsDialog();
    EXPECT_EQ (pages, juce::StringArray ("audio_midi_settings"));
    holder.closeAudioSettingsDialog();

    juce::Analytics::getInstance()->getDestinations().clear();
}

TEST (HolderDialog, JackWithoutAServerSaysWhyItListsNoDevice)
{
    juce::TemporaryFile settingsFile (".settings");
    juce::PropertiesFile settings (settingsFile.getFile(), {});
    StandalonePluginHolder holder (&settings, false);
    holder.showAudioSettingsDialog();
    auto* viewport = dynamic_cast<juce::Viewport*> (holder.settingsDialog->getContentComponent());
    ASSERT_NE (viewport, nullptr);
    auto* content = dynamic_cast<StandalonePluginHolder::SettingsComponent*> (viewport->getViewedComponent());
    ASSERT_NE (content, nullptr);
    const auto& notice = content->getDeviceTypeNotice();
    EXPECT_FALSE (notice.isVisible());

    holder.deviceManager.setCurrentAudioDeviceType ("JACK", true);
    if (!holder.deviceManager.getCurrentDeviceTypeObject()->getDeviceNames().isEmpty())
        GTEST_SKIP() << "a JACK server runs on this machine";
    messageLoop::deliverPosted();
    EXPECT_FALSE (juce::File ("/proc/self/maps").loadFileAsString().contains ("libjack"))
        << "the JACK library is never loaded to learn that no server runs";
    EXPECT_TRUE (notice.isVisible());
    EXPECT_EQ (notice.getText(), "No JACK server is running: start one, or choose ALSA.");
    EXPECT_FALSE (notice.getBounds().isEmpty());
    EXPECT_LE (notice.getBottom(), content->getAnalyticsButton().getY());

    holder.deviceManager.setCurrentAudioDeviceType ("ALSA", true);
    messageLoop::deliverPosted();
    EXPECT_FALSE (notice.isVisible());
    holder.closeAudioSettingsDialog();
    messageLoop::runUntil ([&] { return !holder.isAudioSettingsDialogOpen(); });
}

// A JACK server started after the program is offered when the settings open.
TEST (HolderDialog, AJackServerStartedLaterIsOfferedWhenTheSettingsOpen)
{
    if (const auto missing = own_jack::whyMissing (JackKind::jack2); !missing.empty())
        GTEST_SKIP() << missing;
    const ChildEnvironment noServerYet (
        {{"JACK_DEFAULT_SERVER", "kestrova-test-" + std::to_string (::getpid())}});
    juce::TemporaryFile settingsFile (".settings");
    juce::PropertiesFile settings (settingsFile.getFile(), {});
    StandalonePluginHolder holder (&settings, false);
    auto* jack = holder.deviceManager.getAvailableDeviceTypes()[1];
    ASSERT_EQ (jack->getTypeName(), "JACK");
    ASSERT_TRUE (jack->getDeviceNames().isEmpty());

    const OwnJackServer server (JackKind::jack2);
    ASSERT_TRUE (server.answers());
    holder.showAudioSettingsDialog();
    EXPECT_TRUE (jack->getDeviceNames().contains ("system"));
    holder.closeAudioSettingsDialog();
    messageLoop::runUntil ([&] { return !holder.isAudioSettingsDialogOpen(); });
}

// Tab goes round the settings' controls from the dialog's start, each once, top to bottom and left to
// right, each marked; after a click hides the mark, the next Tab shows it again.
TEST (HolderDialog, TabReachesTheSettingsFromTheStartAndMarksEachControl)
{
    juce::TemporaryFile settingsFile (".settings");
    juce::PropertiesFile settings (settingsFile.getFile(), {});
    StandalonePluginHolder holder (&settings, false);

    holder.showAudioSettingsDialog();
    ASSERT_TRUE (activateOnServer (*holder.settingsDialog));
    messageLoop::deliverPosted();
    auto* peer = holder.settingsDialog->getPeer();
    ASSERT_NE (peer, nullptr);
    auto* viewport = dynamic_cast<juce::Viewport*> (holder.settingsDialog->getContentComponent());
    ASSERT_NE (viewport, nullptr);
    auto* content = viewport->getViewedComponent();

    const auto tab = [peer]
    {
        EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey)));
        return juce::Component::getCurrentlyFocusedComponent();
    };

    std::vector<juce::Component*> reached;
    constexpr auto moreThanTheSettingsHold = 40;
    for (auto i = 0; i < moreThanTheSettingsHold; ++i)
    {
        SCOPED_TRACE (i);
        auto* focused = tab();
        ASSERT_NE (focused, nullptr);
        if (!reached.empty() && focused == reached.front())
            break;

        EXPECT_TRUE (content->isParentOf (focused));
        EXPECT_TRUE (focused->hasFocusOutline());
        EXPECT_TRUE (KestrovaLookAndFeel::areFocusMarksShown (*focused));
        EXPECT_EQ (std::find (reached.begin(), reached.end(), focused), reached.end()) << "a new control";
        if (!reached.empty())
        {
            const auto before = reached.back()->getScreenBounds();
            const auto now = focused->getScreenBounds();
            EXPECT_TRUE (now.getY() > before.getY() ||
                         (now.getY() == before.getY() && now.getX() > before.getX()))
                << before.toString() << " then " << now.toString();
        }
        reached.push_back (focused);
    }
    EXPECT_GE (reached.size(), 4u);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), reached.front()) << "Tab comes round";

    // A click on a control hides the mark; the next Tab from there shows it again.
    auto& clicked = *reached.front();
    const auto centre = peer->globalToLocal (clicked.getScreenBounds().getCentre().toFloat());
    const auto now = juce::Time::getCurrentTime().toMilliseconds();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre,
                            juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, now);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, now + 10);
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &clicked);
    EXPECT_FALSE (KestrovaLookAndFeel::areFocusMarksShown (clicked));
    auto* next = tab();
    ASSERT_NE (next, nullptr);
    EXPECT_EQ (next, reached[1]);
    EXPECT_TRUE (KestrovaLookAndFeel::areFocusMarksShown (*next));

    holder.closeAudioSettingsDialog();
    messageLoop::runUntil ([&] { return !holder.isAudioSettingsDialogOpen(); });
}
