/*
 * Tests the MIDI mapping curve and the property controllers a Probe's controller table makes for
 * each kind of property: double, integer, bool, range and preset. MIDI values arrive on a 14-bit
 * scale and pass through the curve into the controller's limits. The double, integer and range
 * controllers set a target that Tick writes into the property, smoothed, while the bool and preset
 * controllers act at once. The table's text form is written, read back into a fresh Probe and
 * compared, including how bad input is repaired or makes the stream fail.
 */
#include "tests/engine/engine_test_support.h"

#include "platform/threads/mutex.h"

#include <cmath>

namespace {

// Slot indices of Probe's properties in its controller table.
enum ProbeIndex { Gain = 0, Steps = 1, On = 2, Band = 3, Label = 4, Hidden = 5, Fixed = 6, Offset = 7 };

class ControllerTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        c = Make("Probe");
        p = Probe(c);
        table = c->GetControllerTable();
        // Empties the shared server's queue so the test starts with no pending events.
        MidiControlServer().ClearQueue();
    }
    template <class T>
    T* Controller(int index)
    {
        return dynamic_cast<T*>(table->GetController(index));
    }
    // Ticks the table directly, one call per block, without running the graph.
    void Tick(int blocks = 1)
    {
        for (int i = 0; i < blocks; ++i)
            table->Tick(0.0);
    }
    std::string TableText()
    {
        std::ostringstream os;
        table->Write(os);
        return os.str();
    }
    // Reads a table text into a fresh Probe's table; returns that contraption.
    PLContraption* ReadTable(const std::string& text, bool& ok)
    {
        // ok is false only when reading left the stream failed; the contraption is returned either
        // way so a test can write its table back.
        PLContraption* other = Make("Probe");
        std::istringstream is(text);
        other->GetControllerTable()->Read(is);
        ok = !is.fail();
        return other;
    }

    PLContraption* c = nullptr;
    ProbeProcessor* p = nullptr;
    PLPropControllerTable* table = nullptr;
};

}  // namespace

TEST(MappingCurve, InterpolatesBetweenPointsAndGivesTheLastAtFullScale)
{
    // Inputs run 0..16384; a lookup interpolates linearly between neighbouring points.
    const PLMIDIMappingCurve curve = {{0, 0.0}, {8192, 0.2}, {16384, 1.0}};
    // 4096 is halfway from 0 to 8192, giving 0.1; 12288 is halfway from 8192 to 16384, giving 0.2
    // + 0.4 = 0.6.
    EXPECT_DOUBLE_EQ(LookupMappingCurve(curve, 4096), 0.1);
    EXPECT_DOUBLE_EQ(LookupMappingCurve(curve, 12288), 0.6);
    // 16383, the largest 14-bit value, gives the last output, 1.0, not a value just below it on
    // the line to 16384.
    EXPECT_DOUBLE_EQ(LookupMappingCurve(curve, 16383), 1.0);
    EXPECT_DOUBLE_EQ(LookupMappingCurve(curve, 0), 0.0);
    EXPECT_DOUBLE_EQ(LookupMappingCurve(DefaultMappingCurve(), 8192), 0.5);
    EXPECT_DOUBLE_EQ(LookupMappingCurve(curve, -5), 0.0);  // clamped, never read outside

    // A valid curve has at least two points, starts at 0, ends at 16384, keeps its inputs in
    // rising order and has finite outputs.
    EXPECT_TRUE(IsValidMappingCurve(curve));
    EXPECT_FALSE(IsValidMappingCurve({{0, 0.0}}));
    EXPECT_FALSE(IsValidMappingCurve({{1, 0.0}, {16384, 1.0}}));
    EXPECT_FALSE(IsValidMappingCurve({{0, 0.0}, {16000, 1.0}}));
    EXPECT_FALSE(IsValidMappingCurve({{0, 0.0}, {9000, 0.5}, {8000, 0.6}, {16384, 1.0}}));
    EXPECT_FALSE(IsValidMappingCurve({{0, 0.0}, {16384, NAN}}));
}

TEST_F(ControllerTest, GetControllerMakesOneByKindAndNoneWithoutRange)
{
    // No controller exists before the first GetController call.
    EXPECT_FALSE(table->HasControllers());
    EXPECT_EQ(table->GetController(Fixed), nullptr);  // minimum == maximum
    EXPECT_TRUE(table->HasControllers());             // but the vector is sized
    EXPECT_EQ(table->GetSlotCount(), 8);
    EXPECT_EQ(table->GetController(Label), nullptr);  // text
    EXPECT_EQ(table->GetController(-1), nullptr);
    EXPECT_EQ(table->GetController(8), nullptr);
    // Each property kind gets its own controller class.
    EXPECT_NE(Controller<PLDoublePropController>(Gain), nullptr);
    EXPECT_NE(Controller<PLIntegerPropController>(Steps), nullptr);
    EXPECT_NE(Controller<PLBoolPropController>(On), nullptr);
    EXPECT_NE(Controller<PLRangePropController>(Band), nullptr);
    // Made once, then returned again on later calls.
    EXPECT_EQ(table->GetController(Gain), table->GetController(Gain));
}

TEST_F(ControllerTest, IntegerControllerSetsItsTargetAndWritesAtTheNextTick)
{
    auto* ic = Controller<PLIntegerPropController>(Steps);
    EXPECT_EQ(ic->lower, 0.0);
    EXPECT_EQ(ic->upper, 100.0);
    // 8192 is half of 16384, so the target is the midpoint of 0..100.
    ic->OnMidiValue(8192);
    EXPECT_EQ(ic->target, 50.0);
    EXPECT_EQ(p->steps.Get(), 4);  // nothing until the tick
    Tick();
    EXPECT_EQ(p->steps.Get(), 50);
    // 16383 reaches the curve's last point, so the full upper limit.
    ic->OnMidiValue(16383);
    Tick();
    EXPECT_EQ(p->steps.Get(), 100);

    // Set elsewhere (an editor): the controller follows without writing.
    p->steps.Set(7);
    // With the change flag cleared, IsChanged below shows whether the tick wrote the property.
    p->steps.TestAndClearChanged();
    Tick();
    EXPECT_FALSE(p->steps.IsChanged());
    EXPECT_EQ(ic->current, 7.0);
    EXPECT_EQ(ic->target, 7.0);
}

TEST_F(ControllerTest, SmoothedNegativeIntegerReachesItsTarget)
{
    auto* ic = Controller<PLIntegerPropController>(Offset);
    // With smoothing, current approaches the target over several ticks, and the property gets
    // current rounded to the nearest integer (floor of current + 0.5), negative values included.
    ic->SetSmoothing(1.0f);
    p->offset.Set(-60);
    Tick();  // follows the new value
    ic->target = -49.0;
    for (int i = 0; i < 300; ++i) {
        Tick();
        EXPECT_EQ(p->offset.Get(), std::floor(ic->current + 0.5)) << i;
    }
    EXPECT_EQ(p->offset.Get(), -49);
    // After 300 ticks current has settled exactly on the target.
    EXPECT_EQ(ic->current, ic->target);
}

TEST_F(ControllerTest, SmoothingCoefficients)
{
    auto* dc = Controller<PLDoublePropController>(Gain);
    dc->SetSmoothing(1.0f);
    // The feedback and input coefficients add up to 1 at each setting; smoothing 0 passes the
    // target through at once.
    EXPECT_NEAR(dc->FeedbackCoefficient(), 0.9641872, 1e-7);
    EXPECT_NEAR(dc->InputCoefficient(), 0.0358128, 1e-7);
    dc->SetSmoothing(0.1f);
    EXPECT_NEAR(dc->FeedbackCoefficient(), 0.6971461, 1e-7);
    dc->SetSmoothing(0.0f);
    EXPECT_EQ(dc->InputCoefficient(), 1.0);
    EXPECT_EQ(dc->FeedbackCoefficient(), 0.0);

    dc->SetSmoothing(1.0f);
    p->gain.Set(0.0);
    // The tick adopts the value 0 just set on the property.
    Tick();
    dc->OnMidiValue(8192);  // half of 0..2
    EXPECT_EQ(dc->target, 1.0);
    // One smoothed step from 0 toward 1: 0 × 0.9641872 + 1 × 0.0358128.
    Tick();
    EXPECT_NEAR(p->gain.Get(), 0.0358128, 1e-7);
}

TEST_F(ControllerTest, BoolControllerSwitchesAtTheMiddle)
{
    auto* bc = Controller<PLBoolPropController>(On);
    // Acts without a tick: 8192 and above is on, anything below is off.
    bc->OnMidiValue(8192);
    EXPECT_TRUE(p->on.Get());
    bc->OnMidiValue(8191);
    EXPECT_FALSE(p->on.Get());
}

TEST_F(ControllerTest, PresetControllerRecallsStoredSlotsOnly)
{
    PLPresetPropController* pc = table->GetPresetController();
    p->gain.Set(0.25);
    c->StorePreset(3);
    p->gain.Set(1.5);
    // StorePreset(0) also makes slot 0 current, so the recall of slot 3 is a real change.
    c->StorePreset(0);  // current is now 0
    // The value divided by 128 picks the slot: 384 is slot 3.
    pc->OnMidiValue(128 * 3);
    EXPECT_EQ(c->GetCurrentPreset(), 3);
    EXPECT_EQ(p->gain.Get(), 0.25);
    pc->OnMidiValue(128 * 5);  // empty slot
    EXPECT_EQ(c->GetCurrentPreset(), 3);
    pc->OnMidiValue(2560);  // slot 20 does not exist
    EXPECT_EQ(c->GetCurrentPreset(), 3);
}

TEST_F(ControllerTest, RangeControllerClampsItsTargetsToTheLimits)
{
    auto* rc = Controller<PLRangePropController>(Band);
    EXPECT_FLOAT_EQ(rc->centre, 0.5f);
    EXPECT_FLOAT_EQ(rc->width, 0.5f);
    // The targets are the centre minus and plus half the width, clamped to the property's 0..1.
    rc->width = 1.2f;
    rc->OnCentreValue(8192);  // centre 0.5: ends -0.1 and 1.1
    EXPECT_EQ(rc->targetLow, 0.0f);
    EXPECT_EQ(rc->targetHigh, 1.0f);
    Tick();
    EXPECT_EQ(p->band.Low(), 0.0f);
    EXPECT_EQ(p->band.High(), 1.0f);
}

TEST_F(ControllerTest, TextOfEachKind)
{
    table->GetPresetController();
    // With only the preset controller made, the slot vector is still unsized and the text ends
    // with *; the preset keeps -1 -1 for its limits and writes an empty curve.
    EXPECT_EQ(TableText(), "-1 -1 0 { } 0 0 30 -1 0 0 0 {  } *");

    auto* dc = Controller<PLDoublePropController>(Gain);
    dc->client.SetSource(0xB0, 0, 7);
    Controller<PLBoolPropController>(On);
    Controller<PLRangePropController>(Band)->SetSmoothing(0.5f);
    // Once slots exist, each of the eight is written in order, with . for a slot without a
    // controller; Gain's source, controller 7 on channel 0, is written as 176 0 7, and Band writes
    // the type, channel and number of both its sources.
    EXPECT_EQ(TableText(),
              "-1 -1 0 { } 0 0 30 -1 0 0 0 {  } "                          // preset
              "0 2 0 { {0,0}, {16384,1} } 0 0 30 -1 176 0 7 {  }  "        // Gain
              ". "                                                         // Steps
              "-1 -1 0 { } 0 0 30 -1 0 0 0 {  }  "                         // On
              "0 1 0.5 { {0,0}, {16384,1} } 0 0 30 -1 0 0 0 0 0 0 {  }  "  // Band: two sources
              ". . . . ");
}

TEST_F(ControllerTest, TableTextReadsBackAndRegistersSources)
{
    table->GetPresetController()->client.SetSource(0xC0, 2, 0);
    auto* ic = Controller<PLIntegerPropController>(Steps);
    ASSERT_NE(ic, nullptr);
    ic->lower = 10.0;
    ic->upper = 20.0;
    ic->SetSmoothing(0.25f);
    ic->curve = {{0, 0.0}, {4096, 0.8}, {16384, 1.0}};
    ic->client.SetSource(0xB0, 0, 7);
    ic->storedBool = true;
    ic->storedInt1 = 12;
    ic->entries = {{0.5, 3}, {0.75, -2}};
    auto* rc = Controller<PLRangePropController>(Band);
    ASSERT_NE(rc, nullptr);
    rc->centreClient.SetSource(0xF0, 3, 1);
    rc->widthClient.SetSource(0xE0, 3, 0);
    // Holds every field changed above, so the round trip covers each of them.
    const std::string text = TableText();

    bool ok = false;
    // Reads into a second Probe; writing its table again must give exactly the same text.
    PLContraption* other = ReadTable(text, ok);
    ASSERT_TRUE(ok);
    PLPropControllerTable* t = other->GetControllerTable();
    std::ostringstream again;
    t->Write(again);
    EXPECT_EQ(again.str(), text);
    // The curve and smoothing come back as they were set.
    auto* ric = dynamic_cast<PLIntegerPropController*>(t->PeekController(Steps));
    ASSERT_NE(ric, nullptr);
    EXPECT_EQ(ric->curve.size(), 3u);
    EXPECT_EQ(ric->curve[1].input, 4096);
    EXPECT_EQ(ric->curve[1].output, 0.8);
    EXPECT_EQ(ric->GetSmoothing(), 0.25f);

    // The source read reaches the controller through the server at once.
    document->DeleteContraption(c);  // its own controller on the same key goes
    c = nullptr;
    // Dispatch runs under the graph lock, as the audio thread holds it for a block.
    platform::LockGuard graph(document->GetSignalContext()->lock);
    // 127 becomes 127 << 7 = 16256 on the 14-bit scale, so the target is lower + curve(16256) ×
    // (upper - lower).
    MidiControlServer().ReceiveMidiAt(0, 0xB0, 7, 127);
    MidiControlServer().DispatchUntil(0);
    EXPECT_DOUBLE_EQ(ric->target, 10.0 + LookupMappingCurve(ric->curve, 127 << 7) * 10.0);
}

TEST_F(ControllerTest, ReaderChecksWhatItReads)
{
    struct Case {
        const char* text;
        bool ok;             // the stream is good afterwards
        const char* expect;  // the table written back
    };
    // The leading . . means no preset controller and no Gain controller, so the fields that follow
    // belong to Steps, whose registered range is 0..100; a full table written back ends with six
    // more dots for the remaining slots.
    const Case cases[] = {
        // -1 -1 stands for the property's range; 5 5 is kept.
        {". . -1 -1 0 { {0,0}, {16384,1} } 0 0 30 -1 0 0 0 {  } ", true,
         ". . 0 100 0 { {0,0}, {16384,1} } 0 0 30 -1 0 0 0 {  }  . . . . . . "},
        {". . 5 5 0 { {0,0}, {16384,1} } 0 0 30 -1 0 0 0 {  } ", true,
         ". . 5 5 0 { {0,0}, {16384,1} } 0 0 30 -1 0 0 0 {  }  . . . . . . "},
        // Finite limits are kept as read, even outside the registered range
        // (0..100); one that is not a finite number takes that end of it.
        {". . 200 -3 0 { {0,0}, {16384,1} } 0 0 30 -1 0 0 0 {  } ", true,
         ". . 200 -3 0 { {0,0}, {16384,1} } 0 0 30 -1 0 0 0 {  }  . . . . . . "},
        {". . -1e300 nan 0 { {0,0}, {16384,1} } 0 0 30 -1 0 0 0 {  } ", true,
         ". . -1e+300 100 0 { {0,0}, {16384,1} } 0 0 30 -1 0 0 0 {  }  . . . . . . "},
        {". . inf -inf 0 { {0,0}, {16384,1} } 0 0 30 -1 0 0 0 {  } ", true,
         ". . 0 100 0 { {0,0}, {16384,1} } 0 0 30 -1 0 0 0 {  }  . . . . . . "},
        // A curve of the wrong shape becomes the default curve.
        {". . 0 100 0 { {0,0}, {9000,0.5}, {8000,1} } 0 0 30 -1 0 0 0 {  } ", true,
         ". . 0 100 0 { {0,0}, {16384,1} } 0 0 30 -1 0 0 0 {  }  . . . . . . "},
        {". . 0 100 0 { {0,0} } 0 0 30 -1 0 0 0 {  } ", true,
         ". . 0 100 0 { {0,0}, {16384,1} } 0 0 30 -1 0 0 0 {  }  . . . . . . "},
        // A source off the MIDI channels or numbers drops the entry.
        {". . 0 100 0 { {0,0}, {16384,1} } 0 0 30 -1 176 16 7 {  } ", true, ". . . . . . . . . "},
        {". . 0 100 0 { {0,0}, {16384,1} } 0 0 30 -1 176 0 128 {  } ", true, ". . . . . . . . . "},
        // An unknown source type becomes none.
        {". . 0 100 0 { {0,0}, {16384,1} } 0 0 30 -1 99 0 7 {  } ", true,
         ". . 0 100 0 { {0,0}, {16384,1} } 0 0 30 -1 0 0 7 {  }  . . . . . . "},
        // Braces with any blank space between them are an empty list.
        {". . 0 100 0 { {0,0}, {16384,1} } 0 0 30 -1 0 0 0 {} ", true,
         ". . 0 100 0 { {0,0}, {16384,1} } 0 0 30 -1 0 0 0 {  }  . . . . . . "},
        // A text that ends early leaves the rest empty.
        {". . 0 100 0 { {0,0}, {16384,1} } 0 0 30 -1 0 0 0 {  }", true,
         ". . 0 100 0 { {0,0}, {16384,1} } 0 0 30 -1 0 0 0 {  }  . . . . . . "},
        {". *", true, ". *"},
        {"", true, ". *"},
        // A controller where the property cannot have one, a stored bool of
        // 2, a number that does not read: the stream fails.
        {". . . . . 0 1 0 { } 0 0 30 -1 0 0 0 {  } ", false, nullptr},
        {". . 0 100 0 { {0,0}, {16384,1} } 0 2 30 -1 0 0 0 {  } ", false, nullptr},
        {". . 0 x 0 { {0,0}, {16384,1} } 0 0 30 -1 0 0 0 {  } ", false, nullptr},
    };
    // Each case reads into a fresh Probe and, where a text is expected, writes the table back for
    // comparison.
    for (const Case& k : cases) {
        bool ok = false;
        PLContraption* other = ReadTable(k.text, ok);
        EXPECT_EQ(ok, k.ok) << k.text;
        if (k.expect) {
            std::ostringstream os;
            other->GetControllerTable()->Write(os);
            EXPECT_EQ(os.str(), k.expect) << k.text;
        }
        // Deleting each probe takes its controllers, and the sources they registered, away before
        // the next case.
        document->DeleteContraption(other);
    }
}
