/*
 * Tests processors' static property tables, the brace-delimited value lists that the stream
 * operators write and read, and presets that clone a table's preset-flagged properties.
 * KindsProcessor supplies eight properties, six of them flagged, and counts its resets, change
 * notices and class registrations. Empty has no properties, and Unflagged registers one unflagged
 * property. A written list is "{ ", then the flagged values separated by ", ", then " }"; the read
 * tests feed this form back in.
 */
#include "signal/preset.h"
#include "tests/signal/test_processors.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Gives the processor's flagged values in list form through operator<<.
std::string State(MGSignalProcessor& p)
{
    std::ostringstream os;
    os << p;
    return os.str();
}

std::string Text(const MGPreset& p)
{
    std::ostringstream os;
    os << p;
    return os.str();
}

// Empty counts its Reset calls; having no properties, it gets the shared mgEmptyPropertyTable.
class Empty : public MGSignalProcessor {
public:
    Empty() : MGSignalProcessor(0, 0) {}
    void Process() override {}
    void Reset() override { ++resets; }
    int resets = 0;
};

// Properties but none stored.
class Unflagged : public MGSignalProcessor {
public:
    Unflagged() : MGSignalProcessor(0, 0) {}
    MGStaticPropertyTable table;
    MGDoubleProperty x{1.0};
    MGPropertyTable* GetPropertyTable() override
    {
        // The ClassInfo is a function-local static, registered only on the first call, while each
        // call points this instance's table at it. The final false passed to AddProperty keeps X
        // out of the written list, so the state reads "{  }".
        static MGStaticPropertyTable::ClassInfo info;
        if (!info.registered) {
            info.AddProperty(&table, &x, "X", &mgAbstractUnits, 0, 1, false);
            info.registered = true;
        }
        table.SetClassInfo(&info);
        return &table;
    }
    void Process() override {}
};

}  // namespace

TEST(MGStaticPropertyTable, LooksUpByIndexAndName)
{
    KindsProcessor p;
    MGPropertyTable* t = p.GetPropertyTable();
    // Of the eight properties, the six with the preset flag are the ones that appear in written
    // lists.
    EXPECT_EQ(t->GetPropertyCount(), 8);
    EXPECT_EQ(t->GetPresetPropertyCount(), 6);
    EXPECT_EQ(t->GetProperty(0), &p.a);
    EXPECT_EQ(t->GetProperty(2), &p.c);
    EXPECT_EQ(t->FindProperty("Row"), &p.row);
    EXPECT_EQ(t->IndexOfProperty("A"), 0);  // a repeated name keeps its first index
    EXPECT_EQ(t->GetProperty(7), &p.b);
    EXPECT_EQ(t->IndexOfProperty("a"), -1);  // case-sensitive
    // A lookup that misses by name or index returns the shared mgDummyProperty rather than null,
    // while GetPropertyInfo gives nullptr for any index outside 0..7.
    EXPECT_EQ(t->FindProperty("missing"), &mgDummyProperty);
    EXPECT_EQ(t->GetProperty(-1), &mgDummyProperty);
    EXPECT_EQ(t->GetProperty(8), &mgDummyProperty);
    EXPECT_EQ(t->GetPropertyInfo(8), nullptr);
    EXPECT_EQ(t->GetPropertyInfo(-1), nullptr);
    const MGPropertyInfo* info = t->GetPropertyInfo(2);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->Name(), "C");
    EXPECT_EQ(info->units, &mgFrequencyUnits);
    EXPECT_EQ(info->minimum, 20.0);
    EXPECT_EQ(info->maximum, 20000.0);
    EXPECT_TRUE(info->presetFlag);
    EXPECT_FALSE(t->GetPropertyInfo(3)->HasRange());
}

TEST(MGStaticPropertyTable, TwoInstancesShareOneRegistry)
{
    KindsProcessor p1, p2;
    p1.GetPropertyTable();
    // registrations counts for the whole class. It must stay at 1 after a second instance builds
    // its table, and both tables must point at one ClassInfo.
    const int after = KindsProcessor::registrations;
    EXPECT_EQ(p2.GetPropertyTable()->FindProperty("C"), &p2.c);
    EXPECT_EQ(KindsProcessor::registrations, after);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(p1.table.GetClassInfo(), p2.table.GetClassInfo());
}

TEST(MGSignalProcessor, WritesTheValueListOfFlaggedProperties)
{
    KindsProcessor p;
    p.GetPropertyTable();
    p.text.Set("hi");
    p.row.Set(0, 1);
    p.row.Set(3, 1);
    // The row writes a space after each of its eight values, hence the two spaces before the
    // closing brace; an empty list is "{ " and " }" run together.
    EXPECT_EQ(State(p), "{ 0.5, 440, 0, 0.1 0.9, \"hi\", 1 0 0 1 0 0 0 0  }");

    Empty e;
    EXPECT_EQ(State(e), "{  }");
    EXPECT_EQ(e.GetPropertyTable(), &mgEmptyPropertyTable());
    Unflagged u;
    EXPECT_EQ(State(u), "{  }");
}

TEST(MGSignalProcessor, ReadsValueLists)
{
    struct Case {
        const char* text;
        bool ok;
        const char* state;  // written back afterwards
    };
    const Case cases[] = {
        {"{ 1, 2, 1, 0 1, \"t\", 1 2 3 4 5 6 7 8 }", true, "{ 1, 2, 1, 0 1, \"t\", 1 2 3 4 5 6 7 8  }"},
        {"{ 0.25 }", true, "{ 0.25, 440, 0, 0.1 0.9, \"\", 0 0 0 0 0 0 0 0  }"},
        {"{  }", true, "{ 0.5, 440, 0, 0.1 0.9, \"\", 0 0 0 0 0 0 0 0  }"},
        {"{ 1, 2, 1, 0 1, \"t\", 1 2 3 4 5 6 7 8 , 9, 10, \"x\" }", true, "{ 1, 2, 1, 0 1, \"t\", 1 2 3 4 5 6 7 8  }"},
        {"{ 1; 2 }", false, "{ 1, 440, 0, 0.1 0.9, \"\", 0 0 0 0 0 0 0 0  }"},
        {"[ 1 ]", false, "{ 0.5, 440, 0, 0.1 0.9, \"\", 0 0 0 0 0 0 0 0  }"},
        {"{ 1, x }", false, "{ 1, 440, 0, 0.1 0.9, \"\", 0 0 0 0 0 0 0 0  }"},
        {"{ 1, 2", false, "{ 1, 2, 0, 0.1 0.9, \"\", 0 0 0 0 0 0 0 0  }"},
    };
    for (const auto& c : cases) {
        KindsProcessor p;
        // The " rest" appended to each list checks that a good read stops right after the closing
        // brace.
        std::istringstream is(std::string(c.text) + " rest");
        is >> p;
        EXPECT_EQ(!is.fail(), c.ok) << c.text;
        EXPECT_EQ(p.resets, 1) << c.text;  // reset first, also when the text fails
        // Reading resets the processor once and sends one change notice whatever the outcome. A
        // short list leaves the remaining values at their defaults, a failing list keeps what was
        // read before the error ("{ 1; 2 }" keeps 1), and values past the sixth are skipped.
        EXPECT_EQ(p.propertiesChanged, 1) << c.text;
        EXPECT_EQ(State(p), c.state) << c.text;
        if (c.ok) {
            std::string rest;
            is >> rest;
            EXPECT_EQ(rest, "rest") << c.text;  // the whole list consumed, nothing more
        }
    }
}

TEST(MGSignalProcessor, StateRoundTrips)
{
    KindsProcessor p;
    p.GetPropertyTable();
    // These values test the writer: many digits, a tiny negative, a range with a large exponent,
    // text holding a quote, a backslash, a brace and a comma, and the lowest row value -128.
    p.a.Set(0.123456789);
    p.c.Set(-1e-7);
    p.flag.Set(true);
    p.range.Set(-3.5f, 1e10f);
    p.text.Set("quote \" and \\ and } and ,");
    p.row.Set(7, -128);
    const std::string text = State(p);
    KindsProcessor q;
    std::istringstream is(text);
    is >> q;
    ASSERT_FALSE(is.fail());
    EXPECT_EQ(State(q), text);
    EXPECT_STREQ(q.text.Get(), "quote \" and \\ and } and ,");
}

TEST(MGPreset, NeverStoredWritesEmptyAndEmptyReadClears)
{
    KindsProcessor p;
    MGPreset preset(p.GetPropertyTable());
    // A preset that was never stored writes the empty list, and reading an empty list, with or
    // without the inner space, clears a stored preset.
    EXPECT_FALSE(preset.IsStored());
    EXPECT_EQ(Text(preset), "{  }");
    std::istringstream empty("{  }");
    empty >> preset;
    EXPECT_FALSE(preset.IsStored());
    preset.Store();
    ASSERT_TRUE(preset.IsStored());
    std::istringstream again("{ }");
    again >> preset;
    EXPECT_FALSE(preset.IsStored());
}

TEST(MGPreset, StoreRecallAndText)
{
    KindsProcessor p;
    MGPreset preset(p.GetPropertyTable());
    p.a.Set(0.75);
    p.text.Set("x");
    preset.Store();
    const MGProperty* firstClone = preset.Clones()[0].get();
    // Store clones only the six flagged properties, and a later Store reuses those clones with the
    // new values copied in.
    EXPECT_EQ(preset.Clones().size(), 6u);
    EXPECT_EQ(Text(preset), "{ 0.75, 440, 0, 0.1 0.9, \"x\", 0 0 0 0 0 0 0 0  }");
    p.a.Set(0.25);
    p.b.Set(1);  // not stored by presets
    preset.Store();
    EXPECT_EQ(preset.Clones()[0].get(), firstClone);  // the same clones, new values
    p.a.Set(0.5);
    p.c.Set(1000);
    // Clearing every changed bit shows what Recall touches. a and flag are marked changed, though
    // flag's value is equal. The equal text is left untouched, and b, which is outside the preset,
    // keeps 1.
    for (int i = 0; i < 8; ++i)
        p.GetPropertyTable()->GetProperty(i)->TestAndClearChanged();
    preset.Recall();
    EXPECT_EQ(p.a.Get(), 0.25);
    EXPECT_EQ(p.c.Get(), 440);
    EXPECT_EQ(p.b.Get(), 1);
    EXPECT_TRUE(p.a.IsChanged());
    EXPECT_TRUE(p.flag.IsChanged());
    EXPECT_FALSE(p.text.IsChanged());  // equal text: untouched
    EXPECT_FALSE(p.b.IsChanged());
    preset.Clear();
    EXPECT_FALSE(preset.IsStored());
    preset.Recall();  // nothing
}

TEST(MGPreset, ReadingFillsMissingValuesFromTheProcessorAndSkipsExtras)
{
    KindsProcessor p;
    p.GetPropertyTable();
    p.c.Set(880);
    MGPreset preset(p.GetPropertyTable());
    // Values missing from the list are taken from the processor's current properties, so c comes
    // back as 880, not 440.
    std::istringstream is("{ 0.1 } next");
    is >> preset;
    ASSERT_FALSE(is.fail());
    EXPECT_EQ(Text(preset), "{ 0.1, 880, 0, 0.1 0.9, \"\", 0 0 0 0 0 0 0 0  }");
    std::istringstream extra("{ 1, 2, 1, 0 1, \"t\", 1 2 3 4 5 6 7 8 , 9, \"}\" } next");
    extra >> preset;
    ASSERT_FALSE(extra.fail());
    EXPECT_EQ(Text(preset), "{ 1, 2, 1, 0 1, \"t\", 1 2 3 4 5 6 7 8  }");
    std::string rest;
    extra >> rest;
    // Skipping extras stops at the first closing brace, even one in quotes.
    EXPECT_EQ(rest, "\"");
    std::istringstream bad("{ 5; 6 }");
    bad >> preset;
    EXPECT_TRUE(bad.fail());
    // A failing read still leaves the preset stored, with the values read before the error, so the
    // first clone holds 5.
    EXPECT_TRUE(preset.IsStored());
    EXPECT_EQ(static_cast<MGDoubleProperty&>(*preset.Clones()[0]).Get(), 5.0);
    std::istringstream noBrace("5 }");
    noBrace >> preset;
    // A list without its opening brace fails the stream.
    EXPECT_TRUE(noBrace.fail());
}
