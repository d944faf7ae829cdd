#pragma once

#include "lookandfeel/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The dark, flat look of every window and view. The views' own look-and-feels derive from it and
// reuse its palette, its bold font and the two drawing helpers below.
class KestrovaLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KestrovaLookAndFeel();
    ~KestrovaLookAndFeel() override;

    // Made once per process from the embedded fonts and shared by every look-and-feel; both draw U+FFFD.
    static juce::Typeface::Ptr getBoldTypeface();
    static juce::Typeface::Ptr getRegularTypeface();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;

    bool isProgressBarOpaque (juce::ProgressBar&) override;

    // The framework's message boxes and questions, made as the program's own alerts: Return answers the
    // first button, Escape the last (the one button of a message box both), and each button of a question
    // its first letter too. The results are the framework's: 1 for the first, 0 for the last, 2 for a
    // middle one.
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    // An alert with a sign draws it whole, in the column its layout keeps left of the text.
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    // A file list's row: the size and date columns in the window's text colours, as legible as the
    // names beside them.
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File&,
                             const juce::String& filename, juce::Image* icon,
                             const juce::String& fileSizeDescription, const juce::String& fileTimeDescription,
                             bool isDirectory, bool isItemSelected, int itemIndex,
                             juce::DirectoryContentsDisplayComponent&) override;

    // The mark around the control that has the keyboard focus: a frame in the accent colour, drawn
    // while marks are shown for the area the control lies in.
    std::unique_ptr<juce::FocusOutline> createFocusOutlineForComponent (juce::Component&) override;
    // Marks show while the user moves through an area's controls with the keyboard; a mouse press
    // hides them again.
    static void showFocusMarks (juce::Component& area, bool shown);
    static bool areFocusMarksShown (const juce::Component& component);
    // Makes the button its dialog's default, the one that has the focus when the dialog opens and that
    // Return presses: first in the dialog's focus order, and given the focus the dialog window would
    // otherwise keep for itself. Every control of the dialog shows the mark while it has the focus. Called
    // once the dialog shows.
    static void focusDefaultButton (juce::Component& dialog, juce::Button& button);
    static constexpr int focusMarkThickness = 2;

    void drawButtonTextWithColour (juce::Graphics&, juce::TextButton&, juce::Colour textColour,
                                   juce::Justification, bool indentSides, bool indentTopAndBottom);
    void drawComboBoxWithColours (juce::Graphics&, juce::ComboBox&, juce::Colour mouseOverTextColour,
                                  juce::Colour textColour, bool drawIcon);

    // The three one-pixel bars of the menu icon at the left of a combo box of this size.
    static std::array<juce::Rectangle<int>, 3> getComboBoxIconBars (int width, int height);

    juce::Font boldFont;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrovaLookAndFeel)
};
