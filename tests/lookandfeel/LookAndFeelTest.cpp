#include "lookandfeel/KestrovaLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// The colour that covers a pixel most fully: glyph interiors, away from anti-aliased edges.
juce::Colour strongestPixel (const juce::Image& image)
{
    juce::Colour strongest;
    for (auto y = 0; y < image.getHeight(); ++y)
        for (auto x = 0; x < image.getWidth(); ++x)
            if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() > strongest.getAlpha())
                strongest = pixel;
    return strongest;
}
} // namespace

TEST (KestrovaLookAndFeel, SliderThumbRadiusFollowsTheSliderAcrossItsTrack)
{
    KestrovaLookAndFeel lookAndFeel;

    struct Case
    {
        juce::Slider::SliderStyle style;
        int width, height, radius;
    };
    for (const auto& c :
         {Case{juce::Slider::LinearHorizontal, 200, 20, 4}, Case{juce::Slider::LinearHorizontal, 200, 40, 6},
          Case{juce::Slider::LinearHorizontal, 200, 4, 0}, Case{juce::Slider::LinearVertical, 24, 200, 4},
          Case{juce::Slider::TwoValueVertical, 60, 200, 6}})
    {
        juce::Slider slider (c.style, juce::Slider::NoTextBox);
        slider.setSize (c.width, c.height);
        EXPECT_EQ (lookAndFeel.getSliderThumbRadius (slider), c.radius) << c.width << " x " << c.height;
    }
}

TEST (KestrovaLookAndFeel, ComboBoxIconBarsAndTextSitInTheLeftSquare)
{
    const auto bars = KestrovaLookAndFeel::getComboBoxIconBars (100, 30);
    EXPECT_EQ (bars[0], juce::Rectangle<int> (9, 15, 12, 1));
    EXPECT_EQ (bars[1], juce::Rectangle<int> (9, 12, 12, 1));
    EXPECT_EQ (bars[2], juce::Rectangle<int> (9, 18, 12, 1));

    // A box narrower than it is high has no room left for bars.
    for (const auto& bar : KestrovaLookAndFeel::getComboBoxIconBars (20, 40))
        EXPECT_TRUE (bar.isEmpty());

    KestrovaLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setSize (100, 30);
    juce::Label label;
    lookAndFeel.positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (24, 0, 76, 30));
}

TEST (KestrovaLookAndFeel, ComboBoxIconIsInactiveUntilSomethingIsSelected)
{
    KestrovaLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setSize (100, 30);
    box.addItem ("One", 1);

    const auto drawIcon = [&]
    {
        return render (100, 30,
                       [&] (juce::Graphics& g)
                       { lookAndFeel.drawComboBox (g, 100, 30, false, 0, 0, 100, 30, box); })
            .getPixelAt (12, 15);
    };

    EXPECT_EQ (drawIcon(), Palette::inactiveText);

    box.setSelectedId (1, juce::dontSendNotification);
    EXPECT_EQ (drawIcon(), Palette::text);
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), Palette::text);
}

TEST (KestrovaLookAndFeel, ButtonOutlineFollowsTheToggleState)
{
    KestrovaLookAndFeel lookAndFeel;
    juce::TextButton button;
    button.setSize (40, 20);

    const auto draw = [&] (bool toggled)
    {
        button.setToggleState (toggled, juce::dontSendNotification);
        return render (40, 20,
                       [&] (juce::Graphics& g)
                       { lookAndFeel.drawButtonBackground (g, button, Palette::outline, false, false); });
    };

    const auto off = draw (false);
    const auto on = draw (true);

    // The fill is the outline colour itself, so an untoggled button is one flat colour.
    // (within the rounding of anti-aliased edges).
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2 &&
               std::abs (a.getBlue() - b.getBlue()) <= 2;
    };

    EXPECT_TRUE (near (off.getPixelAt (1, 10), Palette::outline));
    EXPECT_TRUE (near (on.getPixelAt (20, 10), Palette::outline));
    const auto edge = on.getPixelAt (1, 10);
    EXPECT_GT (edge.getRed(), Palette::outline.getRed() + 20);
    EXPECT_GT (edge.getRed(), edge.getBlue());
}

TEST (KestrovaLookAndFeel, ButtonTextColourFollowsToggleAndHighlight)
{
    KestrovaLookAndFeel lookAndFeel;
    lookAndFeel.setColour (juce::TextButton::textColourOnId, juce::Colours::red);
    lookAndFeel.setColour (juce::TextButton::textColourOffId, juce::Colours::lime);
    lookAndFeel.setColour (juce::Label::textColourId, juce::Colours::blue);

    juce::TextButton button ("HHHH");
    button.setSize (120, 40);

    struct Case
    {
        bool toggled, highlighted;
        juce::Colour expected;
    };
    for (const auto& c : {Case{true, true, juce::Colours::red}, Case{true, false, juce::Colours::red},
                          Case{false, false, juce::Colours::lime}, Case{false, true, juce::Colours::blue}})
    {
        button.setToggleState (c.toggled, juce::dontSendNotification);
        const auto text = render (120, 40,
                                  [&] (juce::Graphics& g)
                                  { lookAndFeel.drawButtonText (g, button, c.highlighted, false); });
        EXPECT_EQ (strongestPixel (text), c.expected)
            << "toggled " << c.toggled << ", highlighted " << c.highlighted;
    }
}

TEST (KestrovaLookAndFeel, TypefacesAreMadeOnceAndUsedByDefault)
{
    KestrovaLookAndFeel first;
    KestrovaLookAndFeel second;

    ASSERT_NE (KestrovaLookAndFeel::getBoldTypeface(), nullptr);
    ASSERT_NE (KestrovaLookAndFeel::getRegularTypeface(), nullptr);
    EXPECT_EQ (KestrovaLookAndFeel::getBoldTypeface(), KestrovaLookAndFeel::getBoldTypeface());
    EXPECT_EQ (first.boldFont.getTypefacePtr(), second.boldFont.getTypefacePtr());
    EXPECT_EQ (first.boldFont.getHeight(), 16.0f);
    EXPECT_NE (KestrovaLookAndFeel::getBoldTypeface()->getName() +
                   KestrovaLookAndFeel::getBoldTypeface()->getStyle(),
               KestrovaLookAndFeel::getRegularTypeface()->getName() +
                   KestrovaLookAndFeel::getRegularTypeface()->getStyle());

    // A font that names no typeface is drawn in the embedded book face.
    EXPECT_EQ (first.getTypefaceForFont (juce::Font (14.0f)), KestrovaLookAndFeel::getRegularTypeface());
}

TEST (KestrovaLookAndFeel, SetsThePaletteOnTheFrameworkColours)
{
    KestrovaLookAndFeel lookAndFeel;

    EXPECT_EQ (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId), Palette::windowBackground);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId), Palette::sidebarBackground);
    EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::buttonOnColourId), Palette::accent);
    EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::outlineColourId), juce::Colour (0x00000000));
    EXPECT_EQ (lookAndFeel.findColour (juce::AlertWindow::backgroundColourId), Palette::windowBackground);
}

TEST (KestrovaLookAndFeel, AFileListShowsSizeAndDateAsLegibleAsTheNames)
{
    KestrovaLookAndFeel lookAndFeel;
    juce::TimeSliceThread thread ("file list");
    juce::DirectoryContentsList contents (nullptr, thread);
    juce::FileListComponent list (contents);
    list.setLookAndFeel (&lookAndFeel);

    constexpr auto width = 600;
    constexpr auto height = 22;
    const auto row = render (width, height,
                             [&] (juce::Graphics& g)
                             {
                                 lookAndFeel.drawFileBrowserRow (g, width, height, {}, {}, nullptr, "12.3 KB",
                                                                 "14 Dec 2026 04:11", false, false, 0, list);
                             });
    // Only the size and date are drawn, right of the name's place; on the list's dark background they
    // need a light colour.
    const auto columns = strongestPixel (row.getClippedImage ({width / 2, 0, width / 2, height}));
    EXPECT_GT (columns.getAlpha(), 200);
    EXPECT_GE (columns.getBrightness(), Palette::secondaryText.getBrightness() - 0.05f);
    list.setLookAndFeel (nullptr);
}

// An alert's warning sign is drawn whole inside the box, beside its text: none of it touches the edges.
TEST (KestrovaLookAndFeel, AnAlertsWarningSignIsDrawnWhole)
{
    KestrovaLookAndFeel lookAndFeel;
    juce::AlertWindow alert ("File Already Exists", "There is already a file called /home/me/gig.xml.",
                             juce::MessageBoxIconType::WarningIcon);
    alert.setLookAndFeel (&lookAndFeel);
    alert.addButton ("Replace", 1);
    alert.addButton ("Cancel", 0);
    const auto box = alert.createComponentSnapshot (alert.getLocalBounds());

    // The sign is the only warm colour in the box.
    const auto isSign = [] (juce::Colour c)
    { return c.getRed() > c.getGreen() + 40 && c.getRed() > c.getBlue() + 40; };
    auto signPixels = 0;
    auto atTheEdge = 0;
    for (auto y = 0; y < box.getHeight(); ++y)
        for (auto x = 0; x < box.getWidth(); ++x)
            if (isSign (box.getPixelAt (x, y)))
            {
                ++signPixels;
                atTheEdge += x < 3 || y < 3 || x >= box.getWidth() - 3 || y >= box.getHeight() - 3 ? 1 : 0;
            }
    EXPECT_GT (signPixels, 400);
    EXPECT_EQ (atTheEdge, 0);
    alert.setLookAndFeel (nullptr);
}

// A name read with U+FFFD in place of bytes that were not text shows the mark, in both embedded faces and
// in the default font every view draws with; not the empty box a face draws for a glyph it lacks (U+4E00).
TEST (KestrovaLookAndFeel, TheReplacementMarkIsDrawnNotTheBoxOfAMissingGlyph)
{
    KestrovaLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    struct Case
    {
        const char* name;
        juce::Font font;
    };
    const Case cases[] = {
        {"default font", juce::Font (24.0f)},
        {"default font, bold", juce::Font (24.0f, juce::Font::bold)},
        {"bold face", juce::Font (KestrovaLookAndFeel::getBoldTypeface()).withHeight (24.0f)},
        {"regular face", juce::Font (KestrovaLookAndFeel::getRegularTypeface()).withHeight (24.0f)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto drawn = [&c] (juce::juce_wchar character)
        {
            return render (40, 40,
                           [&] (juce::Graphics& g)
                           {
                               g.setColour (juce::Colours::white);
                               g.setFont (c.font);
                               g.drawSingleLineText (juce::String::charToString (character), 8, 30);
                           });
        };
        const auto mark = drawn (0xfffd);
        const auto missing = drawn (0x4e00);

        EXPECT_GT (strongestPixel (mark).getAlpha(), 200);
        auto differing = 0;
        for (auto y = 0; y < mark.getHeight(); ++y)
            for (auto x = 0; x < mark.getWidth(); ++x)
                if (std::abs (mark.getPixelAt (x, y).getAlpha() - missing.getPixelAt (x, y).getAlpha()) > 128)
                    ++differing;
        EXPECT_GT (differing, 40);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
