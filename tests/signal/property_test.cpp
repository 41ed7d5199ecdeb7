#include "signal/number_text.h"
#include "signal/property.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>
#include <string_view>
#include <vector>

namespace {

std::string Written(const MGProperty& p)
{
    std::ostringstream os;
    p.Write(os);
    return os.str();
}

// A property whose kind fills every bit the kind may use.
class WidestKindProperty final : public MGProperty {
public:
    WidestKindProperty() : MGProperty(static_cast<MGPropertyKind>(MGProperty::KindMask)) {}
    std::unique_ptr<MGProperty> Clone() const override { return std::make_unique<WidestKindProperty>(); }
    void Assign(const MGProperty&) override {}
    std::istream& Read(std::istream& is) override { return is; }
    std::ostream& Write(std::ostream& os) const override { return os; }
    void CopyValue(const MGProperty&) override {}
};

}  // namespace

TEST(MGProperty, NewPropertyIsChangedOnceUntilTheNextWrite)
{
    MGDoubleProperty d(1.0);
    EXPECT_EQ(d.Flags(), 0x4000 | MGDoubleKind);
    EXPECT_TRUE(d.TestAndClearChanged());
    EXPECT_FALSE(d.TestAndClearChanged());
    EXPECT_EQ(d.Kind(), MGDoubleKind);
    d.Set(2.0);
    EXPECT_TRUE(d.TestAndClearChanged());
    EXPECT_FALSE(d.TestAndClearChanged());
}

TEST(MGProperty, ClearingTheChangedBitKeepsEveryKindBit)
{
    WidestKindProperty p;
    EXPECT_EQ(p.Flags(), 0x7FFF);
    EXPECT_TRUE(p.TestAndClearChanged());
    EXPECT_EQ(p.Flags(), 0x3FFF);
    EXPECT_EQ(p.Kind(), MGProperty::KindMask);
    p.SetChanged();
    EXPECT_TRUE(p.TestAndClearChanged());
    EXPECT_EQ(p.Kind(), MGProperty::KindMask);
}

TEST(MGProperty, AssignAcrossKindsDoesNothing)
{
    MGBoolProperty b(true);
    MGIntProperty i(5);
    b.TestAndClearChanged();
    b.Assign(i);
    EXPECT_TRUE(b.Get());
    EXPECT_FALSE(b.IsChanged());
    MGBoolProperty other(false);
    b.Assign(other);
    EXPECT_FALSE(b.Get());
    EXPECT_TRUE(b.IsChanged());
}

TEST(MGProperty, CloneKeepsValueAndIsChanged)
{
    MGRangeProperty r(0.25f, 0.75f);
    r.TestAndClearChanged();
    auto c = r.Clone();
    EXPECT_TRUE(c->IsChanged());
    EXPECT_EQ(c->Kind(), MGRangeKind);
    EXPECT_EQ(static_cast<MGRangeProperty&>(*c).Low(), 0.25f);
    EXPECT_EQ(static_cast<MGRangeProperty&>(*c).High(), 0.75f);
    MGCStringProperty none;
    EXPECT_EQ(static_cast<MGCStringProperty&>(*none.Clone()).Get(), nullptr);
}

TEST(MGProperty, TextForms)
{
    MGBoolProperty b(true);
    MGIntProperty i(-42);
    MGDoubleProperty d1(0.5), d2(440.0), d3(1e-05), d4(123456789.0);
    MGRangeProperty r(0.1f, 2.0f);
    MGCStringProperty t("a\\b\"c");
    MGCStringProperty none;
    MG8CharsProperty row;
    row.Set(0, -1);
    row.Set(3, 100);
    EXPECT_EQ(Written(b), "1");
    EXPECT_EQ(Written(i), "-42");
    EXPECT_EQ(Written(d1), "0.5");
    EXPECT_EQ(Written(d2), "440");
    EXPECT_EQ(Written(d3), "1e-05");
    EXPECT_EQ(Written(d4), "1.23457e+08");
    EXPECT_EQ(Written(r), "0.1 2");
    EXPECT_EQ(Written(t), "\"a\\\\b\\\"c\"");
    EXPECT_EQ(Written(none), "\"\"");
    EXPECT_EQ(Written(row), "-1 0 0 100 0 0 0 0 ");
}

TEST(MGProperty, ReadingTextForms)
{
    struct Case {
        const char* text;
        MGPropertyKind kind;
        bool ok;
        std::string after;  // the value written back
    };
    const Case cases[] = {
        {"1", MGBoolKind, true, "1"},
        {" 0", MGBoolKind, true, "0"},
        {"2", MGBoolKind, false, "0"},  // any other number fails and leaves false
        {"-17", MGIntKind, true, "-17"},
        {"x", MGIntKind, false, "3"},  // unchanged
        {"99999999999", MGIntKind, false, "3"},
        {"-2.5e3", MGDoubleKind, true, "-2500"},
        {".25", MGDoubleKind, true, "0.25"},
        {"+7", MGDoubleKind, true, "7"},
        {"abc", MGDoubleKind, false, "3"},
        {"0.5 4", MGRangeKind, true, "0.5 4"},
        {"\"with \\\"quote\\\" and \\\\\"", MGCStringKind, true, "\"with \\\"quote\\\" and \\\\\""},
        {"noquote", MGCStringKind, false, "\"old\""},
        {"\"never closed", MGCStringKind, false, "\"old\""},
        {"255 1 2 3 4 5 6 -128", MG8CharsKind, true, "-1 1 2 3 4 5 6 -128 "},
    };
    for (const auto& c : cases) {
        std::unique_ptr<MGProperty> p;
        switch (c.kind) {
        case MGBoolKind: p = std::make_unique<MGBoolProperty>(true); break;
        case MGIntKind: p = std::make_unique<MGIntProperty>(3); break;
        case MGDoubleKind: p = std::make_unique<MGDoubleProperty>(3.0); break;
        case MGRangeKind: p = std::make_unique<MGRangeProperty>(); break;
        case MGCStringKind: p = std::make_unique<MGCStringProperty>("old"); break;
        default: p = std::make_unique<MG8CharsProperty>(); break;
        }
        p->TestAndClearChanged();
        std::istringstream is(c.text);
        p->Read(is);
        EXPECT_EQ(!is.fail(), c.ok) << c.text;
        EXPECT_TRUE(p->IsChanged()) << c.text;  // set even when the read fails
        EXPECT_EQ(Written(*p), c.after) << c.text;
    }
}

TEST(MGProperty, NumberReadingStopsBeforeTheSeparator)
{
    std::istringstream is("1.5, 2}");
    MGDoubleProperty d;
    d.Read(is);
    EXPECT_EQ(d.Get(), 1.5);
    EXPECT_EQ(is.get(), ',');
}

TEST(MGCStringProperty, WritesSetChangedOnlyWhenTheTextChanges)
{
    MGCStringProperty p("same");
    p.TestAndClearChanged();
    MGCStringProperty equal("same");
    p.Assign(equal);
    EXPECT_FALSE(p.IsChanged());
    p.Set("other");
    EXPECT_TRUE(p.TestAndClearChanged());

    MGCStringProperty none;
    MGCStringProperty empty("");
    empty.TestAndClearChanged();
    empty.Assign(none);  // no text into an empty text: nothing happens
    EXPECT_FALSE(empty.IsChanged());
    EXPECT_STREQ(empty.Get(), "");
    p.CopyValue(none);  // no text into a text: the text is removed
    EXPECT_TRUE(p.IsChanged());
    EXPECT_EQ(p.Get(), nullptr);
}

TEST(MGCStringProperty, TextsUpToTheLongestPathAreReadWholeAndLongerOnesRefused)
{
    // The longest path Linux names is read whole, escapes and all.
    std::string longest(MGCStringProperty::MaxReadLength, 'x');
    longest[7] = '"';
    longest[8] = '\\';
    MGCStringProperty written(longest.c_str());
    std::istringstream is(Written(written) + " tail");
    MGCStringProperty p("old");
    p.Read(is);
    ASSERT_FALSE(is.fail());
    EXPECT_EQ(p.Get(), longest);
    std::string rest;
    is >> rest;
    EXPECT_EQ(rest, "tail");

    // One more character fails the stream and keeps the old text: never a
    // text cut short.
    const std::string tooLong(MGCStringProperty::MaxReadLength + 1, 'y');
    std::istringstream longer("\"" + tooLong + "\" tail");
    MGCStringProperty q("old");
    q.Read(longer);
    EXPECT_TRUE(longer.fail());
    EXPECT_STREQ(q.Get(), "old");
}

TEST(MGProperty, SetValueFromRawValues)
{
    MGBoolProperty b;
    MGIntProperty i;
    MGDoubleProperty d;
    MGRangeProperty r;
    MGCStringProperty t;
    const bool bv = true;
    const std::int32_t iv = 9;
    const double dv = 2.5;
    const float rv[2] = {1.0f, 3.0f};
    b.SetValue(&bv);
    i.SetValue(&iv);
    d.SetValue(&dv);
    r.SetValue(rv);
    t.SetValue("hello");
    EXPECT_TRUE(b.Get());
    EXPECT_EQ(i.Get(), 9);
    EXPECT_EQ(d.Get(), 2.5);
    EXPECT_EQ(r.High(), 3.0f);
    EXPECT_STREQ(t.Get(), "hello");
}

TEST(NumberText, FormatsLikePrintfAndParsesStrictly)
{
    EXPECT_EQ(MGFormatGeneral(0.1f), "0.1");
    EXPECT_EQ(MGFormatGeneral(100000.0), "100000");
    EXPECT_EQ(MGFormatGeneral(1000000.0), "1e+06");
    EXPECT_EQ(MGFormatFixed(0.0, 2, true), "+0.00");
    EXPECT_EQ(MGFormatFixed(-6.0206, 2, true), "-6.02");
    EXPECT_EQ(MGFormatInt(5, 3), "  5");
    double v = 0;
    for (const char* bad : {"", "-", "+-1", "--1", "1e", "e5", "1x", " 1", "infinity", "0x10"})
        EXPECT_FALSE(MGParseNumber(bad, bad + std::strlen(bad), v)) << bad;
    for (const char* good : {"1", "-1.5", "+.5", "2.", "1e3", "1E-3"})
        EXPECT_TRUE(MGParseNumber(good, good + std::strlen(good), v)) << good;
}

TEST(NumberText, ValuesThatEndAsFloatsAreWrittenToComeBackAsTheSameFloat)
{
    const struct {
        double value;
        const char* text;  // what MGFormatSingle writes
    } cases[] = {
        {1.0f / 3.0f, "0.33333334"},  // 6 digits read back below the float nearest 1/3
        {1.0 / 3.0, "0.33333334"},    // a double: the text of the float it becomes
        // A double a little below the middle between two floats: its own 9
        // digits would round to the other float; the float's 8 do not.
        {0.39208932247501593, "0.39208934"},
        {2.0f / 7.0f, "0.2857143"},  // the fewest digits that give it back: 7 here
        {0.5, "0.5"},                // 6 digits suffice: the text stays as it was
        {0.25, "0.25"},
        {0.12f, "0.12"},
        {1e-05f, "1e-05"},
        {0.0, "0"},
        {1.0, "1"},
        {1.5, "1.5"},  // outside 0..1 is written as well as inside
        {1234567.0, "1234567"},
        {100000.0, "100000"},
        {-2.0, "-2"},
        {1e300, "1e+300"},  // beyond the float's range: as stored, 6 digits
        {-1e39, "-1e+39"},
        {1e-50, "1e-50"},
        {std::numeric_limits<double>::infinity(), "inf"},
        // The largest floats: their nearest 8 and 9 digits lie beyond the
        // float's range; the 8 digits cut toward zero do not.
        {std::numeric_limits<float>::max(), "3.4028234e+38"},
        {-std::numeric_limits<float>::max(), "-3.4028234e+38"},
    };
    for (const auto& c : cases) {
        const std::string text = MGFormatSingle(c.value);
        EXPECT_EQ(text, c.text) << c.value;
        double back = 0.0;
        ASSERT_TRUE(MGParseNumber(text.data(), text.data() + text.size(), back)) << text;
        if (std::fabs(c.value) <= std::numeric_limits<float>::max()) {
            // Read back within the float's range, as that float, and
            // written the same way again.
            EXPECT_LE(std::fabs(back), std::numeric_limits<float>::max()) << text;
            EXPECT_EQ(static_cast<float>(back), static_cast<float>(c.value)) << text;
            EXPECT_EQ(MGFormatSingle(back), text);
        } else {
            EXPECT_EQ(back, c.value) << text;
        }
    }
    // Every float of a sweep through 0..1 and of the 64 steps a 6-bit
    // control has, and their neighbours, comes back as itself.
    std::vector<float> floats;
    for (int k = 0; k <= 64; ++k)
        floats.push_back(static_cast<float>(k) / 64.0f);
    for (int k = 0; k <= 100000; ++k)
        floats.push_back(static_cast<float>(k) / 100000.0f);
    for (int k = 1; k < 1000; ++k)
        floats.push_back(1.0f / static_cast<float>(k));
    // The largest floats, of both signs.
    float largest = std::numeric_limits<float>::max();
    for (int k = 0; k < 100; ++k, largest = std::nextafter(largest, 0.0f)) {
        floats.push_back(largest);
        floats.push_back(-largest);
    }
    // Each is written with no more digits than the float's shortest form
    // (std::to_chars), 6 at least, and the value read back from its text is
    // written the same way (a second save changes nothing); so are the
    // doubles just beside the middles between it and its neighbours.
    auto significantDigits = [](std::string_view text) {
        text = text.substr(0, text.find('e'));
        const std::size_t first = text.find_first_not_of("-0.");
        if (first == std::string_view::npos)
            return std::size_t{1};
        std::size_t count = 0;
        for (const char c : text.substr(first))
            count += c >= '0' && c <= '9' ? 1 : 0;
        return count;
    };
    for (const float f : floats) {
        const float below = std::nextafter(f, -1.0f);
        const float above = std::nextafter(f, 2.0f);
        const double lowMiddle = (double{below} + double{f}) / 2.0;
        const double highMiddle = (double{f} + double{above}) / 2.0;
        for (const double v : {double{below}, double{f}, double{above}, std::nextafter(lowMiddle, 2.0),
                               std::nextafter(highMiddle, -1.0)}) {
            const std::string text = MGFormatSingle(v);
            double back = 0.0;
            ASSERT_TRUE(MGParseNumber(text.data(), text.data() + text.size(), back)) << text;
            ASSERT_LE(std::fabs(back), std::numeric_limits<float>::max()) << text;
            ASSERT_EQ(static_cast<float>(back), static_cast<float>(v)) << text;
            ASSERT_EQ(MGFormatSingle(back), text) << std::setprecision(17) << v;
            char shortest[32];
            const auto r = std::to_chars(shortest, shortest + sizeof shortest, static_cast<float>(v));
            ASSERT_LE(significantDigits(text), std::max<std::size_t>(significantDigits({shortest, r.ptr}), 6))
                << text << " " << std::string_view(shortest, r.ptr);
        }
    }
}

TEST(MGDoubleProperty, TheSingleTextFormIsKeptByClonesAndReadBack)
{
    const double third = 1.0f / 3.0f;
    MGDoubleProperty general(third);
    MGDoubleProperty single(third, MGDoubleText::Single);
    EXPECT_EQ(Written(general), "0.333333");
    EXPECT_EQ(Written(single), "0.33333334");
    EXPECT_EQ(Written(*general.Clone()), "0.333333");
    EXPECT_EQ(Written(*single.Clone()), "0.33333334");

    std::istringstream is(Written(single));
    MGDoubleProperty read(0.0, MGDoubleText::Single);
    read.Read(is);
    EXPECT_EQ(static_cast<float>(read.Get()), static_cast<float>(third));
    EXPECT_EQ(Written(read), "0.33333334");
}

namespace {
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};
}  // namespace

TEST(NumberText, IgnoresACommaDecimalLocale)
{
    // Streams made now take the global locale, with "," as decimal point
    // and "." grouping thousands.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    MGDoubleProperty d(1234.5);
    std::ostringstream os;
    d.Write(os);
    MGIntProperty i(1234567);
    os << ' ';
    i.Write(os);
    EXPECT_EQ(os.str(), "1234.5 1234567");
    std::istringstream is("2.25, 7");
    d.Read(is);
    EXPECT_EQ(d.Get(), 2.25);
    std::locale::global(saved);
}
