#include "ui/KestrovaEditor.h"
#include "core/IdentifiersModel.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/ui/ViewTestSupport.h"
#include "ui/views/MainView.h"

namespace
{
class KestrovaEditorTest : public ViewTest
{
protected:
    static ProcessorServices servicesWithEditor()
    {
        auto services = createTestServices();
        services.createEditor = [] (juce::AudioProcessor& owner, EditorLink& link)
        { return new KestrovaEditor (owner, link); };
        return services;
    }

    void SetUp() override
    {
        ViewTest::SetUp();
        processor.getModel().getState().setProperty (IDs::analytics_enabled, false, nullptr);
        processor.getModel().getState().setProperty (IDs::virtual_midi_driver_version, "1.0", nullptr);
    }

    KestrovaAudioProcessor processor{servicesWithEditor()};
};
} // namespace

TEST_F (KestrovaEditorTest, ResetViewReplacesTheMainView)
{
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
    auto* editor = dynamic_cast<KestrovaEditor*> (created.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 830, 670));
    const auto* first = &editor->getMainView();
    EXPECT_EQ (first->getBounds(), editor->getLocalBounds());

    processor.handleMessage (KestrovaAudioProcessor::ResetView());
    auto& second = editor->getMainView();
    EXPECT_NE (&second, first);
    EXPECT_EQ (second.getParentComponent(), editor);
    EXPECT_EQ (editor->getNumChildComponents(), 1);
    EXPECT_EQ (second.getBounds(), editor->getLocalBounds());
}

TEST_F (KestrovaEditorTest, TheGridIsFedTheHostedPluginsParameterNames)
{
    processor.getPluginHost().getKnownPlugins().addType (TestPluginFormat::describe ("Synth"));
    auto bank = replaceBank (processor, {makeTestPreset ("p", "Synth"), makeTestPreset ("q", {})});
    bank.setProperty (IDs::selected_id, "p", nullptr);
    EXPECT_FALSE (processor.getPluginParameterNames().has_value());

    prepareAndMakePlugins (processor, 44100.0, 512);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return processor.getPluginParameterNames().has_value(); }));
    const auto names = *processor.getPluginParameterNames();
    EXPECT_EQ (names.size(), 8);
    EXPECT_EQ (names[0], "Level");
    EXPECT_EQ (names[7], "Resonance");

    bank.setProperty (IDs::selected_id, "q", nullptr);
    EXPECT_FALSE (processor.getPluginParameterNames().has_value());
    processor.releaseResources();
}

// At start the restored bank makes the processor ask for a fresh view before the warnings are due:
// each warning still shows, one at a time and once, with what the processor had to tell.
TEST_F (KestrovaEditorTest, StartUpWarningsShowOnceAlsoWhenTheViewIsRebuiltAtStart)
{
    processor.getModel().getState().setProperty (IDs::bluetooth_status, 1, nullptr);
    processor.getModel().getState().removeProperty (IDs::virtual_midi_driver_version, nullptr);
    processor.getProgramServices().addStartUpNotice ({"Unreadable File Set Aside", "Kept in /kept"});

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    processor.handleMessage (KestrovaAudioProcessor::ResetView());

    auto& modal = *juce::ModalComponentManager::getInstance();
    const auto openAlert = [&modal]
    { return dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (0)); };
    for (const auto* title : {"Bluetooth Not Enabled", "MIDI Driver Error", "Unreadable File Set Aside"})
    {
        SCOPED_TRACE (title);
        ASSERT_TRUE (messageLoop::runUntil ([&] { return openAlert() != nullptr; }));
        pump();
        EXPECT_EQ (modal.getNumModalComponents(), 1);
        auto* alert = openAlert();
        EXPECT_EQ (alert->getName(), title);
        alert->exitModalState (0);
        ASSERT_TRUE (messageLoop::runUntil ([&] { return openAlert() != alert; }));
    }

    // Another second: nothing more.
    auto done = std::make_shared<bool> (false);
    juce::Timer::callAfterDelay (1000, [done] { *done = true; });
    ASSERT_TRUE (messageLoop::runUntil ([done] { return *done; }));
    pump();
    EXPECT_EQ (modal.getNumModalComponents(), 0);
    EXPECT_TRUE (processor.getProgramServices().getStartUpNotices().empty());
}
