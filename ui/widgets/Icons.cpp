#include "ui/widgets/Icons.h"

#include "lookandfeel/Palette.h"

#include <map>
#include <string>
#include <string_view>

namespace
{
// Every row of a list makes the same few icons: each SVG text is read once, and copies are recoloured.
// Message thread.
class ParsedIcons final : public juce::DeletedAtShutdown
{
public:
    ~ParsedIcons() override { clearSingletonInstance(); }

    // Null when the text is not an SVG document.
    const juce::Drawable* find (const char* svgText)
    {
        const std::string_view text (svgText);
        auto entry = parsed.find (text);
        if (entry == parsed.end())
            entry = parsed.emplace (std::string (text), loadSvg (svgText)).first;
        return entry->second.get();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ParsedIcons)

private:
    std::map<std::string, std::unique_ptr<juce::Drawable>, std::less<>> parsed;
};

JUCE_IMPLEMENT_SINGLETON (ParsedIcons)
} // namespace

std::unique_ptr<juce::Drawable> loadSvg (const char* svgText)
{
    if (svgText == nullptr)
        return {};

    const auto xml = juce::parseXML (juce::String::fromUTF8 (svgText));
    if (xml == nullptr)
        return {};

    return juce::Drawable::createFromSVG (*xml);
}

std::unique_ptr<juce::Drawable> createRecolouredIcon (const char* svgText, juce::Colour from, juce::Colour to)
{
    if (svgText == nullptr)
        return {};

    const auto* parsed = ParsedIcons::getInstance()->find (svgText);
    if (parsed == nullptr)
        return {};

    auto drawable = parsed->createCopy();
    drawable->replaceColour (from, to);
    return drawable;
}

void setRecolouredImages (juce::DrawableButton& button, const char* svgText, juce::Colour normal,
                          juce::Colour over)
{
    const juce::Colour white{0xffffffff};
    const auto normalImage = createRecolouredIcon (svgText, white, normal);
    const auto overImage = createRecolouredIcon (svgText, white, over);
    button.setImages (normalImage.get(), overImage.get());
}

void setIconImages (juce::DrawableButton& button, const char* svgText)
{
    setRecolouredImages (button, svgText, Palette::text, Palette::inactiveText);
}

void drawIconRotated (juce::Graphics& g, const juce::Drawable* icon, juce::Rectangle<float> area,
                      float angleRadians)
{
    const auto* composite = dynamic_cast<const juce::DrawableComposite*> (icon);
    if (composite == nullptr)
        return;

    const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::fillDestination)
                               .getTransformToFit (composite->getContentArea(), area);
    const auto rotation = juce::AffineTransform::rotation (angleRadians, area.getX() + area.getWidth() * 0.5f,
                                                           area.getY() + area.getHeight() * 0.5f);
    composite->draw (g, 1.0f, placement.followedBy (rotation));
}
