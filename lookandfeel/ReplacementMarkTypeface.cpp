#include "lookandfeel/ReplacementMarkTypeface.h"

namespace
{
constexpr juce::juce_wchar replacementCharacter = 0xfffd;
// The diamond's height to the question mark's, and how much of the diamond's inside the question mark takes.
constexpr float diamondToQuestionMark = 1.3f;
constexpr float questionMarkShare = 0.72f;
} // namespace

ReplacementMarkTypeface::ReplacementMarkTypeface (juce::Typeface::Ptr wrappedTypeface)
    : juce::Typeface (wrappedTypeface->getName(), wrappedTypeface->getStyle())
    , wrapped (std::move (wrappedTypeface))
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    wrapped->getGlyphPositions ("?", glyphs, offsets);
    juce::Path questionMark;
    if (glyphs.isEmpty() || !wrapped->getOutlineForGlyph (glyphs.getFirst(), questionMark) ||
        questionMark.isEmpty())
        return;

    const auto shape = questionMark.getBounds();
    const auto bearing = juce::jmax (0.04f, shape.getX());
    const auto radius = shape.getHeight() * diamondToQuestionMark / 2.0f;
    const juce::Point<float> centre (bearing + radius, shape.getCentreY());

    juce::Path diamond;
    diamond.addQuadrilateral (centre.x, centre.y - radius, centre.x + radius, centre.y, centre.x,
                              centre.y + radius, centre.x - radius, centre.y);

    // A shape fits a diamond when half its width and half its height add up to no more than the diamond's
    // half height.
    const auto scale = questionMarkShare * 2.0f * radius / (shape.getWidth() + shape.getHeight());
    mark = diamond;
    mark.addPath (questionMark,
                  juce::AffineTransform::translation (-shape.getCentre()).scaled (scale).translated (centre));
    // The question mark is cut out of the diamond.
    mark.setUsingNonZeroWinding (false);
    markAdvance = 2.0f * (bearing + radius);
}

float ReplacementMarkTypeface::getAscent() const
{
    return wrapped->getAscent();
}

float ReplacementMarkTypeface::getDescent() const
{
    return wrapped->getDescent();
}

float ReplacementMarkTypeface::getHeightToPointsFactor() const
{
    return wrapped->getHeightToPointsFactor();
}

float ReplacementMarkTypeface::getStringWidth (const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    return offsets.getLast();
}

void ReplacementMarkTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                                                 juce::Array<float>& xOffsets)
{
    if (mark.isEmpty() || !text.containsChar (replacementCharacter))
    {
        wrapped->getGlyphPositions (text, glyphs, xOffsets);
        return;
    }

    // The runs between marks are laid out by the wrapped face, each mark by this one.
    xOffsets.add (0.0f);
    auto x = 0.0f;
    const auto addRun = [&] (const juce::String& run)
    {
        if (run.isEmpty())
            return;
        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        wrapped->getGlyphPositions (run, runGlyphs, runOffsets);
        glyphs.addArray (runGlyphs);
        for (int index = 1; index < runOffsets.size(); ++index)
            xOffsets.add (x + runOffsets[index]);
        x += runOffsets.getLast();
    };

    auto runStart = text.getCharPointer();
    for (auto character = text.getCharPointer(); !character.isEmpty();)
    {
        const auto here = character;
        if (character.getAndAdvance() != replacementCharacter)
            continue;
        addRun (juce::String (runStart, here));
        glyphs.add (markGlyph);
        x += markAdvance;
        xOffsets.add (x);
        runStart = character;
    }
    addRun (juce::String (runStart));
}

bool ReplacementMarkTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    if (glyphNumber == markGlyph && !mark.isEmpty())
    {
        path = mark;
        return true;
    }
    return wrapped->getOutlineForGlyph (glyphNumber, path);
}

bool ReplacementMarkTypeface::isHinted() const
{
    return wrapped->isHinted();
}
