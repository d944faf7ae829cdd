#pragma once

#include "lookandfeel/KestrovaLookAndFeel.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Views are drawn with the shared look-and-feel as the default, as the processor sets it.
class ViewTest : public testing::Test
{
protected:
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }

    void TearDown() override
    {
        pump();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Lets posted clicks, async updates and menus run, and what they post in turn.
    static void pump() { EXPECT_TRUE (messageLoop::deliverPosted (3)); }

    KestrovaLookAndFeel lookAndFeel;
};

// The first text button below the component (at any depth) that shows this text.
inline juce::TextButton* findTextButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = findTextButton (*child, text))
            return found;
    }
    return nullptr;
}

// A click on the component as the framework would deliver it.
inline juce::MouseEvent makeClick (juce::Component& component, juce::ModifierKeys modifiers = {})
{
    return mouseEventAt (component, {5.0f, 5.0f}, modifiers);
}

// A file of the views' test fixtures.
inline juce::File viewFixture (const char* name)
{
    return juce::File (test_paths::fixtures).getChildFile ("views").getChildFile (name);
}
