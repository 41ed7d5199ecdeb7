/*
 * Checks the contraption factory against the catalogue. This folder's types must register in
 * catalogue order, with the category and help context the catalogue gives. The engine's
 * registration must fill factory indices 0 onward with catalogue types alone. Each type must make
 * a processor with the expected inlet, outlet and property counts, and with no editor. Class
 * property info must be built once per class, not once per instance.
 */
#include "tests/contraptions/registration_support.h"

#include <set>
#include <string>

namespace {

// The types this folder registers.
const std::set<std::string>& OurTypes()
{
    // The set is built once, on the first call, and then shared by every test.
    static const std::set<std::string> names = {
        "TestGen",       "10Harmonics",  "NastyReverb",  "M2Buss",      "M3Buss",  "M4Buss",    "M6Buss",
        "M8Buss",        "M12Buss",      "S2Buss",       "S3Buss",      "S4Buss",  "S6Buss",    "S8Buss",
        "S12Buss",       "Crossfader",   "M2Mixer",      "M3Mixer",     "M4Mixer", "M6Mixer",   "M8Mixer",
        "M12Mixer",      "S2Mixer",      "S3Mixer",      "S4Mixer",     "S6Mixer", "S8Mixer",   "S12Mixer",
        "P2Mixer",       "P3Mixer",      "P4Mixer",      "P6Mixer",     "P8Mixer", "P12Mixer",  "Flanger",
        "Phaser",        "5Combs",       "RingAM",       "SDelay",      "SSpat",   "4x4Matrix", "8x8Matrix",
        "Shaper",        "DigiGrunge",   "Invert",       "MGain",       "SGain",   "QGain",     "OGain",
        "RissetFilters", "MParaEQ",      "SParaEQ",      "RissetTones", "Drums",   "Bassline",  "LoopPlayer",
        "Arpeggiator",   "DLGranulator", "BubbleBlower", "Nebuliser"};
    return names;
}

// Factory indices of the catalogue types that exist (and pass the filter),
// in catalogue order.
template <class Filter>
std::vector<std::pair<std::string, int>> IndicesInCatalogueOrder(Filter keep)
{
    std::vector<std::pair<std::string, int>> found;
    // Catalogue types that are filtered out or have no maker are left out, so the indices that
    // remain can be compared for order.
    for (const CatalogueEntry& e : Catalogue()) {
        if (!keep(e.typeName))
            continue;
        if (const PLContraptionMaker* m = PLContraptionFactory::Instance().FindMaker(e.typeName))
            found.emplace_back(e.typeName, m->GetIndex());
    }
    return found;
}

::testing::AssertionResult Increasing(const std::vector<std::pair<std::string, int>>& found)
{
    // The indices must be strictly increasing, so a duplicate index fails as well.
    for (std::size_t i = 1; i < found.size(); ++i)
        if (found[i].second <= found[i - 1].second)
            return ::testing::AssertionFailure() << found[i].first << " (" << found[i].second << ") comes after "
                                                 << found[i - 1].first << " (" << found[i - 1].second << ")";
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(CatalogueTest, TypesRegisterInCatalogueOrder)
{
    // The result is asserted only later, so the per-type metadata checks still run and report when
    // the engine registration is not complete.
    const bool byEngine = RegisterTypes();
    const auto ours = IndicesInCatalogueOrder([](const char* n) { return OurTypes().count(n) > 0; });
    EXPECT_EQ(ours.size(), OurTypes().size());
    EXPECT_TRUE(Increasing(ours));
    for (const CatalogueEntry& e : Catalogue()) {
        const bool isOurs = OurTypes().count(e.typeName) > 0;
        const PLContraptionMaker* m = PLContraptionFactory::Instance().FindMaker(e.typeName);
        // A type that is neither ours nor registered is skipped; one of ours with no maker fails
        // the next assertion.
        if (!isOurs && !m)
            continue;
        ASSERT_NE(m, nullptr) << e.typeName;
        EXPECT_STREQ(m->GetCategory(), e.category) << e.typeName;
        EXPECT_EQ(m->GetHelpContext(), e.helpContext) << e.typeName;
        if (isOurs) {
            EXPECT_FALSE(m->IsNameTypeName()) << e.typeName;
        }
        // Looking a maker up by its own index must return the same maker.
        EXPECT_TRUE(PLContraptionFactory::Instance().GetMaker(m->GetIndex()) == m);
    }

    ASSERT_TRUE(byEngine) << "PLRegisterBuiltinContraptionTypes does not register this folder's types";
    // Every catalogue type is registered, and the built-in types fill the
    // palette from index 0 in catalogue order with no other type among them:
    // "TestGen" is 0, "M2Mixer" 34 and "Nebuliser" 75.
    for (const CatalogueEntry& e : Catalogue())
        ASSERT_NE(PLContraptionFactory::Instance().FindMaker(e.typeName), nullptr) << e.typeName;
    const auto all = IndicesInCatalogueOrder([](const char*) { return true; });
    // Dense indices in catalogue order: entry i has index i, so no other type sits among the
    // built-in ones.
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].second, static_cast<int>(i)) << all[i].first;
    EXPECT_EQ(PLContraptionFactory::Instance().GetMakerCount(), static_cast<int>(Catalogue().size()));
    EXPECT_EQ(PLContraptionFactory::Instance().FindMaker("TestGen")->GetIndex(), 0);
    EXPECT_EQ(PLContraptionFactory::Instance().FindMaker("M2Mixer")->GetIndex(), 34);
    EXPECT_EQ(PLContraptionFactory::Instance().FindMaker("Nebuliser")->GetIndex(), 75);
}

using TypeAnatomyTest = DocumentTest;

TEST_F(TypeAnatomyTest, EachTypeMakesItsProcessorWithoutAnEditor)
{
    struct Row {
        const char* type;
        int inlets, outlets, properties;
    };
    const Row rows[] = {
        {"TestGen", 0, 1, 3},     {"10Harmonics", 0, 1, 12}, {"NastyReverb", 1, 2, 2}, {"M2Buss", 2, 1, 0},
        {"M12Buss", 12, 1, 0},    {"S3Buss", 6, 2, 0},       {"S12Buss", 24, 2, 0},    {"Crossfader", 4, 2, 4},
        {"M2Mixer", 2, 1, 3},     {"M6Mixer", 6, 1, 7},      {"S8Mixer", 16, 2, 9},    {"S12Mixer", 24, 2, 13},
        {"P3Mixer", 3, 2, 7},     {"P12Mixer", 12, 2, 25},   {"Invert", 1, 1, 0},      {"MGain", 1, 1, 1},
        {"SGain", 2, 2, 1},       {"QGain", 4, 4, 1},        {"OGain", 8, 8, 1},       {"4x4Matrix", 4, 4, 17},
        {"8x8Matrix", 8, 8, 65},  {"MParaEQ", 1, 1, 10},     {"SParaEQ", 2, 2, 10},    {"Flanger", 1, 1, 4},
        {"Phaser", 1, 1, 4},      {"5Combs", 1, 1, 16},      {"SDelay", 2, 2, 5},      {"RingAM", 2, 1, 2},
        {"SSpat", 1, 3, 11},      {"Shaper", 1, 1, 30},      {"DigiGrunge", 1, 1, 3},  {"RissetFilters", 1, 1, 5},
        {"RissetTones", 0, 1, 4}, {"Drums", 0, 1, 23},       {"Bassline", 1, 1, 16},   {"Arpeggiator", 0, 1, 19},
        {"LoopPlayer", 0, 2, 5},
    };
    for (const Row& r : rows) {
        PLContraption* c = Make(r.type);
        ASSERT_NE(c, nullptr) << r.type;
        // Names are the type followed by a per-type counter starting at 1, which is why the second
        // M2Mixer below becomes M2Mixer_2.
        EXPECT_EQ(c->GetName(), std::string(r.type) + "_1");
        EXPECT_EQ(c->GetInletCount(), r.inlets) << r.type;
        EXPECT_EQ(c->GetOutletCount(), r.outlets) << r.type;
        EXPECT_EQ(c->GetProcessor()->GetPropertyTable()->GetPropertyCount(), r.properties) << r.type;
        // Without the GUI, every type reports no form, and CreateForm returns null.
        EXPECT_FALSE(c->HasForm()) << r.type;  // no editors in a build without the GUI
        EXPECT_EQ(c->CreateForm(), nullptr) << r.type;
    }
    EXPECT_EQ(Make("M2Mixer")->GetName(), "M2Mixer_2");
}

TEST_F(TypeAnatomyTest, ARegistryIsFilledOncePerRun)
{
    PLContraption* first = Make("S6Mixer");
    auto* table = static_cast<MGStaticPropertyTable*>(first->GetProcessor()->GetPropertyTable());
    MGStaticPropertyTable::ClassInfo* info = table->GetClassInfo();
    const std::size_t count = info->infos.size();
    // After deleting the first instance, the new one shares the same class info. Its list still
    // holds 7 entries, so making the type again added no entries.
    document->DeleteContraption(first);
    PLContraption* again = Make("S6Mixer");
    auto* table2 = static_cast<MGStaticPropertyTable*>(again->GetProcessor()->GetPropertyTable());
    EXPECT_EQ(table2->GetClassInfo(), info);
    EXPECT_EQ(info->infos.size(), count);
    EXPECT_EQ(count, 7u);
}
