/*
 * Checks the shared unit objects against fixed expectations: the text FormatValue gives for
 * ordinary and edge values of each kind, the ToDisplay and FromDisplay conversions, the
 * logarithmic flag and unit names, and the widest text WidestText reports for a range. It also
 * checks that non-finite or huge values still format to some text.
 */
#include "signal/property_units.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(MGPropertyUnits, FormattedValues)
{
    struct Case {
        const MGPropertyUnits* units;
        double x;
        const char* text;
    };
    // Worked cases: gain 0.5 is 20·log10(0.5) ≈ -6.02 dB, and zero or negative gain prints -oo dB.
    // Fraction rounds to whole percent, so 0.125 gives 13% and 0.004 gives 0%. Panning spans -100
    // to 100 around 0.5, so 0.4975 is 0.5 left and prints as 1%. Transposition ratio 2 is 1200
    // cents, and 0.5 is -1200.
    const Case cases[] = {
        {&mgAbstractUnits, 1.234, "1.23"},
        {&mgVolumeUnits, 0.5, "0.50"},
        {&mgGainUnits, 1.0, "+0.00 dB"},
        {&mgGainUnits, 0.5, "-6.02 dB"},
        {&mgGainUnits, 0.0, "-oo dB"},
        {&mgGainUnits, -1.0, "-oo dB"},
        {&mgDecibelUnits, 3.0, "+3.00 dB"},
        {&mgFrequencyUnits, 440.0, "440.00 Hz"},
        {&mgFractionUnits, 0.5, "50%"},
        {&mgFractionUnits, 0.004, "0%"},
        {&mgFractionUnits, 0.125, "13%"},
        {&mgFractionUnits, 1.0, "100%"},
        {&mgTimeMillisecondsUnits, 250.0, "250.000000 ms"},
        {&mgTimeSecondsUnits, 1.5, "1.500000 secs"},
        {&mgPanningUnits, 0.0, "< 100%"},
        {&mgPanningUnits, 0.25, "<  50%"},
        {&mgPanningUnits, 0.5, "  ><  "},
        {&mgPanningUnits, 0.4975, "<   1%"},
        {&mgPanningUnits, 0.75, " 50% >"},
        {&mgPanningUnits, 1.0, "100% >"},
        {&mgTranspositionUnits, 2.0, "1200 cents"},
        {&mgTranspositionUnits, 0.5, "-1200 cents"},
        {&mgTranspositionUnits, 1.0, "0 cents"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.units->FormatValue(c.x), c.text) << c.x;
}

TEST(MGPropertyUnits, Conversions)
{
    EXPECT_DOUBLE_EQ(mgGainUnits.ToDisplay(1.0), 0.0);
    // Zero and negative gains have no logarithm and display as the -192 floor instead.
    EXPECT_EQ(mgGainUnits.ToDisplay(0.0), -192.0);
    EXPECT_EQ(mgGainUnits.ToDisplay(-0.5), -192.0);
    EXPECT_NEAR(mgGainUnits.FromDisplay(-6.0206), 0.5, 1e-5);
    EXPECT_DOUBLE_EQ(mgFractionUnits.ToDisplay(0.25), 25.0);
    EXPECT_DOUBLE_EQ(mgFractionUnits.FromDisplay(25.0), 0.25);
    EXPECT_DOUBLE_EQ(mgPanningUnits.ToDisplay(0.0), -100.0);
    EXPECT_DOUBLE_EQ(mgPanningUnits.FromDisplay(100.0), 1.0);
    EXPECT_EQ(mgTranspositionUnits.ToDisplay(2.0), 1200.0);
    EXPECT_NEAR(mgTranspositionUnits.FromDisplay(1200.0), 2.0, 1e-8);  // the cent ratio is rounded
    EXPECT_TRUE(mgFrequencyUnits.IsLogarithmic());
    EXPECT_FALSE(mgGainUnits.IsLogarithmic());
    EXPECT_STREQ(mgTimeSecondsUnits.UnitName(), "sec(s)");
    EXPECT_STREQ(mgTranspositionUnits.UnitName(), "cents");
    EXPECT_STREQ(mgAbstractUnits.UnitName(), "");
}

TEST(MGPropertyUnits, WidestTexts)
{
    EXPECT_EQ(mgGainUnits.WidestText(0, 2), "+999.99 dB");
    EXPECT_EQ(mgFractionUnits.WidestText(0, 1), "100%");
    EXPECT_EQ(mgPanningUnits.WidestText(0, 1), "< 999%");
    // For decibels the expected text takes the larger end magnitude with a minus sign, so -6..24
    // gives -24.00 dB.
    EXPECT_EQ(mgDecibelUnits.WidestText(-60, 12), "-60.00 dB");
    EXPECT_EQ(mgDecibelUnits.WidestText(-6, 24), "-24.00 dB");
    EXPECT_EQ(mgTranspositionUnits.WidestText(0.25, 4), "-2400 cents");
    EXPECT_EQ(mgTranspositionUnits.WidestText(0.25, 2), "-2400 cents");
    EXPECT_EQ(mgTranspositionUnits.WidestText(0.5, 4), "2400 cents");
    EXPECT_EQ(mgFrequencyUnits.WidestText(20, 20000), "20000.00 Hz");
    EXPECT_EQ(mgTimeMillisecondsUnits.WidestText(0, 1000), "1000.000000 ms");
}

TEST(MGPropertyUnits, HostileValuesFormatWithoutFaults)
{
    const MGPropertyUnits* all[] = {
        &mgFrequencyUnits, &mgVolumeUnits,           &mgGainUnits,        &mgDecibelUnits, &mgAbstractUnits,
        &mgFractionUnits,  &mgTimeMillisecondsUnits, &mgTimeSecondsUnits, &mgPanningUnits, &mgTranspositionUnits};
    for (const auto* u : all)
        for (double x : {double(NAN), double(INFINITY), -double(INFINITY), 1e300, -1e300, 0.0})
            EXPECT_FALSE(u->FormatValue(x).empty());
}
