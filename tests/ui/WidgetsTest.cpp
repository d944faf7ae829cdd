#include "tests/ui/ViewTestSupport.h"
#include "ui/widgets/Icons.h"
#include "ui/widgets/PulsingComponent.h"

namespace
{
// A 10 x 20 icon: white top half, red bottom half.
constexpr const char* halfWhiteIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 20">
  <rect x="0" y="0" width="10" height="10" fill="#FFFFFF"/>
  <rect x="0" y="10" width="10" height="10" fill="#FF0000"/>
</svg>)";

const juce::Colour white (0xffffffff);
const juce::Colour green (0xff00ff00);
const juce::Colour red (0xffff0000);

juce::Image drawIntoSquare (const juce::Drawable* icon, float angle)
{
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    drawIconRotated (g, icon, {0.0f, 0.0f, 40.0f, 40.0f}, angle);
    return image;
}
} // namespace

TEST (Icons, RecolouringReplacesOnlyWhite)
{
    const auto icon = createRecolouredIcon (halfWhiteIcon, white, green);
    ASSERT_NE (icon, nullptr);

    const auto image = drawIntoSquare (icon.get(), 0.0f);
    EXPECT_EQ (image.getPixelAt (20, 10), green);
    EXPECT_EQ (image.getPixelAt (20, 30), red);

    EXPECT_EQ (createRecolouredIcon ("not an icon", white, green), nullptr);
}

TEST (Icons, IconCoversTheAreaAndTurnsAboutItsCentre)
{
    const auto icon = loadSvg (halfWhiteIcon);

    // Covering the 40 x 40 square scales the 10 x 20 icon to 40 x 80, centred: the colours meet
    // in the middle row, and each half overflows the square.
    struct Case
    {
        float angle;
        juce::Colour top, bottom;
    };
    for (const auto& c : {Case{0.0f, white, red}, Case{juce::MathConstants<float>::pi, red, white}})
    {
        const auto image = drawIntoSquare (icon.get(), c.angle);
        EXPECT_EQ (image.getPixelAt (20, 1), c.top) << c.angle;
        EXPECT_EQ (image.getPixelAt (20, 18), c.top) << c.angle;
        EXPECT_EQ (image.getPixelAt (20, 22), c.bottom) << c.angle;
        EXPECT_EQ (image.getPixelAt (20, 38), c.bottom) << c.angle;
    }
}

TEST (Icons, ADrawableThatIsNotFromSvgDrawsNothing)
{
    juce::DrawableRectangle rectangle;
    rectangle.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 40.0f, 40.0f)));
    rectangle.setFill (juce::FillType (red));

    const auto image = drawIntoSquare (&rectangle, 0.0f);
    for (auto y = 0; y < image.getHeight(); y += 4)
        for (auto x = 0; x < image.getWidth(); x += 4)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    EXPECT_NO_FATAL_FAILURE (drawIntoSquare (nullptr, 0.0f));
}

TEST (PulsingComponent, OpacityFadesOutAndBackOverOneHundredTicks)
{
    juce::Component target;
    auto pulse = std::make_unique<PulsingComponent> (target);
    EXPECT_TRUE (pulse->isTimerRunning());
    EXPECT_EQ (pulse->getTimerInterval(), 100);

    std::map<int, float> alphaAfterTick;
    for (auto tick = 1; tick <= 101; ++tick)
    {
        pulse->timerCallback();
        alphaAfterTick[tick] = target.getAlpha();
    }
    EXPECT_NEAR (alphaAfterTick[1], 1.0f, 0.01f);
    EXPECT_NEAR (alphaAfterTick[26], 0.5f, 0.01f);
    EXPECT_NEAR (alphaAfterTick[51], 0.0f, 0.01f);
    EXPECT_NEAR (alphaAfterTick[101], 1.0f, 0.01f);
}

TEST (PulsingComponent, StoppingOrReplacingThePulseMakesTheTargetOpaque)
{
    juce::Component target;
    auto pulse = std::make_unique<PulsingComponent> (target);
    for (auto tick = 0; tick < 30; ++tick)
        pulse->timerCallback();
    ASSERT_LT (target.getAlpha(), 0.5f);

    // A new pulse starts opaque, without a step through the old phase.
    pulse = std::make_unique<PulsingComponent> (target);
    EXPECT_EQ (target.getAlpha(), 1.0f);
    pulse->timerCallback();
    EXPECT_NEAR (target.getAlpha(), 1.0f, 0.01f);

    for (auto tick = 0; tick < 30; ++tick)
        pulse->timerCallback();
    pulse.reset();
    EXPECT_EQ (target.getAlpha(), 1.0f);
}
