#include "instruments/plaits/Tables.h"
#include "instruments/plaits/Dsp.h"

#include <gtest/gtest.h>

namespace plaits
{
TEST (PlaitsTables, PitchConversionMeetsItsAnchors)
{
    EXPECT_NEAR (noteToFrequency (69.0f, 48000.0f), 440.0f / 48000.0f, 1.0e-7f);
    EXPECT_NEAR (noteToFrequency (57.0f, 44100.0f), 220.0f / 44100.0f, 1.0e-7f);
    EXPECT_NEAR (semitonesToRatio (12.0f), 2.0f, 1.0e-5f);
    EXPECT_NEAR (semitonesToRatio (-24.0f), 0.25f, 1.0e-6f);
    // Notes past the table are held at its ends instead of reading outside it.
    EXPECT_EQ (noteToFrequency (136.0f, 48000.0f), noteToFrequency (200.0f, 48000.0f));
    EXPECT_EQ (noteToFrequency (-119.0f, 48000.0f), noteToFrequency (-500.0f, 48000.0f));
    EXPECT_TRUE (std::isfinite (noteToFrequency (std::nanf (""), 48000.0f)));
}

TEST (PlaitsTables, FmRatiosSpreadFromAnOctaveDownToThreeUp)
{
    const float first[] = {-12.0f, -12.0f, -12.0f, -11.84f, -11.84f, -11.84f, -11.11f, -10.38f};
    for (size_t i = 0; i < std::size (first); ++i)
        EXPECT_NEAR (fmRatioTable[i], first[i], 0.01f) << i;
    for (size_t i = 125; i < 129; ++i)
        EXPECT_NEAR (fmRatioTable[i], 36.0f, 1.0e-4f) << i;
    for (size_t i = 0; i + 1 < fmRatioTable.size(); ++i)
        EXPECT_LE (fmRatioTable[i], fmRatioTable[i + 1]) << i;
}

TEST (PlaitsTables, FoldCurvesAreOddAndCrossZeroWhereTheyShould)
{
    struct Case
    {
        const std::array<float, 516>* table;
        std::vector<size_t> crossingsAfter;
        float anchor400;
    };
    const Case cases[] = {{&foldTable, {288, 316}, 0.8257f},
                          {&foldTable2, {284, 316, 341, 378, 401}, 0.1921f}};
    for (const auto& c : cases)
    {
        const auto& t = *c.table;
        EXPECT_EQ (t[256], 0.0f);
        EXPECT_NEAR (t[400], c.anchor400, 1.0e-6f);
        for (size_t j = 1; j <= 256; ++j)
            ASSERT_EQ (t[256 - j], -t[256 + j]) << j;
        std::vector<size_t> crossings;
        for (size_t i = 257; i < 512; ++i)
            if ((t[i] > 0.0f) != (t[i + 1] > 0.0f))
                crossings.push_back (i);
        EXPECT_EQ (crossings, c.crossingsAfter);
    }
}

TEST (PlaitsTables, ShaperCurvesAreOddAndPassTheirAnchors)
{
    for (size_t curve = 0; curve < shaperTables.size(); ++curve)
        for (size_t i = 0; i <= 256; ++i)
            ASSERT_EQ (shaperTables[curve][256 - i], -shaperTables[curve][i]) << curve << " " << i;

    EXPECT_EQ (shaperTables[0][136], 12127);
    EXPECT_EQ (shaperTables[0][248], 20640);
    EXPECT_EQ (shaperTables[3][216], 29056);
    EXPECT_EQ (shaperTables[2][192], 16384);
    EXPECT_EQ (shaperTables[4][256], -32767);
    // Curve 0 rises throughout: flat steps would turn into audible plateaus.
    for (size_t i = 0; i < 256; ++i)
        EXPECT_LT (shaperTables[0][i], shaperTables[0][i + 1]) << i;
}

TEST (PlaitsTables, StiffnessEndsAtTwo)
{
    EXPECT_EQ (stiffnessTable[64], 2.0f);
    EXPECT_EQ (interpolate (stiffnessTable, 1.0f, 64.0f), 2.0f);
    EXPECT_EQ (stiffnessTable[18], 0.0f);
    EXPECT_NEAR (stiffnessTable[0], -0.0625f, 1.0e-7f);
}
} // namespace plaits
