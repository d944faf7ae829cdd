#include "app/AboutWindow.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "lookandfeel/KestrovaLookAndFeel.h"
#include "tests/support/TestArtefacts.h"

#include <gtest/gtest.h>

namespace
{
juce::ValueTree makeYuvo (const juce::String& name, const juce::String& firmware, const juce::String& serial)
{
    juce::ValueTree yuvo (IDs::YUVO);
    yuvo.setProperty (IDs::name, name, nullptr);
    if (firmware.isNotEmpty())
        yuvo.setProperty (IDs::firmware_version, firmware, nullptr);
    if (serial.isNotEmpty())
        yuvo.setProperty (IDs::serial_number, serial, nullptr);
    return yuvo;
}

// A state with a slot holding each given controller, an empty slot, and one controller that is only
// available, not in a slot.
juce::ValueTree makeState (bool withDriver, std::initializer_list<juce::ValueTree> slotted)
{
    juce::ValueTree state (IDs::KESTROVA);
    if (withDriver)
        state.setProperty (IDs::virtual_midi_driver_version, "1.3.0.43", nullptr);

    juce::ValueTree devices (IDs::DEVICES);
    for (const auto& yuvo : slotted)
        devices.appendChild (yuvo, nullptr);
    devices.appendChild (juce::ValueTree (IDs::EMPTY_SLOT), nullptr);
    state.appendChild (devices, nullptr);

    juce::ValueTree available (IDs::AVAILABLE_DEVICES);
    available.appendChild (makeYuvo ("Spare", "1.7.2", "999"), nullptr);
    state.appendChild (available, nullptr);
    return state;
}

struct DefaultLookAndFeel
{
    DefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    ~DefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    KestrovaLookAndFeel lookAndFeel;
};
} // namespace

TEST (AboutWindow, SizeAndRowsFollowDriverAndSlottedControllers)
{
    struct Case
    {
        bool withDriver;
        int controllers, height;
    };
    for (const auto& c : {Case{false, 0, 165}, Case{true, 0, 185}, Case{true, 2, 315}, Case{false, 1, 230}})
    {
        auto state = makeState (c.withDriver, {});
        for (auto i = 0; i < c.controllers; ++i)
            state.getChildWithName (IDs::DEVICES)
                .addChild (makeYuvo ("Yuvo " + juce::String (i), "1.7.2", "100" + juce::String (i)), 0,
                           nullptr);

        AboutWindow about (state);
        EXPECT_EQ (about.getWidth(), 300);
        EXPECT_EQ (about.getHeight(), c.height)
            << "driver " << c.withDriver << ", controllers " << c.controllers;
        EXPECT_EQ (about.yuvoDisplays.size(), c.controllers);
        EXPECT_EQ (about.driverRow.caption.getParentComponent() == &about, c.withDriver);
    }
}

TEST (AboutWindow, LaysOutEmblemRowsAndPanelsFromTheTop)
{
    AboutWindow about (makeState (true, {makeYuvo ("Left", "1.7.2", "1234"), makeYuvo ("Right", "", "")}));

    EXPECT_EQ (about.emblemArea, juce::Rectangle<int> (125, 20, 50, 50));
    EXPECT_EQ (about.title.getBounds(), juce::Rectangle<int> (0, 70, 300, 30));
    EXPECT_EQ (about.versionRow.caption.getBounds(), juce::Rectangle<int> (0, 120, 150, 20));
    EXPECT_EQ (about.driverRow.value.getBounds(), juce::Rectangle<int> (150, 160, 150, 20));
    EXPECT_EQ (about.driverRow.value.getText(), "1.3.0.43");
    EXPECT_EQ (about.yuvoDisplays[0]->getBounds(), juce::Rectangle<int> (0, 185, 300, 60));
    EXPECT_EQ (about.yuvoDisplays[1]->getBounds(), juce::Rectangle<int> (0, 250, 300, 60));

    EXPECT_EQ (about.yuvoDisplays[0]->firmwareRow.value.getText(), "1.7.2");
    EXPECT_EQ (about.yuvoDisplays[0]->serialRow.value.getBounds(), juce::Rectangle<int> (150, 40, 150, 20));
    // A controller that has not told its versions shows empty values.
    EXPECT_EQ (about.yuvoDisplays[1]->firmwareRow.value.getText(), "");
    EXPECT_EQ (about.yuvoDisplays[1]->serialRow.value.getText(), "");
}

TEST (AboutWindow, ControllerNamesAreBoldUnderTheProgramsLook)
{
    DefaultLookAndFeel look;
    AboutWindow about (makeState (false, {makeYuvo ("Ring", "1.7.2", "42")}));

    const auto& name = about.yuvoDisplays[0]->nameRow.caption;
    EXPECT_EQ (name.getText(), "Ring");
    EXPECT_EQ (name.getFont().getTypefacePtr(), KestrovaLookAndFeel::getBoldTypeface());
    EXPECT_NE (about.emblem, nullptr);

    const auto file =
        writeTestArtefact ("about-window.png", about.createComponentSnapshot (about.getLocalBounds()));
    EXPECT_TRUE (file.existsAsFile());
}
