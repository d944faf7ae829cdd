#include "instruments/plugins/SynthyuvoEditor.h"
#include "core/IdentifiersInstruments.h"
#include "lookandfeel/Palette.h"
#include "tests/instruments/plugins/InstrumentTestSupport.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/TestArtefacts.h"

#include <gtest/gtest.h>

#include <thread>

using namespace instrument_test;

namespace
{
// Counts what the host would hear of parameter changes: a refresh must write nothing back.
struct HostNotifications : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++count; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    int count = 0;
};

class SynthyuvoEditorTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (synth.getActiveEditor() != nullptr)
            closeEditor();
    }

    SynthyuvoEditor& openEditor()
    {
        editor.reset (dynamic_cast<SynthyuvoEditor*> (synth.createEditorIfNeeded()));
        return *editor;
    }

    void closeEditor()
    {
        synth.editorBeingDeleted (editor.get());
        editor.reset();
    }

    SynthyuvoEditor::SliderControl& control (const juce::Identifier& id)
    {
        return editor->getSliderControl (id);
    }

    // Moves a slider as a drag does: the attachment writes the parameter.
    void drag (const juce::Identifier& id, double value)
    {
        auto& slider = control (id).slider;
        slider.setValue (value, juce::sendNotificationSync);
    }

    void choose (juce::ComboBox& box, int itemIndex)
    {
        box.setSelectedItemIndex (itemIndex, juce::sendNotificationSync);
    }

    juce::Colour centreColourOf (juce::Component& component)
    {
        const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
        return image.getPixelAt (image.getWidth() / 2, 2);
    }

    SynthyuvoProcessor synth{SynthyuvoProcessor::getPluginDescription()};
    std::unique_ptr<SynthyuvoEditor> editor;
};
} // namespace

TEST_F (SynthyuvoEditorTest, OpensAtHalfTheBackgroundWithTheLayoutTable)
{
    auto& e = openEditor();
    ASSERT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 920, 485));
    EXPECT_FALSE (e.isResizable());

    struct Case
    {
        const juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    const std::vector<Case> cases{
        {&e.getHeader (4), {30, 10, 59, 35}},
        {e.getStatusControl().button.get(), {31, 61, 57, 18}},
        {&e.getStatusControl().caption, {24, 89, 71, 7}},
        {&e.getModeControl().box, {31, 136, 57, 18}},
        {&e.getModeControl().caption, {24, 164, 71, 12}},
        {&e.getRangeControl().box, {31, 211, 57, 18}},
        {&e.getRangeControl().caption, {24, 239, 71, 12}},
        {&control (IDs::arp_rate).slider, {20, 297, 79, 158}},
        {&control (IDs::arp_rate).caption, {20, 455, 79, 12}},
        {&e.getHeader (0), {178, 10, 272, 15}},
        {&control (IDs::engine).slider, {238, 35, 152, 20}},
        {&control (IDs::harmonics).slider, {168, 55, 73, 159}},
        {&control (IDs::pitch_bend).slider, {387, 55, 73, 159}},
        {&control (IDs::pitch_bend).caption, {387, 214, 73, 12}},
        {&e.getHeader (1), {589, 10, 251, 35}},
        {&control (IDs::cutoff).slider, {579, 55, 90, 159}},
        {&control (IDs::drive).slider, {759, 55, 90, 159}},
        {&control (IDs::drive).caption, {759, 214, 90, 12}},
        {&e.getHeader (2), {178, 252, 272, 35}},
        {&control (IDs::attack).slider, {168, 297, 73, 158}},
        {&control (IDs::release).slider, {387, 297, 73, 158}},
        {&control (IDs::release).caption, {387, 455, 73, 12}},
        {&e.getHeader (3), {544, 252, 341, 35}},
        {&control (IDs::reverb).slider, {534, 297, 60, 158}},
        {&control (IDs::modSpeed).slider, {834, 297, 60, 158}},
        {&control (IDs::modSpeed).caption, {834, 455, 60, 12}},
        {e.getFreezeControl().button.get(), {529, 272, 371, 30}},
        {&e.getFreezeControl().caption, {529, 302, 371, 10}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.bounds.toString();
    EXPECT_TRUE (control (IDs::engine).caption.getBounds().isEmpty());
}

TEST_F (SynthyuvoEditorTest, ShowsHeadersAndCaptionsInUpperCase)
{
    auto& e = openEditor();
    juce::StringArray headers;
    for (int i = 0; i < 5; ++i)
        headers.add (e.getHeader (i).getText());
    EXPECT_EQ (headers, juce::StringArray ({"MACRO OSCILLATOR", "FILTER", "ENVELOPE", "REVERB", "ARP"}));

    const std::vector<std::pair<juce::Identifier, juce::String>> captions{{IDs::harmonics, "HARMONICS"},
                                                                          {IDs::timbre, "TIMBRE"},
                                                                          {IDs::morph, "MORPH"},
                                                                          {IDs::pitch_bend, "DETUNE"},
                                                                          {IDs::cutoff, "CUTOFF"},
                                                                          {IDs::resonance, "RESONANCE"},
                                                                          {IDs::drive, "DRIVE"},
                                                                          {IDs::attack, "ATTACK"},
                                                                          {IDs::decay, "DECAY"},
                                                                          {IDs::sustain, "SUSTAIN"},
                                                                          {IDs::release, "RELEASE"},
                                                                          {IDs::reverb, "SEND"},
                                                                          {IDs::size, "SIZE"},
                                                                          {IDs::reverb_decay, "DECAY"},
                                                                          {IDs::diffusion, "DIFFUSION"},
                                                                          {IDs::modDepth, "DEPTH"},
                                                                          {IDs::modSpeed, "SPEED"},
                                                                          {IDs::arp_rate, "RATE"},
                                                                          {IDs::engine, ""}};
    for (const auto& [id, text] : captions)
        EXPECT_EQ (control (id).caption.getText(), text) << id.toString();
    EXPECT_EQ (e.getFreezeControl().caption.getText(), "FREEZE");
    EXPECT_EQ (e.getStatusControl().caption.getText(), "STATUS");
    EXPECT_EQ (e.getModeControl().caption.getText(), "MODE");
    EXPECT_EQ (e.getRangeControl().caption.getText(), "RANGE");
    EXPECT_EQ (e.getModeControl().box.getItemText (3), "AS PLAYED");
    EXPECT_EQ (e.getRangeControl().box.getItemId (2), 3);
}

TEST_F (SynthyuvoEditorTest, SlidersWriteTheirOwnParameters)
{
    openEditor();
    const std::vector<std::pair<juce::Identifier, double>> cases{
        {IDs::pitch_bend, 0.25}, {IDs::decay, 0.8}, {IDs::reverb_decay, 0.3}, {IDs::modDepth, 0.6}};
    for (const auto& [id, value] : cases)
    {
        drag (id, value);
        EXPECT_NEAR (valueOf (synth.parameters, id.toString()), value, 0.01) << id.toString();
    }
    // The two Decays are two parameters.
    EXPECT_NEAR (valueOf (synth.parameters, "decay"), 0.8, 0.01);
    EXPECT_NEAR (valueOf (synth.parameters, "reverb_decay"), 0.3, 0.01);
}

TEST_F (SynthyuvoEditorTest, EngineSelectorWritesOnlyWholeEnginesAndShowsTheOneThatPlays)
{
    openEditor();
    auto& selector = control (IDs::engine).slider;
    EXPECT_EQ (selector.getMinimum(), 0.0);
    EXPECT_EQ (selector.getMaximum(), 5.0);

    for (const auto attempt : {0.4, 1.6, 2.5, 4.99, 5.0, 7.0, -1.0})
    {
        drag (IDs::engine, attempt);
        const auto written = valueOf (synth.parameters, "engine");
        EXPECT_EQ (written, std::floor (written)) << attempt;
        EXPECT_GE (written, 0.0f);
        EXPECT_LE (written, 5.0f);
    }

    setPlain (synth.parameters, "engine", 2.5f);
    ASSERT_TRUE (messageLoop::runUntil ([&] { return selector.getValue() > 0.0; }));
    EXPECT_EQ (selector.getValue(), 2.0);
}

TEST_F (SynthyuvoEditorTest, EngineNumbersAreDrawnWholeInsideTheSelector)
{
    openEditor();
    auto& selector = control (IDs::engine).slider;

    // Painted with a margin above it: whatever lands there would be cut off on screen.
    const int margin = 20;
    juce::Image image (juce::Image::ARGB, selector.getWidth(), selector.getHeight() + margin, true);
    {
        juce::Graphics g (image);
        g.setOrigin ({0, margin});
        selector.paintEntireComponent (g, true);
    }

    const auto line = margin + selector.getHeight() / 2;
    int drawnAboveTheLine = 0;
    for (int y = 0; y < line - 1; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const bool drawn = image.getPixelAt (x, y).getAlpha() != 0;
            if (y < margin)
            {
                ASSERT_FALSE (drawn) << x << ", " << y - margin;
            }
            drawnAboveTheLine += drawn ? 1 : 0;
        }
    EXPECT_GT (drawnAboveTheLine, 0);
}

TEST_F (SynthyuvoEditorTest, ChoicesWriteTheItemIndexEvenWhenTheTreeHoldsItAlready)
{
    auto& e = openEditor();
    choose (e.getModeControl().box, 3);
    EXPECT_EQ (valueOf (synth.parameters, "arp_mode"), 3.0f);
    choose (e.getRangeControl().box, 0);
    EXPECT_EQ (valueOf (synth.parameters, "arp_range"), 0.0f);

    // A gesture moved the mode without the tree hearing of it; choosing what the tree holds must
    // still reach the parameter.
    const auto treeMode = [this]
    { return (float) synth.parameters.getParameterAsValue ("arp_mode").getValue(); };
    ASSERT_TRUE (messageLoop::runUntil ([&] { return treeMode() == 3.0f; }));
    setPlain (synth.parameters, "arp_mode", 1.0f);
    ASSERT_TRUE (messageLoop::runUntil ([&] { return e.getModeControl().box.getText() == "DOWN"; }));
    ASSERT_EQ (treeMode(), 3.0f);
    choose (e.getModeControl().box, 3);
    EXPECT_EQ (valueOf (synth.parameters, "arp_mode"), 3.0f);
}

TEST_F (SynthyuvoEditorTest, OpensWithTheWholePartOfTheArpChoices)
{
    struct Case
    {
        float mode, range;
        juce::String modeText, rangeText;
    };
    for (const auto& c :
         {Case{2.99f, 1.5f, "UP/DOWN", "2 OCTAVES"}, Case{3.0f, 0.0f, "AS PLAYED", "1 OCTAVE"}})
    {
        setNotifying (synth.parameters, "arp_mode", c.mode);
        setNotifying (synth.parameters, "arp_range", c.range);
        auto& e = openEditor();
        EXPECT_EQ (e.getModeControl().box.getText(), c.modeText);
        EXPECT_EQ (e.getRangeControl().box.getText(), c.rangeText);
        closeEditor();
    }
}

TEST_F (SynthyuvoEditorTest, StatusReadsAndDrawsTheArpeggiatorState)
{
    auto& e = openEditor();
    auto& status = *e.getStatusControl().button;
    EXPECT_EQ (status.getButtonText(), "OFF");
    EXPECT_EQ (centreColourOf (status), Palette::secondaryText);

    // A click as the user makes it, without the pressed look triggerClick leaves behind.
    status.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (valueOf (synth.parameters, "arp_state"), 1.0f);
    EXPECT_EQ (status.getButtonText(), "ON");
    EXPECT_EQ (centreColourOf (status), Palette::accent);

    // A controller's click on "Arp - On/Off" sets the parameter plainly; the panel must follow.
    setPlain (synth.parameters, "arp_state", 0.0f);
    setPlain (synth.parameters, "arp_mode", 2.0f);
    ASSERT_TRUE (messageLoop::runUntil ([&] { return !status.getToggleState(); }));
    EXPECT_EQ (status.getButtonText(), "OFF");
    EXPECT_EQ (e.getModeControl().box.getText(), "UP/DOWN");
}

TEST_F (SynthyuvoEditorTest, OpensWithTheStatusOfAPlainlySetArpeggiator)
{
    setPlain (synth.parameters, "arp_state", 1.0f);
    auto& e = openEditor();
    EXPECT_EQ (e.getStatusControl().button->getButtonText(), "ON");
    EXPECT_TRUE (e.getStatusControl().button->getToggleState());
}

TEST_F (SynthyuvoEditorTest, FreezeShowsItsOnImageWhenClicked)
{
    auto& e = openEditor();
    auto& freeze = *e.getFreezeControl().button;
    const auto before = freeze.createComponentSnapshot (freeze.getLocalBounds());
    freeze.triggerClick();
    messageLoop::runUntil ([&] { return freeze.getToggleState(); });
    EXPECT_EQ (valueOf (synth.parameters, "freeze"), 1.0f);

    const auto after = freeze.createComponentSnapshot (freeze.getLocalBounds());
    int changed = 0;
    for (int y = 0; y < after.getHeight(); ++y)
        for (int x = 0; x < after.getWidth(); ++x)
            changed += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 20);
}

TEST_F (SynthyuvoEditorTest, AChangeFromAnotherThreadMovesTheSliderAfterTheRefreshAndWritesNothingBack)
{
    openEditor();
    HostNotifications notifications;
    synth.addListener (&notifications);

    std::thread gestures ([this] { setPlain (synth.parameters, "cutoff", 0.9f); });
    gestures.join();
    auto& cutoff = control (IDs::cutoff).slider;
    ASSERT_TRUE (messageLoop::runUntil ([&] { return std::abs (cutoff.getValue() - 0.9) < 1.0e-4; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (notifications.count, 0);
    EXPECT_NEAR (valueOf (synth.parameters, "cutoff"), 0.9f, 1.0e-6);
    synth.removeListener (&notifications);

    writeTestArtefact ("synthyuvo_editor.png", editor->createComponentSnapshot (editor->getLocalBounds()));
}
