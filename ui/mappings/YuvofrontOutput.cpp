#include "ui/mappings/YuvofrontOutput.h"

#include "core/SharedTables.h"
#include "lookandfeel/Palette.h"
#include "ui/mappings/MappingRules.h"
#include "ui/widgets/Icons.h"

#include <BinaryData.h>

namespace
{
constexpr int noneItemId = 1;

const char* outputIcon (int outputId)
{
    const auto icon = mappingTypeIcons.find (outputId);
    return icon != mappingTypeIcons.end() ? icon->second : BinaryData::inputrotated16px_svg;
}
} // namespace

YuvofrontOutput::YuvofrontOutput (int initialOutputId)
    : outputId (initialOutputId)
{
    setWantsKeyboardFocus (true);
    updateIcons (outputId);

    const auto addItem = [this] (int itemId, const char* icon, const juce::String& text)
    {
        juce::PopupMenu::Item item;
        item.itemID = itemId;
        item.customComponent =
            new MenuItem (createRecolouredIcon (icon, juce::Colours::white, Palette::accent), text);
        menu.addItem (std::move (item));
    };

    addItem (noneItemId, BinaryData::inputrotated16px_svg, "None");
    for (const auto& [kind, name] : mappingTypeNames)
        addItem (kind, mappingTypeIcons.at (kind), name);
}

YuvofrontOutput::~YuvofrontOutput() = default;

void YuvofrontOutput::setOutput (int newOutputId)
{
    outputId = newOutputId;
    updateIcons (outputId);
    if (onChange != nullptr)
        onChange (outputId);
}

void YuvofrontOutput::updateIcons (int forOutputId)
{
    hoverIcon = createRecolouredIcon (outputIcon (forOutputId), juce::Colours::white, Palette::text);
    normalIcon = createRecolouredIcon (outputIcon (forOutputId), juce::Colours::white, Palette::accent);
    repaint();
}

void YuvofrontOutput::handleMenuResult (int result)
{
    if (const auto chosen = outputIdForMenuResult (result))
    {
        outputId = *chosen;
        if (onChange != nullptr)
            onChange (outputId);
    }

    updateIcons (outputId);
}

juce::Rectangle<float> YuvofrontOutput::getIconArea() const
{
    return getLocalBounds().reduced (outputId == 0 ? 2 : 4).toFloat();
}

void YuvofrontOutput::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void YuvofrontOutput::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void YuvofrontOutput::mouseDown (const juce::MouseEvent& event)
{
    if (event.mouseWasClicked())
        showMenu();
}

bool YuvofrontOutput::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress (juce::KeyPress::spaceKey) && key != juce::KeyPress (juce::KeyPress::returnKey))
        return false;

    showMenu();
    return true;
}

void YuvofrontOutput::showMenu()
{
    // The editor may be rebuilt while the menu is open; its answer must not reach a deleted chooser.
    menu.showMenuAsync (
        juce::PopupMenu::Options()
            .withTargetComponent (this)
            .withMaximumNumColumns (1)
            .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards),
        [safeThis = juce::Component::SafePointer<YuvofrontOutput> (this)] (int result)
        {
            if (safeThis != nullptr)
                safeThis->handleMenuResult (result);
        });
}

void YuvofrontOutput::paint (juce::Graphics& g)
{
    drawIconRotated (g, isMouseOver (false) ? hoverIcon.get() : normalIcon.get(), getIconArea(), 0.0f);
}

YuvofrontOutput::MenuItem::MenuItem (std::unique_ptr<juce::Drawable> iconToShow,
                                     const juce::String& textToShow)
    : juce::PopupMenu::CustomComponent (true)
    , icon (std::move (iconToShow))
    , text (textToShow)
{
}

void YuvofrontOutput::MenuItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 100;
    idealHeight = 25;
}

void YuvofrontOutput::MenuItem::paint (juce::Graphics& g)
{
    auto colour = findColour (juce::PopupMenu::backgroundColourId);
    if (isItemHighlighted())
        colour = colour.brighter (0.1f);
    g.fillAll (colour);

    auto bounds = getLocalBounds();
    auto iconArea = bounds.removeFromLeft (juce::jmin (bounds.getWidth(), bounds.getHeight()));
    const auto margin = (int) (0.25 * getHeight());

    g.setColour (Palette::text);
    drawIconRotated (g, icon.get(), iconArea.reduced (margin).toFloat(), 0.0f);
    g.drawFittedText (text, bounds, juce::Justification::left, 1, 1.0f);
}
