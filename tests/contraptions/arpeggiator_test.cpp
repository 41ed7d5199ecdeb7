/*
 * Tests the arpeggiator on a clock rig that plays whole blocks and stops at chosen clock ticks.
 * The tests cover its property table and start state, which note each step picks under each
 * setting, glides after tied steps, when Mute takes effect, what a stopped clock does, phase
 * bounds under full feedback, and how out-of-range notes fold. The helpers turn the glide target
 * back into a note number. Each step is read six ticks after the one before. Every case builds a
 * new rig under the same fixed seed, so random skips, repeats and directions come out the same on
 * each run.
 */
#include "clock_rig.h"

#include "contraptions/generators/arpeggiator.h"
#include "contraptions/generators/sequencer_tables.h"

#include <cmath>
#include <functional>
#include <sstream>
#include <vector>

namespace {

using ArpRig = ClockRig<PLArpeggiator>;

// The note whose frequency the glide aims at, or -1.
int TargetNote(const PLArpeggiator& a)
{
    // The search compares frequencies exactly, so it finds a note only while the target equals a
    // table frequency; a target between table notes gives -1.
    for (int n = 0; n < 128; ++n)
        if (PLNoteFrequency(n) == a.glide.target)
            return n;
    return -1;
}

// The notes of the first steps, each read after its step's tick.
std::vector<int> NotesOfSteps(ArpRig& r, int steps)
{
    std::vector<int> notes;
    for (int k = 0; k < steps; ++k) {
        // Step k starts at tick 6k, so step 0 is read at tick 0 and step 3 at tick 18.
        r.ThroughTick(6 * k);
        notes.push_back(TargetNote(*r.processor));
    }
    return notes;
}

}  // namespace

TEST(ArpeggiatorTest, PropertiesAndStartState)
{
    ArpRig r;
    PLArpeggiator* a = r.processor;
    ASSERT_NO_FATAL_FAILURE(ExpectProperties(a->GetPropertyTable(),
                                             {{"Volume", &mgAbstractUnits, 0.0, 1.0},
                                              {"Mute", &mgAbstractUnits, 0.0, 1.0},
                                              {"Osc1Waveform", &mgAbstractUnits, 0.0, 2.0},
                                              {"Osc2Waveform", &mgAbstractUnits, 0.0, 2.0},
                                              {"Osc2Transpose", &mgAbstractUnits, 0.0, 24.0},
                                              {"DetuneAmount", &mgAbstractUnits, 0.0, 1.0},
                                              {"OscBalance", &mgAbstractUnits, 0.0, 1.0},
                                              {"OscFeedback", &mgAbstractUnits, 0.0, 1.0},
                                              {"Glide", &mgAbstractUnits, 0.0001, 1.0},
                                              {"Direction", &mgAbstractUnits, 0.0, 3.0},
                                              {"BaseOctave", &mgAbstractUnits, 1.0, 8.0},
                                              {"CycleTranspose", &mgAbstractUnits, 1.0, 12.0},
                                              {"Range", &mgAbstractUnits, 1.0, 8.0},
                                              {"RandomSkip", &mgFractionUnits, 0.0, 1.0},
                                              {"RandomRepeat", &mgFractionUnits, 0.0, 1.0},
                                              {"CycleLength", &mgAbstractUnits, 0.0, 1024.0},
                                              {"Notes", &mgAbstractUnits, 0.0, 0.0},
                                              {"Triggers", &mgAbstractUnits, 0.0, 0.0},
                                              {"Ties", &mgAbstractUnits, 0.0, 0.0}}));
    std::ostringstream os;
    a->WriteState(os);
    // WriteState writes the 19 values in property-table order. Reading the defaults from the test
    // cases: Range 1, CycleTranspose 12, BaseOctave 4 (base note 48) and Direction 0 (up).
    EXPECT_EQ(os.str(), "{ 0, 0, 1, 1, 0, 0.05, 0.5, 0, 0.2, 0, 4, 12, 1, 0, 0, 0, 145, -1, 0 }");
    EXPECT_EQ(a->InletCount(), 0);
    EXPECT_EQ(a->OutletCount(), 1);
    EXPECT_EQ(a->oscillator1.table, &a->sawTable);
    EXPECT_EQ(a->oscillator2.table, &a->squareTable);
    EXPECT_NEAR(a->volume.a, 0.999858, 1e-6);
    EXPECT_EQ(a->glide.current, 440.0f);

    // A new arpeggiator is silent (Volume 0), its first block sets balance
    // and oscillator 2's ratio.
    r.Blocks(3);
    EXPECT_TRUE(BlockIs(a->OutletSignal(0), [](auto) { return 0.0f; }));
    // With OscBalance 0.5 the two gains are equal-power: each gain squared is 0.5, so each gain is
    // about 0.7071.
    EXPECT_FLOAT_EQ(a->g1 * a->g1, 0.5f);
    EXPECT_FLOAT_EQ(a->g2 * a->g2, 0.5f);
    // The oscillator 2 ratio is 1 + 0.059463094359 × DetuneAmount (0.05), which is about
    // 1.0029732.
    EXPECT_FLOAT_EQ(a->ratio, static_cast<float>(1.0 + 0.059463094359 * 0.05));
}

// The walk, one note per triggered step at 120 beats per minute, from the
// defaults: pitch set 0, 4, 7 over base note 48, one pass, up, every step
// triggered.
TEST(ArpeggiatorTest, TheWalkOfTheNotes)
{
    const struct {
        const char* name;
        std::function<void(PLArpeggiator&)> set;
        std::vector<int> notes;
    } cases[] = {
        {"defaults (up): the walk advances before it tests", [](PLArpeggiator&) {}, {52, 55, 48, 52, 55, 48}},
        {"range 2, transposed by 7",
         [](PLArpeggiator& a) {
             // With Range 2 the second pass adds 7 to the set: 55, 59, 62. After that the walk
             // returns to the first pass at 48.
             a.Range.Set(2);
             a.CycleTranspose.Set(7);
         },
         {52, 55, 55, 59, 62, 48, 52}},
        {"up and down, turning past the ends",
         [](PLArpeggiator& a) { a.Direction.Set(2); },
         {52, 55, 52, 48, 52, 55, 52, 48, 52}},
        {"down", [](PLArpeggiator& a) { a.Direction.Set(1); }, {55, 52, 48, 55, 52, 48}},
        {"down, restarting at the top every 4 steps",
         [](PLArpeggiator& a) {
             // The walk goes 55, 52, 48, 55 and then restarts at the top at step 4, so 55 plays
             // twice in a row.
             a.Direction.Set(1);
             a.CycleLength.Set(4);
         },
         {55, 52, 48, 55, 55, 52, 48, 55, 55}},
        {"up, restarting every 2 steps", [](PLArpeggiator& a) { a.CycleLength.Set(2); }, {52, 55, 52, 55, 52}},
        {"an empty pitch set stops at the advance limit", [](PLArpeggiator& a) { a.Notes.Set(0); }, {50, 52, 54}},
        {"every step repeats", [](PLArpeggiator& a) { a.RandomRepeat.Set(1.0); }, {48, 48, 48}},
        {"every step skips", [](PLArpeggiator& a) { a.RandomSkip.Set(1.0); }, {55, 52, 48, 55}},
        {"triggers on even steps", [](PLArpeggiator& a) { a.Triggers.Set(0x55555555); }, {52, 52, 55, 55, 48}},
        {"notes past 127 fold down by octaves",
         [](PLArpeggiator& a) {
             // Base 96 gives 100, 103 and, a pass higher, 108 up to 127. The next pass gives 132,
             // 136, 139, and each folds down by 12 to 120, 124, 127.
             a.BaseOctave.Set(8);
             a.Range.Set(8);
         },
         {100, 103, 108, 112, 115, 120, 124, 127, 120, 124, 127}},
        {"notes below 0 fold up by octaves", [](PLArpeggiator& a) { a.BaseOctave.Set(-1); }, {4, 7, 0, 4}},
    };
    // Each case gets a new rig and the same seed, so cases cannot disturb each other's random
    // draws.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixedSeed seed(11);
        ArpRig r;
        c.set(*r.processor);
        EXPECT_EQ(NotesOfSteps(r, static_cast<int>(c.notes.size())), c.notes);
    }

    // At random, a new position of the set every time.
    FixedSeed seed(11);
    ArpRig r;
    r.processor->Direction.Set(3);
    const std::vector<int> notes = NotesOfSteps(r, 40);
    for (std::size_t k = 0; k < notes.size(); ++k) {
        // With random direction, every note must come from the set, and two steps in a row never
        // play the same note.
        EXPECT_TRUE(notes[k] == 48 || notes[k] == 52 || notes[k] == 55) << k;
        if (k > 0) {
            EXPECT_NE(notes[k], notes[k - 1]) << k;
        }
    }
}

// A note after a tied step glides toward its pitch; others jump.
TEST(ArpeggiatorTest, TiedNotesGlide)
{
    ArpRig r;
    PLArpeggiator* a = r.processor;
    // Bit n of Ties marks step n, so bit 1 makes step 2 glide.
    a->Ties.Set(1 << 1);  // the note after step 1 glides
    r.ThroughTick(6);
    // Step 1 follows an untied step, so its pitch jumps at once and current already equals target.
    EXPECT_NEAR(a->glide.current, a->glide.target, 1e-3);
    r.ThroughTick(12);
    EXPECT_EQ(a->glide.target, PLNoteFrequency(48));
    // Step 2 has only begun its glide from 55 down to 48, so it is still well above the target
    // frequency.
    EXPECT_GT(a->glide.current - a->glide.target, 20.0f);  // on its way down from 55
    r.ThroughTick(18);
    EXPECT_NEAR(a->glide.current, a->glide.target, 1e-3);

    // The pattern wraps: the tie of step 31 glides into step 0.
    ArpRig wrap;
    // The shift is done on an unsigned value and then cast, because bit 31 is the sign bit of the
    // int32 Ties value.
    wrap.processor->Ties.Set(static_cast<std::int32_t>(1u << 31));
    wrap.ThroughTick(0);
    // With bit 31 set, step 0 glides from the starting 440 Hz instead of jumping to its note.
    EXPECT_GT(wrap.processor->glide.current - wrap.processor->glide.target, 100.0f);  // from 440 Hz
}

// Muting at step 3 silences the output from step 16 on; while muted the
// oscillators stand still. A stopped clock takes no new notes; the drone
// keeps its last pitch and Mute is taken at once at position 0.
TEST(ArpeggiatorTest, MuteAndTheStoppedClock)
{
    ArpRig r;
    PLArpeggiator* a = r.processor;
    a->Volume.Set(1.0);
    r.ThroughTick(18);
    // Mute is set at step 3 (tick 18).
    a->Mute.Set(true);
    // The mute is held back until the pattern returns to step 0, so up to tick 95 the output still
    // sounds.
    r.ThroughTick(95);
    EXPECT_FALSE(a->muteLatch);
    EXPECT_GT(Energy(a->OutletSignal(0)), 0.0);
    // Tick 96 is 16 steps of 6 ticks, so the latch is taken there.
    r.ThroughTick(96);
    EXPECT_TRUE(a->muteLatch);
    // The sample before the tick's sample still sounds, and every sample from it on is zero, so
    // the mute lands exactly on the tick.
    const int from = ArpRig::SampleOfTick(96);
    EXPECT_NE(a->OutletSignal(0)[static_cast<std::uint32_t>(from - 1)], 0.0f);
    for (std::uint32_t i = static_cast<std::uint32_t>(from); i < MGBlockSize; ++i)
        ASSERT_EQ(a->OutletSignal(0)[i], 0.0f) << i;
    // While muted, the oscillator phase does not move across later blocks.
    const double phase = a->oscillator1.phase;
    r.Blocks(5);
    EXPECT_EQ(a->oscillator1.phase, phase);
    EXPECT_TRUE(BlockIs(a->OutletSignal(0), [](auto) { return 0.0f; }));

    ArpRig stopped;
    PLArpeggiator* s = stopped.processor;
    s->Volume.Set(1.0);
    stopped.ThroughTick(6);
    // This stops the clock at position 0. After it, no step starts, so the glide target stays
    // where step 1 left it.
    stopped.Clock(0.0, Spt120, false);
    const float pitch = s->glide.target;
    stopped.Blocks(50);
    EXPECT_EQ(s->glide.target, pitch);
    EXPECT_GT(Energy(s->OutletSignal(0)), 0.0);
    s->Mute.Set(true);
    stopped.Block();
    // With the clock stopped, one block is enough for Mute to latch; the running clock had to wait
    // for step 0.
    EXPECT_TRUE(s->muteLatch);
}

// Full feedback drives the increments negative at times: the phases run
// backwards and stay inside the tables.
TEST(ArpeggiatorTest, FeedbackKeepsThePhasesInTheTables)
{
    ArpRig r;
    PLArpeggiator* a = r.processor;
    a->Volume.Set(1.0);
    a->OscFeedback.Set(1.0);
    a->Osc1Waveform.Set(2);
    a->Osc2Waveform.Set(0);
    // Full feedback with oscillator 2 two octaves up is the setting this test uses to make the
    // increments go negative.
    a->Osc2Transpose.Set(24.0);
    bool backwards = false;
    for (int b = 0; b < 400; ++b) {
        r.Block();
        // The flag stays set once any block has shown a negative increment on either oscillator.
        backwards = backwards || a->oscillator1.increment < 0.0 || a->oscillator2.increment < 0.0;
        for (const MGFMOscillator* o : {&a->oscillator1, &a->oscillator2})
            ASSERT_TRUE(o->phase >= 0.0 && o->phase <= 1024.0) << b;
        for (std::uint32_t i = 0; i < MGBlockSize; ++i)
            ASSERT_TRUE(std::isfinite(a->OutletSignal(0)[i])) << b;
    }
    EXPECT_TRUE(backwards);
    // Waveform 0 puts the sine table on oscillator 2.
    EXPECT_EQ(a->oscillator2.table, &a->sineTable);
}

TEST(ArpeggiatorTest, NotesFoldIntoTheTable)
{
    const struct {
        std::int64_t in;
        int out;
    } cases[] = {
        {0, 0},  {127, 127}, {128, 116}, {139, 127}, {140, 116},       {187, 127},        {-1, 11},
        {-5, 7}, {-12, 0},   {-13, 11},  {-128, 4},  {1LL << 40, 124}, {-(1LL << 40), 8},
    };
    for (const auto& c : cases) {
        // Notes above 127 land in 116 to 127 and notes below 0 land in 0 to 11. For example 187
        // becomes 127, -128 becomes 4, and 2^40 becomes 124.
        EXPECT_EQ(PLFoldNote(c.in), c.out) << c.in;
        // Folding keeps the pitch class. Adding 12 before the second % makes a negative remainder
        // positive: -13 % 12 is -1, which becomes 11.
        EXPECT_EQ(PLFoldNote(c.in) % 12, ((c.in % 12) + 12) % 12) << c.in;
    }
}
