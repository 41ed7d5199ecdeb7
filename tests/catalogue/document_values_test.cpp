// Whatever numbers a document holds, no registered type sends a NaN or an
// infinity out of its outlets. Each property is read from its text as a
// document's value list gives it (NaN, the infinities, 0, -1000, +-1e30,
// +-3e38; integer properties their extremes; ranges also with one end so,
// and inverted), alone and with every other property of the type at the
// same value, and a few blocks run with noise on the inlets, the clock
// running fast and every level up. The input and output types stand aside:
// they need devices.

#include "tests/catalogue/catalogue_patch.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace catalogue;

// One value of the table, as each kind of property writes it.
struct StoredValue {
    const char* number;   // double properties and each end of a range
    const char* integer;  // int properties (the extremes where the number has none)
    const char* flag;     // bool properties
    const char* bytes;    // one byte of an eight-byte property (its low byte is kept)
};

constexpr StoredValue Values[] = {
    {"nan", "0", "1", "0"},
    {"inf", "2147483647", "1", "127"},
    {"-inf", "-2147483648", "1", "-128"},
    {"0", "0", "0", "0"},
    {"-1000", "-1000", "1", "-1000"},
    {"1e30", "2147483647", "1", "127"},
    {"-1e30", "-2147483648", "1", "-128"},
    {"3e38", "2147483647", "1", "127"},  // near the largest float
    {"-3e38", "-2147483648", "1", "-128"},
};

// Blocks run per case, at a tempo that gives about one clock tick per
// block: the sequencers start and release notes and hits in them.
constexpr int Blocks = 8;
constexpr double Tempo = 480.0;

// A property's text for a value; empty for the kinds the table leaves alone
// (texts: the sample files stay as the patch set them).
std::string TextOf(const MGProperty* p, const StoredValue& v)
{
    switch (p->Kind()) {
    case MGBoolKind: return v.flag;
    case MGIntKind: return v.integer;
    case MGDoubleKind: return v.number;
    case MGRangeKind: return std::string(v.number) + " " + v.number;
    case MG8CharsKind: {
        std::string s;
        for (int i = 0; i < 8; ++i)
            s += std::string(v.bytes) + " ";
        return s;
    }
    default: return {};
    }
}

// The range's ends swapped, as text.
std::string Inverted(const MGProperty* p)
{
    float lo = 0.0f, hi = 0.0f;
    static_cast<const MGRangeProperty*>(p)->Get(lo, hi);
    std::ostringstream os;
    os << hi << " " << lo;
    return os.str();
}

// What one case writes: property index and text.
using Setting = std::vector<std::pair<int, std::string>>;

struct Case {
    std::string what;
    Setting setting;
};

// Every case for the properties of t: each value for every property at
// once, then for each property alone; a range also with one end at the
// value and the other as it was; and every range inverted.
std::vector<Case> CasesFor(MGPropertyTable* t)
{
    std::vector<Case> cases;
    const int n = t->GetPropertyCount();
    for (const StoredValue& v : Values) {
        Case all{std::string("every property ") + v.number, {}};
        for (int i = 0; i < n; ++i)
            if (std::string text = TextOf(t->GetProperty(i), v); !text.empty())
                all.setting.emplace_back(i, text);
        cases.push_back(all);
        for (const auto& [i, text] : all.setting) {
            const std::string name = t->GetPropertyInfo(i)->Name();
            cases.push_back({name + " " + text, {{i, text}}});
            if (t->GetProperty(i)->Kind() == MGRangeKind) {
                float lo = 0.0f, hi = 0.0f;
                static_cast<const MGRangeProperty*>(t->GetProperty(i))->Get(lo, hi);
                std::ostringstream low, high;
                low << lo << " " << v.number;
                high << v.number << " " << hi;
                cases.push_back({name + " " + low.str(), {{i, low.str()}}});
                cases.push_back({name + " " + high.str(), {{i, high.str()}}});
            }
        }
    }
    Case inverted{"every range inverted", {}};
    for (int i = 0; i < n; ++i)
        if (t->GetProperty(i)->Kind() == MGRangeKind)
            inverted.setting.emplace_back(i, Inverted(t->GetProperty(i)));
    if (!inverted.setting.empty()) {
        cases.push_back(inverted);
        for (const auto& [i, text] : inverted.setting)
            cases.push_back({std::string(t->GetPropertyInfo(i)->Name()) + " " + text, {{i, text}}});
    }
    return cases;
}

class DocumentValues : public CatalogueTest {
protected:
    // A new patch around the type with the setting read in; false when a
    // sample of a few blocks is not finite. Notes in sounded whether an
    // outlet gave a sample other than 0.
    bool RunsFinite(const std::string& type, const Setting& setting, bool& sounded)
    {
        document->Clear();
        PLContraption* c = Build(type);
        EXPECT_NE(c, nullptr);
        if (!c)
            return true;
        MakeItSound(c, FirstSample);
        MGPropertyTable* t = c->GetProcessor()->GetPropertyTable();
        for (const auto& [i, text] : setting) {
            std::istringstream is(text);
            t->GetProperty(i)->Read(is);
        }
        document->SetTempo(Tempo);
        document->StartClock();
        for (int b = 0; b < Blocks; ++b) {
            document->ProcessBlock();
            if (!OutputsFinite(c))
                return false;
            MGSignalProcessor* p = c->GetProcessor();
            for (int o = 0; o < p->OutletCount(); ++o)
                for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                    sounded = sounded || p->OutletSignal(o)[i] != 0.0f;
        }
        return true;
    }
};

}  // namespace

TEST_F(DocumentValues, NoTypeSendsNonFiniteSamplesWhateverItsPropertiesHold)
{
    PLContraptionFactory& factory = PLContraptionFactory::Instance();
    ASSERT_GT(factory.GetMakerCount(), 0);
    int types = 0;
    std::size_t cases = 0;
    for (int index = 0; index < factory.GetMakerCount(); ++index) {
        const PLContraptionMaker* maker = factory.GetMaker(index);
        if (std::string(maker->GetCategory()) == "Input / Output")
            continue;
        const std::string type = maker->GetTypeName();
        document->Clear();
        PLContraption* c = Build(type);
        ASSERT_NE(c, nullptr) << type;
        const bool outlets = c->GetProcessor()->OutletCount() > 0;
        const std::vector<Case> all = CasesFor(c->GetProcessor()->GetPropertyTable());
        bool sounded = false;
        for (const Case& k : all)
            EXPECT_TRUE(RunsFinite(type, k.setting, sounded)) << type << " with " << k.what;
        // The patch plays: some case gives the outlets a signal.
        EXPECT_EQ(sounded, outlets) << type;
        ++types;
        cases += all.size();
    }
    EXPECT_GT(types, 40);
    RecordProperty("cases", static_cast<int>(cases));
}
