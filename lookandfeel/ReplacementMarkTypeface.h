#pragma once

#include <juce_graphics/juce_graphics.h>

// A typeface that draws as the one it wraps, but for U+FFFD, which names read from outside hold where their
// bytes were not text: the embedded faces have no glyph for it and would draw an empty box, which reads as
// a missing letter. It is drawn as the mark is known, a question mark left blank in a diamond, made of the
// wrapped face's own question mark so that it matches its weight.
class ReplacementMarkTypeface final : public juce::Typeface
{
public:
    explicit ReplacementMarkTypeface (juce::Typeface::Ptr wrapped);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                            juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    bool isHinted() const override;

    // The glyph number the mark is drawn under.
    static constexpr int markGlyph = 0xfffd;

private:
    const juce::Typeface::Ptr wrapped;
    juce::Path mark;
    float markAdvance = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReplacementMarkTypeface)
};
