#include "signal/property_units.h"

#include "signal/number_text.h"

#include <algorithm>
#include <cmath>

constinit const MGFrequencyUnits mgFrequencyUnits;
constinit const MGVolumeUnits mgVolumeUnits;
constinit const MGGainUnits mgGainUnits;
constinit const MGDecibelUnits mgDecibelUnits;
constinit const MGAbstractUnits mgAbstractUnits;
constinit const MGFractionUnits mgFractionUnits;
constinit const MGTimeMillisecondsUnits mgTimeMillisecondsUnits;
constinit const MGTimeSecondsUnits mgTimeSecondsUnits;
constinit const MGPanningUnits mgPanningUnits;
constinit const MGTranspositionUnits mgTranspositionUnits;

namespace {
// The ratio of one cent as the display has always used it (slightly off the
// exact 2^(1/1200)).
constexpr double kCentRatio = 1.000577789507;

// Whole cents of a ratio, as a double (not finite for a ratio <= 0).
double Cents(double ratio) { return std::floor(std::log10(ratio) / std::log10(kCentRatio) + 0.5); }
}  // namespace

std::string MGAbstractUnits::FormatValue(double x) const { return MGFormatFixed(x, 2); }
std::string MGAbstractUnits::WidestText(double, double maximum) const { return FormatValue(maximum); }

std::string MGVolumeUnits::FormatValue(double x) const { return MGFormatFixed(x, 2); }
std::string MGVolumeUnits::WidestText(double, double maximum) const { return FormatValue(maximum); }

double MGGainUnits::ToDisplay(double x) const { return x > 0 ? 20 * std::log10(x) : -192.0; }

double MGGainUnits::FromDisplay(double d) const { return std::pow(10.0, 0.05 * d); }

std::string MGGainUnits::FormatValue(double x) const
{
    if (x > 0)
        return MGFormatFixed(20 * std::log10(x), 2, true) + " dB";
    return "-oo dB";
}

std::string MGGainUnits::WidestText(double, double) const { return "+999.99 dB"; }

std::string MGDecibelUnits::FormatValue(double x) const { return MGFormatFixed(x, 2, true) + " dB"; }
std::string MGDecibelUnits::WidestText(double minimum, double maximum) const
{
    return FormatValue(std::min(minimum, -maximum));
}

std::string MGFrequencyUnits::FormatValue(double x) const { return MGFormatFixed(x, 2) + " Hz"; }
std::string MGFrequencyUnits::WidestText(double, double maximum) const { return FormatValue(maximum); }

std::string MGFractionUnits::FormatValue(double x) const
{
    const double n = std::floor(x * 100 + 0.5);
    return MGFormatInt(std::isfinite(n) ? static_cast<long long>(n) : 0) + "%";
}
std::string MGFractionUnits::WidestText(double, double) const { return "100%"; }

std::string MGTimeMillisecondsUnits::FormatValue(double x) const { return MGFormatFixed(x, 6) + " ms"; }
std::string MGTimeMillisecondsUnits::WidestText(double, double maximum) const { return FormatValue(maximum); }

std::string MGTimeSecondsUnits::FormatValue(double x) const { return MGFormatFixed(x, 6) + " secs"; }
std::string MGTimeSecondsUnits::WidestText(double, double maximum) const { return FormatValue(maximum); }

std::string MGPanningUnits::FormatValue(double x) const
{
    const double scaled = x * 200;
    const long long a = std::isfinite(scaled) ? static_cast<long long>(std::clamp(scaled, -1e9, 1e9)) : 100;
    if (a < 100)
        return "< " + MGFormatInt(100 - a, 3) + "%";
    if (a == 100)
        return "  ><  ";
    return MGFormatInt(a - 100, 3) + "% >";
}
std::string MGPanningUnits::WidestText(double, double) const { return "< 999%"; }

double MGTranspositionUnits::ToDisplay(double x) const { return Cents(x); }

double MGTranspositionUnits::FromDisplay(double c) const { return std::pow(10.0, std::log10(kCentRatio) * c); }

std::string MGTranspositionUnits::FormatValue(double x) const
{
    const double c = Cents(x);
    return MGFormatInt(std::isfinite(c) ? static_cast<long long>(std::clamp(c, -1e15, 1e15)) : 0) + " cents";
}

std::string MGTranspositionUnits::WidestText(double minimum, double maximum) const
{
    return FormatValue(maximum > std::max(minimum, 1 / minimum) ? maximum : minimum);
}
