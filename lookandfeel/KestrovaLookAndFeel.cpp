#include "lookandfeel/KestrovaLookAndFeel.h"

#include "lookandfeel/KestrovaAlertWindow.h"
#include "lookandfeel/ReplacementMarkTypeface.h"

#include <BinaryData.h>

namespace
{
// The half-pixel shift puts one-pixel outlines on whole pixels.
juce::Rectangle<float> outlineBounds (juce::Rectangle<int> bounds)
{
    return {(float) bounds.getX() + 0.5f, (float) bounds.getY() + 0.5f,
            (float) juce::jmax (0, bounds.getWidth() - 1), (float) juce::jmax (0, bounds.getHeight() - 1)};
}

void strokeTrack (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float width)
{
    juce::Path track;
    track.startNewSubPath (from);
    track.lineTo (to);
    g.strokePath (track, {width, juce::PathStrokeType::mitered, juce::PathStrokeType::square});
}
} // namespace

KestrovaLookAndFeel::KestrovaLookAndFeel()
    : boldFont (juce::Font (getBoldTypeface()).withHeight (16.0f))
{
    setColour (juce::ResizableWindow::backgroundColourId, Palette::windowBackground);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::highlight);
    setColour (juce::PopupMenu::backgroundColourId, Palette::sidebarBackground);
    setColour (juce::Slider::backgroundColourId, Palette::accent);
    setColour (juce::Slider::trackColourId, Palette::text);
    setColour (juce::Slider::thumbColourId, Palette::accent);
    setColour (juce::TextButton::textColourOffId, Palette::text);
    setColour (juce::TextButton::textColourOnId, Palette::text);
    setColour (juce::TextButton::buttonColourId, Palette::buttonBackground);
    setColour (juce::TextButton::buttonOnColourId, Palette::accent);
    setColour (juce::ListBox::backgroundColourId, Palette::buttonBackground);
    setColour (juce::Label::textColourId, Palette::text);
    setColour (juce::DrawableButton::backgroundOnColourId, Palette::accent);
    setColour (juce::ScrollBar::thumbColourId, Palette::accent);
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::AlertWindow::backgroundColourId, Palette::windowBackground);

    setDefaultSansSerifTypeface (getRegularTypeface());
}

KestrovaLookAndFeel::~KestrovaLookAndFeel() = default;

juce::Typeface::Ptr KestrovaLookAndFeel::getBoldTypeface()
{
    static const juce::Typeface::Ptr typeface =
        new ReplacementMarkTypeface (juce::Typeface::createSystemTypefaceFor (
            BinaryData::CircularStdBold_otf, (size_t) BinaryData::CircularStdBold_otfSize));
    return typeface;
}

juce::Typeface::Ptr KestrovaLookAndFeel::getRegularTypeface()
{
    static const juce::Typeface::Ptr typeface =
        new ReplacementMarkTypeface (juce::Typeface::createSystemTypefaceFor (
            BinaryData::CircularStdBook_otf, (size_t) BinaryData::CircularStdBook_otfSize));
    return typeface;
}

void KestrovaLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                const juce::Colour& backgroundColour,
                                                bool shouldDrawButtonAsHighlighted,
                                                bool shouldDrawButtonAsDown)
{
    const auto bounds = outlineBounds (button.getLocalBounds());

    auto fill = backgroundColour;
    if (shouldDrawButtonAsDown)
        fill = fill.contrasting (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        fill = fill.contrasting (0.05f);

    g.setColour (fill);
    g.fillRect (bounds);

    g.setColour (button.getToggleState() ? Palette::accentLight : Palette::outline);
    g.drawRect (bounds, 1.0f);
}

void KestrovaLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                          bool shouldDrawButtonAsHighlighted, bool)
{
    int colourId = juce::TextButton::textColourOffId;
    if (button.getToggleState())
        colourId = juce::TextButton::textColourOnId;
    else if (shouldDrawButtonAsHighlighted)
        colourId = juce::Label::textColourId;

    drawButtonTextWithColour (g, button, findColour (colourId), juce::Justification::centred, true, true);
}

void KestrovaLookAndFeel::drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool, bool) {}

void KestrovaLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void KestrovaLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool,
                                                 juce::MenuBarComponent&)
{
    const auto base = Palette::windowBackground;

    g.setGradientFill (juce::ColourGradient::vertical (base, 0.0f, base.darker (0.2f), (float) height));
    g.fillRect (0, 1, width, height - 2);

    g.setColour (base.contrasting (0.15f));
    g.fillRect (0, 0, width, 1);
    g.fillRect (0, height - 1, width, 1);
}

void KestrovaLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int,
                                        juce::ComboBox& box)
{
    drawComboBoxWithColours (g, box, Palette::secondaryText, Palette::text, true);
}

void KestrovaLookAndFeel::drawComboBoxWithColours (juce::Graphics& g, juce::ComboBox& box,
                                                   juce::Colour mouseOverTextColour, juce::Colour textColour,
                                                   bool drawIcon)
{
    box.setColour (juce::ComboBox::textColourId, box.isMouseOver (true) ? mouseOverTextColour : textColour);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (outlineBounds (box.getLocalBounds()), 1.0f);

    if (!drawIcon)
        return;

    g.setColour (box.getSelectedId() != 0 ? box.findColour (juce::ComboBox::textColourId)
                                          : Palette::inactiveText);
    for (const auto& bar : getComboBoxIconBars (box.getWidth(), box.getHeight()))
        g.fillRect (bar);
}

std::array<juce::Rectangle<int>, 3> KestrovaLookAndFeel::getComboBoxIconBars (int width, int height)
{
    const auto zoneWidth = juce::jmin (height, width);
    const auto inset = juce::roundToInt (0.3 * height);
    const auto barWidth = juce::jmax (0, zoneWidth - 2 * inset);
    const auto zoneHeight = juce::jmax (0, height - 2 * inset);
    const auto centreY = inset + zoneHeight / 2;
    const auto spacing = (int) (0.3 * zoneHeight);

    return {juce::Rectangle<int>{inset, centreY, barWidth, 1},
            juce::Rectangle<int>{inset, centreY - spacing, barWidth, 1},
            juce::Rectangle<int>{inset, centreY + spacing, barWidth, 1}};
}

void KestrovaLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text starts right of the menu icon.
    const auto offset = juce::roundToInt (0.8 * box.getHeight());
    label.setBounds (offset, 0, box.getWidth() - offset, box.getHeight());
    label.setFont (getComboBoxFont (box));
}

juce::PopupMenu::Options KestrovaLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box,
                                                                              juce::Label& label)
{
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (label.getHeight())
        .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards);
}

void KestrovaLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box,
                                                               juce::Label& label)
{
    g.setColour (box.isMouseOver (true) ? box.findColour (juce::ComboBox::textColourId)
                                        : Palette::inactiveText);
    g.setFont (label.getLookAndFeel().getLabelFont (label));
    g.drawFittedText (box.getTextWhenNothingSelected(),
                      label.getBorderSize().subtractedFrom (label.getBounds()), label.getJustificationType(),
                      1, label.getMinimumHorizontalScale());
}

void KestrovaLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float minSliderPos, float maxSliderPos,
                                            juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto fx = (float) x;
    const auto fy = (float) y;
    const auto fw = (float) width;
    const auto fh = (float) height;
    const auto horizontal = slider.isHorizontal();

    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
    {
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        if (horizontal)
            g.fillRect (juce::Rectangle<float> (fx, fy + 0.5f, sliderPos - fx, fh - 1.0f));
        else
            g.fillRect (juce::Rectangle<float> (fx + 0.5f, sliderPos, fw - 1.0f, fy + fh - sliderPos));
        return;
    }

    const auto twoValue =
        style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical;
    const auto threeValue =
        style == juce::Slider::ThreeValueHorizontal || style == juce::Slider::ThreeValueVertical;
    const auto across = horizontal ? fh : fw;
    const auto trackWidth = juce::jmin (6.0f, across * 0.25f);

    const auto start =
        horizontal ? juce::Point<float> (fx, fy + fh * 0.5f) : juce::Point<float> (fx + fw * 0.5f, fy + fh);
    const auto end =
        horizontal ? juce::Point<float> (fx + fw, fy + fh * 0.5f) : juce::Point<float> (fx + fw * 0.5f, fy);

    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    strokeTrack (g, start, end, trackWidth);

    // Ranged sliders place their points without the x and y offsets.
    const auto pointAt = [&] (float position) {
        return horizontal ? juce::Point<float> (position, fh * 0.5f)
                          : juce::Point<float> (fw * 0.5f, position);
    };

    auto minPoint = start;
    auto maxPoint = horizontal ? juce::Point<float> (sliderPos, fy + fh * 0.5f)
                               : juce::Point<float> (fx + fw * 0.5f, sliderPos);
    auto thumbPoint = maxPoint;

    if (twoValue || threeValue)
    {
        minPoint = pointAt (minSliderPos);
        maxPoint = pointAt (maxSliderPos);
        thumbPoint = threeValue ? pointAt (sliderPos) : maxPoint;
    }

    g.setColour (slider.findColour (juce::Slider::trackColourId));
    strokeTrack (g, minPoint, maxPoint, trackWidth);

    const auto thumb = (float) getSliderThumbRadius (slider);

    if (!twoValue)
    {
        g.setColour (slider.findColour (juce::Slider::thumbColourId));
        if (horizontal)
            g.fillRect (juce::Rectangle<float> (thumbPoint.x - thumb / 6.0f, thumbPoint.y - 1.5f * thumb,
                                                thumb / 3.0f, thumb));
        else
            g.fillRect (juce::Rectangle<float> (thumbPoint.x - 1.5f * thumb, thumbPoint.y - thumb / 6.0f,
                                                thumb, thumb / 3.0f));
    }

    if (twoValue || threeValue)
    {
        const auto pointerSize = juce::jmin (trackWidth, across * 0.4f);
        const auto colour = findColour (juce::Slider::trackColourId);

        if (horizontal)
        {
            drawPointer (g, minSliderPos - pointerSize,
                         juce::jmax (0.0f, fy + fh * 0.5f - trackWidth * 0.5f - thumb), thumb, colour, 2);
            drawPointer (g, maxSliderPos,
                         juce::jmin (fy + fh * 0.5f + trackWidth * 0.5f, fy + fh - trackWidth * 2.0f), thumb,
                         colour, 4);
        }
        else
        {
            drawPointer (g, juce::jmax (0.0f, fx + fw * 0.5f - trackWidth * 0.5f - thumb), minSliderPos,
                         thumb, colour, 1);
            drawPointer (g, juce::jmin (fx + fw * 0.5f + trackWidth * 0.5f, fx + fw - trackWidth * 2.0f),
                         maxSliderPos - pointerSize, thumb, colour, 3);
        }
    }
}

int KestrovaLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    const auto across = slider.isHorizontal() ? slider.getHeight() : slider.getWidth();
    return juce::jmin (6, (int) (0.2 * across));
}

juce::AlertWindow*
KestrovaLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                        const juce::String& button1, const juce::String& button2,
                                        const juce::String& button3, juce::MessageBoxIconType iconType,
                                        int numButtons, juce::Component* associatedComponent)
{
    auto* alert = new KestrovaAlertWindow (title, message, iconType, associatedComponent);
    const juce::KeyPress returnKey (juce::KeyPress::returnKey);
    const juce::KeyPress escapeKey (juce::KeyPress::escapeKey);

    if (numButtons <= 1)
    {
        alert->addButton (button1, 0, returnKey, escapeKey);
        return alert;
    }

    const auto letterOf = [] (const juce::String& text)
    { return juce::KeyPress ((int) juce::CharacterFunctions::toLowerCase (text[0]), 0, 0); };
    const auto firstLetter = letterOf (button1);
    const auto lastText = numButtons == 2 ? button2 : button3;
    const auto lastLetter = letterOf (lastText) == firstLetter ? juce::KeyPress() : letterOf (lastText);

    alert->addButton (button1, 1, returnKey, firstLetter);
    if (numButtons > 2)
    {
        const auto middleLetter = letterOf (button2);
        alert->addButton (button2, 2,
                          middleLetter == firstLetter || middleLetter == lastLetter ? juce::KeyPress()
                                                                                    : middleLetter);
    }
    alert->addButton (lastText, 0, escapeKey, lastLetter);
    return alert;
}

void KestrovaLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                        const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    // The framework's own hangs its sign over the box's top-left corner, where the edges cut it.
    if (alert.getAlertType() == juce::MessageBoxIconType::NoIcon)
    {
        LookAndFeel_V4::drawAlertBox (g, alert, textArea, textLayout);
        return;
    }

    // The alert lays its text out beside a column this wide, and starts it this far down.
    constexpr auto signColumn = 80;
    constexpr auto textTop = 30;
    constexpr auto signSize = 52.0f;

    const auto box = alert.getLocalBounds().toFloat();
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (box.reduced (1.0f), 4.0f, 2.0f);

    const juce::Rectangle<float> sign ((float) signColumn - signSize - 10.0f, (float) textTop, signSize,
                                       signSize);
    juce::Path shape;
    auto mark = juce::String ("!");
    if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
    {
        shape.addTriangle (sign.getCentreX(), sign.getY(), sign.getRight(), sign.getBottom(), sign.getX(),
                           sign.getBottom());
        shape = shape.createPathWithRoundedCorners (4.0f);
        g.setColour (Palette::accent);
    }
    else
    {
        shape.addEllipse (sign);
        mark = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
        g.setColour (Palette::grey57);
    }
    g.fillPath (shape);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.setFont (boldFont.withHeight (signSize * 0.6f));
    g.drawText (mark, sign.withTrimmedTop (signSize * 0.2f), juce::Justification::centred, false);

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, box.withTrimmedLeft ((float) signColumn)
                            .withTrimmedTop ((float) textTop)
                            .withTrimmedBottom ((float) getAlertWindowButtonHeight() + 20.0f));
}

bool KestrovaLookAndFeel::isProgressBarOpaque (juce::ProgressBar&)
{
    return false;
}

void KestrovaLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&,
                                              const juce::String& filename, juce::Image* icon,
                                              const juce::String& fileSizeDescription,
                                              const juce::String& fileTimeDescription, bool isDirectory,
                                              bool isItemSelected, int,
                                              juce::DirectoryContentsDisplayComponent& list)
{
    const auto* listComponent = dynamic_cast<juce::Component*> (&list);
    const auto colour = [&] (int colourId)
    { return listComponent != nullptr ? listComponent->findColour (colourId) : findColour (colourId); };

    if (isItemSelected)
        g.fillAll (colour (juce::DirectoryContentsDisplayComponent::highlightColourId));

    auto row = juce::Rectangle<int> (width, height).withTrimmedLeft (2);
    const auto iconArea = row.removeFromLeft (height).reduced (2);
    if (icon != nullptr && icon->isValid())
        g.drawImageWithin (*icon, iconArea.getX(), iconArea.getY(), iconArea.getWidth(), iconArea.getHeight(),
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    else if (const auto* drawable = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
        drawable->drawWithin (g, iconArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);
    row.removeFromLeft (4);

    const auto textColour = isItemSelected
                                ? colour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId)
                                : colour (juce::DirectoryContentsDisplayComponent::textColourId);
    g.setFont ((float) height * 0.7f);

    // The size and the date need room of their own; a narrow list shows the names only.
    constexpr auto columnsFromWidth = 450;
    if (width > columnsFromWidth && !isDirectory)
    {
        const auto dateWidth = juce::roundToInt ((float) width * 0.2f);
        const auto sizeWidth = juce::roundToInt ((float) width * 0.12f);
        const auto dateArea = row.removeFromRight (dateWidth).withTrimmedRight (4);
        const auto sizeArea = row.removeFromRight (sizeWidth).withTrimmedRight (8);

        g.setColour (textColour);
        g.drawFittedText (filename, row, juce::Justification::centredLeft, 1);
        g.setColour (isItemSelected ? textColour : Palette::secondaryText);
        g.drawFittedText (fileSizeDescription, sizeArea, juce::Justification::centredRight, 1);
        g.drawFittedText (fileTimeDescription, dateArea, juce::Justification::centredRight, 1);
        return;
    }

    g.setColour (textColour);
    g.drawFittedText (filename, row, juce::Justification::centredLeft, 1);
}

namespace
{
const juce::Identifier focusMarksProperty{"focusMarksShown"};

class FocusMark final : public juce::FocusOutline::OutlineWindowProperties
{
public:
    explicit FocusMark (juce::Component& control)
        : target (&control)
    {
    }

    juce::Rectangle<int> getOutlineBounds (juce::Component& control) override
    {
        // On the control's own edge: a frame outside it would be cut off where the control fills
        // its parent, as a row's buttons do.
        return control.getScreenBounds();
    }

    void drawOutline (juce::Graphics& g, int width, int height) override
    {
        // Asked at every paint: a mouse press hides the marks without moving the focus.
        if (target == nullptr || !KestrovaLookAndFeel::areFocusMarksShown (*target))
            return;

        g.setColour (Palette::accentLight);
        g.drawRect (0, 0, width, height, KestrovaLookAndFeel::focusMarkThickness);
    }

private:
    juce::Component::SafePointer<juce::Component> target;
};
} // namespace

std::unique_ptr<juce::FocusOutline>
KestrovaLookAndFeel::createFocusOutlineForComponent (juce::Component& control)
{
    return std::make_unique<juce::FocusOutline> (std::make_unique<FocusMark> (control));
}

void KestrovaLookAndFeel::showFocusMarks (juce::Component& area, bool shown)
{
    if (areFocusMarksShown (area) == shown)
        return;

    area.getProperties().set (focusMarksProperty, shown);
    area.repaint();
}

void KestrovaLookAndFeel::focusDefaultButton (juce::Component& dialog, juce::Button& button)
{
    button.setExplicitFocusOrder (1);
    dialog.setWantsKeyboardFocus (false);
    showFocusMarks (dialog, true);
    for (auto* control : juce::KeyboardFocusTraverser().getAllComponents (&dialog))
        control->setHasFocusOutline (true);
    dialog.grabKeyboardFocus();
}

bool KestrovaLookAndFeel::areFocusMarksShown (const juce::Component& component)
{
    for (const auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (const auto* shown = c->getProperties().getVarPointer (focusMarksProperty))
            return (bool) *shown;
    return false;
}

void KestrovaLookAndFeel::drawButtonTextWithColour (juce::Graphics& g, juce::TextButton& button,
                                                    juce::Colour textColour,
                                                    juce::Justification justification, bool indentSides,
                                                    bool indentTopAndBottom)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (textColour);

    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto yIndent = indentTopAndBottom ? juce::jmin (4, juce::roundToInt (0.3 * height)) : 0;

    auto leftIndent = 0;
    auto rightIndent = 0;
    if (indentSides)
    {
        const auto cornerSize = juce::jmin (height, width) / 2;
        const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
        leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
        rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    }

    const auto textWidth = width - leftIndent - rightIndent;
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, height - 2 * yIndent,
                          justification, 2, 0.0f);
}
