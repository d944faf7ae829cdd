#pragma once

#include "core/BezierPoints.h"
#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/SharedTables.h"
#include "tests/support/TestArtefacts.h"
#include "tests/ui/ViewTestSupport.h"
#include "ui/mappings/MappingRules.h"
#include "ui/mappings/ViewBase.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <unistd.h>

// The three homes of a mapping: a preset of the application's bank (its PLUGIN first, MIDI channel
// index 3), a controller's standalone bank, and the controller's Yuvofront node.
class MappingsTest : public ViewTest
{
protected:
    MappingsTest()
    {
        root.appendChild (devices, nullptr);
        devices.appendChild (yuvo, nullptr);
        devices.appendChild (juce::ValueTree (IDs::EMPTY_SLOT), nullptr);

        juce::ValueTree standaloneBank (IDs::PRESET_BANK);
        standaloneBank.appendChild (standalonePreset, nullptr);
        yuvo.appendChild (standaloneBank, nullptr);
        yuvo.appendChild (yuvofront, nullptr);

        juce::ValueTree bank (IDs::PRESET_BANK);
        preset.setProperty (IDs::midi_channel, 3, nullptr);
        preset.appendChild (juce::ValueTree (IDs::PLUGIN), nullptr);
        bank.appendChild (preset, nullptr);
        root.appendChild (bank, nullptr);
    }

    static juce::ValueTree addMapping (juce::ValueTree parent, int kind,
                                       const juce::NamedValueSet& properties = {})
    {
        auto mapping = createDefaultMapping (kind);
        for (const auto& property : properties)
            mapping.setProperty (property.name, property.value, nullptr);
        parent.appendChild (mapping, nullptr);
        return mapping;
    }

    static juce::StringArray parameterNames (int count)
    {
        juce::StringArray names;
        for (int i = 0; i < count; ++i)
            names.add ("Parameter " + juce::String (i));
        return names;
    }

    juce::ValueTree root{IDs::KESTROVA};
    juce::ValueTree devices{IDs::DEVICES};
    juce::ValueTree yuvo{IDs::YUVO};
    juce::ValueTree standalonePreset{IDs::PRESET};
    juce::ValueTree yuvofront{IDs::YUVOFRONT};
    juce::ValueTree preset{IDs::PRESET};
    juce::UndoManager undoManager;
};

// An editor as the derived ones are built: it listens to its mapping, lays the frame out with the
// shared figures and a button row, and opens the frame's controls to the tests.
class FrameUnderTest : public ViewBase
{
public:
    FrameUnderTest (juce::ValueTree mappingToEdit, juce::UndoManager& undo,
                    const std::optional<juce::StringArray>& names = {})
        : ViewBase (std::move (mappingToEdit), undo, names)
    {
        mapping.addListener (this);
        addAndMakeVisible (curveViewButton);
        addAndMakeVisible (keyCommand);
        setSize (260, 260);
    }

    ~FrameUnderTest() override { mapping.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        handleCommonPropertyChange (tree, property);
    }

    void resized() override
    {
        auto area = layoutSharedControls();
        layoutButtonRow (area, {&keyCommand, &directionButton, &curveViewButton, &midiSelection,
                                &yuvofrontOutput, &muteButton, &soloButton});
        updateDirectionRotation (directionButton);
    }

    using ViewBase::curveViewButton;
    using ViewBase::deleteButton;
    using ViewBase::directionButton;
    using ViewBase::keyCommand;
    using ViewBase::kindSelector;
    using ViewBase::midiSelection;
    using ViewBase::muteButton;
    using ViewBase::nameLabel;
    using ViewBase::parameterBox;
    using ViewBase::soloButton;
    using ViewBase::yuvoButton;
    using ViewBase::yuvofrontOutput;
};

// Pixels of the snapshot close to the colour: icons are drawn antialiased.
// A curve's points property as the curve writes it.
inline juce::String pointsText (std::initializer_list<float> values)
{
    BezierPoints points;
    std::copy (values.begin(), values.end(), points.values.begin());
    return curvePointsToString (points);
}

inline int countPixelsNear (const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (std::abs (pixel.getRed() - colour.getRed()) < 8 &&
                std::abs (pixel.getGreen() - colour.getGreen()) < 8 &&
                std::abs (pixel.getBlue() - colour.getBlue()) < 8 && pixel.getAlpha() > 200)
                ++count;
        }
    return count;
}

inline juce::Image drawIcon (const juce::Drawable* icon)
{
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    if (icon != nullptr)
    {
        juce::Graphics g (image);
        icon->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
    return image;
}

// The colour an icon is drawn in: accent or text, whichever covers more.
inline juce::Colour dominantColour (const juce::Drawable* icon)
{
    const auto image = drawIcon (icon);
    return countPixelsNear (image, Palette::accent) > countPixelsNear (image, Palette::text) ? Palette::accent
                                                                                             : Palette::text;
}

inline bool showsIcon (const juce::Drawable* icon)
{
    const auto image = drawIcon (icon);
    return countPixelsNear (image, Palette::accent) + countPixelsNear (image, Palette::text) > 0;
}

// The popup menu's window on screen, if one is open.
inline juce::Component* openMenu()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i); window->getName() == "menu")
            return window;
    return nullptr;
}

// A menu closes itself while no window of the program has the focus, so the window it opens from is
// activated on the server first (activateOnServer).
inline juce::Component* waitForMenu()
{
    messageLoop::runUntil ([] { return openMenu() != nullptr; });
    return openMenu();
}

// Chooses the first enabled item of the open menu from the keyboard; the result arrives later.
inline void chooseFirstMenuItem()
{
    if (auto* menu = openMenu())
    {
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }
}

// What the process writes to stderr meanwhile; the framework reports failed assertions there.
class StderrCapture
{
public:
    StderrCapture()
        : file (std::tmpfile())
    {
        std::cerr.flush();
        std::fflush (stderr);
        saved = ::dup (STDERR_FILENO);
        if (file != nullptr)
            ::dup2 (::fileno (file), STDERR_FILENO);
    }

    ~StderrCapture() { finish(); }

    juce::String finish()
    {
        if (file == nullptr)
            return text;

        std::cerr.flush();
        std::fflush (stderr);
        ::dup2 (saved, STDERR_FILENO);
        ::close (saved);

        std::rewind (file);
        char buffer[512];
        for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), file)) > 0;)
            text += juce::String::fromUTF8 (buffer, (int) n);
        std::fclose (std::exchange (file, nullptr));
        return text;
    }

private:
    std::FILE* file = nullptr;
    int saved = -1;
    juce::String text;
};

// A mouse event at a position in the component, with the press where the drag started.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 std::optional<juce::Point<float>> pressedAt = {}, int clicks = 1)
{
    return mouseEventAt (component, position, {}, pressedAt, clicks);
}

// A vertical drag by dy pixels from the component's centre: press, one drag step, release.
inline void dragVertically (juce::Component& component, float dy)
{
    const auto start = component.getLocalBounds().getCentre().toFloat();
    component.mouseDown (mouseAt (component, start));
    component.mouseDrag (mouseAt (component, start.translated (0.0f, dy), start));
    component.mouseUp (mouseAt (component, start.translated (0.0f, dy), start));
}
