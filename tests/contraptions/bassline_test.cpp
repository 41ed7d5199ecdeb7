#include "clock_rig.h"

#include "contraptions/generators/bassline.h"
#include "contraptions/generators/sequencer_tables.h"

#include <cmath>
#include <sstream>
#include <vector>

namespace {

using BasslineRig = ClockRig<PLBassline>;

// Gates on every step, Volume 1.
BasslineRig& Playing(BasslineRig& r)
{
    r.processor->Volume.Set(1.0);
    return r;
}

void SetNotes(PLBassline& b, const std::vector<int>& notes)
{
    for (int i = 0; i < 16 && i < static_cast<int>(notes.size()); ++i)
        (i < 8 ? b.Notes_0 : b.Notes_1).Set(i % 8, static_cast<std::int8_t>(notes[static_cast<std::size_t>(i)]));
    b.Notes_0.SetChanged();
    b.Notes_1.SetChanged();
}

// The samples of the ramp still to run after the block in which an attack
// or release started at sample start.
int LeftAfterBlock(int length, int start) { return std::max(0, length - (static_cast<int>(MGBlockSize) - start)); }

}  // namespace

TEST(BasslineTest, PropertiesTablesAndStartState)
{
    BasslineRig r;
    PLBassline* b = r.processor;
    ASSERT_NO_FATAL_FAILURE(ExpectProperties(b->GetPropertyTable(),
                                             {{"Volume", &mgAbstractUnits, 0.0, 1.0},
                                              {"Mute", &mgAbstractUnits, 0.0, 1.0},
                                              {"Waveform", &mgAbstractUnits, 0.0, 1.0},
                                              {"CutoffFreq", &mgAbstractUnits, 0.0, 1.0},
                                              {"Resonance", &mgAbstractUnits, 0.0, 1.0},
                                              {"EnvMod", &mgAbstractUnits, 0.0, 1.0},
                                              {"Decay", &mgAbstractUnits, 0.0, 1.0},
                                              {"Accent", &mgAbstractUnits, 0.0, 1.0},
                                              {"Overdrive", &mgAbstractUnits, 0.0, 1.0},
                                              {"LFORate", &mgAbstractUnits, 0.1, 1.0},
                                              {"LFODepth", &mgAbstractUnits, 0.0, 1.0},
                                              {"Gates", &mgAbstractUnits, 0.0, 0.0},
                                              {"Accents", &mgAbstractUnits, 0.0, 0.0},
                                              {"Ties", &mgAbstractUnits, 0.0, 0.0},
                                              {"Notes_0", &mgAbstractUnits, 0.0, 0.0},
                                              {"Notes_1", &mgAbstractUnits, 0.0, 0.0}}));
    std::ostringstream os;
    b->WriteState(os);
    EXPECT_EQ(os.str(),
              "{ 0, 0, 0, 0.5, 0, 0.5, 0.5, 0, 0, 0, 0, 65535, 0, 0, 36 36 36 36 36 36 36 36 , "
              "36 36 36 36 36 36 36 36  }");
    EXPECT_EQ(b->InletCount(), 1);
    EXPECT_EQ(b->OutletCount(), 1);

    EXPECT_FLOAT_EQ(b->sawTable[0], 1.05f);
    EXPECT_EQ(b->sawTable[1024], b->sawTable[0]);
    float peak = 0.0f;
    for (std::uint32_t i = 0; i < 1024; ++i)
        peak = std::max(peak, std::fabs(b->squareTable[i]));
    EXPECT_FLOAT_EQ(peak, 0.55f);
    EXPECT_FLOAT_EQ(b->lfoTable[256], 1.0f);
    EXPECT_NEAR(b->lfoTable[768], 0.0f, 1e-6f);
    EXPECT_NEAR(b->glide, 0.46340, 1e-5);
    EXPECT_NEAR(b->volume.a, 0.997155, 1e-6);
    EXPECT_EQ(b->filterEnvelope.length, 723u);

    // A new bassline with the clock running is silent: Volume is 0.
    r.Blocks(40);
    EXPECT_TRUE(BlockIs(b->OutletSignal(0), [](auto) { return 0.0f; }));
}

// Every step gated, every note 36: each note starts at its step's sub-tick
// 0 (65.406 Hz) and is released at sub-tick 3, at the tick's sample.
TEST(BasslineTest, NotesStartAtSubTickZeroAndEndAtSubTickThree)
{
    BasslineRig r;
    PLBassline* b = Playing(r).processor;
    for (int t : {0, 3, 6, 9, 12, 15, 45, 48, 93, 96, 99}) {
        SCOPED_TRACE(t);
        r.ThroughTick(t);
        const int at = BasslineRig::SampleOfTick(t);
        if (t % 6 == 0) {
            EXPECT_TRUE(b->gate.IsOn());
            EXPECT_EQ(b->gate.stepsLeft, LeftAfterBlock(30, at));
            EXPECT_FLOAT_EQ(static_cast<float>(b->targetFrequency), 65.406387f);
        } else {
            EXPECT_FALSE(b->gate.IsOn());
            EXPECT_EQ(b->gate.stepsLeft, LeftAfterBlock(700, at));
        }
    }
    // The gate glides the output in and out: sound while a note is held.
    r.ThroughTick(101);
    EXPECT_GT(Energy(b->OutletSignal(0)), 0.0);
}

// The note of each step, as stored: signed bytes, 0 for none; a note below
// 0 is raised by octaves into the frequency table.
TEST(BasslineTest, EachStepPlaysItsNote)
{
    BasslineRig r;
    PLBassline* b = Playing(r).processor;
    // Byte 200 of a document is read as -56.
    SetNotes(*b, {36, 48, -5, 0, 60, 69, 1, 127, -56, -128, 24, 36, 36, 36, 36, 36});
    const struct {
        int step;
        double hz;    // the target frequency after the step's start
        bool gateOn;  // the gate after the step's start
    } cases[] = {
        {0, 65.406387, true},    {1, 130.812775, true}, {2, 12.249857, true},  // -5 plays as 7
        {3, 12.249857, false},                                                 // 0: no note, the gate stays off
        {4, 261.625549, true},   {5, 440.0, true},      {6, 8.661957, true},
        {7, 12543.853516, true}, {8, 10.300861, true},  // -56 plays as 4
        {9, 10.300861, true},                           // -128 plays as 4 (-128 + 132)
        {10, 32.703194, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        r.ThroughTick(6 * c.step);
        EXPECT_NEAR(b->targetFrequency, c.hz, c.hz * 1e-6);
        EXPECT_EQ(b->gate.IsOn(), c.gateOn);
        if (c.gateOn) {
            EXPECT_EQ(b->frequency, b->targetFrequency);  // a new note jumps to its pitch
        }
    }
}

// A tied step holds its note into the next, which then glides: the
// distance to the new pitch shrinks by 0.997^256 at the end of every
// RenderUntil call (twice in a block that holds a tick); neither the phase
// nor the envelopes start again.
TEST(BasslineTest, TiedNotesGlideByTheFactorPerCall)
{
    BasslineRig r;
    PLBassline* b = Playing(r).processor;
    b->Ties.Set(1);  // step 0 tied into step 1
    SetNotes(*b, {36, 48});
    r.ThroughTick(3);
    EXPECT_TRUE(b->gate.IsOn());  // not released at sub-tick 3
    r.ThroughTick(6);
    const double target = PLNoteFrequency(48);
    EXPECT_EQ(b->targetFrequency, target);
    EXPECT_EQ(b->amplitudeEnvelope.count, static_cast<std::uint32_t>(r.blocks - 1));  // not restarted
    double distance = target - b->frequency;
    EXPECT_NEAR(distance, (target - PLNoteFrequency(36)) * b->glide, 1e-9);
    // Blocks 22 to 24 hold no tick, block 25 holds tick 7.
    ASSERT_EQ(BasslineRig::BlockOfTick(6), 21);
    ASSERT_EQ(BasslineRig::BlockOfTick(7), 25);
    for (int block = 22; block <= 25; ++block) {
        r.Block();
        const double calls = block == 25 ? 2.0 : 1.0;
        const double next = target - b->frequency;
        EXPECT_NEAR(next, distance * std::pow(b->glide, calls), 1e-9) << block;
        distance = next;
    }
}

// Both envelopes run from their start to their end over 723 blocks (4.2
// seconds) and then hold.
TEST(BasslineTest, EnvelopesRunFor723Blocks)
{
    BasslineExpEnvelope e;
    e.length = PLBassline::EnvelopeLength;
    e.start = 1.0f;
    e.end = 0.8f;
    e.SetEndRatio(static_cast<float>(std::exp(-7.0)));
    EXPECT_EQ(e.Evaluate(), 1.0f);
    float last = 1.0f;
    for (int n = 1; n < 723; ++n) {
        const float v = e.Evaluate();
        ASSERT_LT(v, last) << n;
        last = v;
    }
    EXPECT_NEAR(last, 0.8f, 0.001f);
    EXPECT_GT(last, 0.8f);
    EXPECT_EQ(e.Evaluate(), 0.8f);
    EXPECT_EQ(e.Evaluate(), 0.8f);

    // A note held on: its envelopes reach the end at block 723 and hold.
    BasslineRig r;
    PLBassline* b = Playing(r).processor;
    b->Ties.Set(0xFFFF);
    r.Blocks(723);
    EXPECT_EQ(b->amplitudeEnvelope.count, 722u);
    EXPECT_EQ(b->filterEnvelope.count, 722u);
    r.Blocks(100);
    EXPECT_EQ(b->amplitudeEnvelope.count, 723u);
    EXPECT_EQ(b->filterEnvelope.count, 723u);
    EXPECT_TRUE(b->gate.IsOn());
}

// The soft clipper at drive 2, and its top: drive x y is limited to 2, so
// a louder input never comes out louder than 2 / drive.
TEST(BasslineTest, SoftClipBendsAndTopsOut)
{
    const struct {
        float in, drive, out;
    } cases[] = {
        {0.75f, 2.0f, 0.9375f}, {-0.75f, 2.0f, -0.9375f}, {0.25f, 2.0f, 0.25f}, {0.5f, 2.0f, 0.5f},
        {1.0f, 2.0f, 1.0f},     {1.6f, 2.0f, 1.0f},       {3.0f, 2.0f, 1.0f},   {-40.0f, 2.0f, -1.0f},
        {0.5f, 1.0f, 0.5f},     {1.5f, 1.0f, 1.875f},     {9.0f, 1.0f, 2.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(PLBassline::SoftClip(c.in, c.drive), c.out) << c.in << " at " << c.drive;
    for (float drive : {1.0f, 1.5f, 2.0f}) {
        float previous = 0.0f;
        for (float y = 0.0f; y < 20.0f; y += 0.01f) {
            const float v = PLBassline::SoftClip(y, drive);
            ASSERT_GE(v, previous) << y << " at " << drive;
            ASSERT_LE(v, 2.0f / drive) << y;
            previous = v;
        }
    }
    // Overdrive beyond 0..1 drives as the nearest end; NaN as 0.
    EXPECT_EQ(PLBassline::DriveOf(0.5), 1.5f);
    EXPECT_EQ(PLBassline::DriveOf(-3.0), 1.0f);
    EXPECT_EQ(PLBassline::DriveOf(-1.0), 1.0f);
    EXPECT_EQ(PLBassline::DriveOf(1e30), 2.0f);
    EXPECT_EQ(PLBassline::DriveOf(kNaN), 1.0f);
    EXPECT_EQ(PLBassline::DriveOf(kInf), 2.0f);
}

// Mute set at step 5 is taken at the next step 0, where the note held
// into it is released; no note starts after it.
TEST(BasslineTest, MuteWaitsForTheNextBar)
{
    BasslineRig r;
    PLBassline* b = Playing(r).processor;
    b->Ties.Set(1 << 15);  // step 15 held into the next bar
    r.ThroughTick(30);
    b->Mute.Set(true);
    r.ThroughTick(36);
    EXPECT_FALSE(b->muteLatch);
    EXPECT_TRUE(b->gate.IsOn());  // step 6 started
    r.ThroughTick(93);
    EXPECT_TRUE(b->gate.IsOn());  // tied
    r.ThroughTick(96);
    EXPECT_TRUE(b->muteLatch);
    EXPECT_FALSE(b->gate.IsOn());
    EXPECT_EQ(b->gate.stepsLeft, LeftAfterBlock(700, BasslineRig::SampleOfTick(96)));
    r.ThroughTick(102);
    EXPECT_FALSE(b->gate.IsOn());
    EXPECT_TRUE(b->Mute.Get());
}

// A stopped clock releases the held note in its first block, even when the
// next tick lies past the block; while stopped no note starts.
TEST(BasslineTest, StoppingTheClockReleasesAtOnce)
{
    BasslineRig r;
    PLBassline* b = Playing(r).processor;
    b->Ties.Set(0xFFFF);
    r.ThroughTick(9);
    ASSERT_TRUE(b->gate.IsOn());
    r.Clock(10.5, Spt120, false);  // tick 11 at sample 459
    r.Block();
    EXPECT_FALSE(b->gate.IsOn());
    EXPECT_EQ(b->gate.stepsLeft, 700 - 256);

    r.Clock(0.0, Spt120, false);
    r.Blocks(10);
    EXPECT_FALSE(b->gate.IsOn());
    EXPECT_EQ(b->gate.stepsLeft, 0);
}

// With its inlet connected the input replaces the oscillator, which stands
// still; notes still open and close the gate.
TEST(BasslineTest, TheInletReplacesTheOscillator)
{
    BasslineRig r;
    PLBassline* b = Playing(r).processor;
    MGSignal& in = r.rig.Feed(b, 0);
    FillNoise(in, 5);
    r.ThroughTick(1);
    EXPECT_TRUE(b->gate.IsOn());
    EXPECT_EQ(b->oscillator.phase, 0.0);
    EXPECT_GT(Energy(b->OutletSignal(0)), 0.0);

    BasslineRig own;
    Playing(own).ThroughTick(1);
    EXPECT_GT(own.processor->oscillator.phase, 0.0);
}

TEST(BasslineTest, ResetSilencesTheGateOnly)
{
    BasslineRig r;
    PLBassline* b = Playing(r).processor;
    r.ThroughTick(1);
    ASSERT_TRUE(b->gate.IsOn());
    const double f = b->frequency;
    b->Reset();
    EXPECT_FALSE(b->gate.IsOn());
    EXPECT_EQ(b->gate.gain, 0.0);
    EXPECT_EQ(b->gate.stepsLeft, 0);
    EXPECT_EQ(b->frequency, f);
}

// Volume enters twice and the clipper gives out up to 2 / drive: where
// their product would pass every float, Volume is kept to 0..1 (Accent and
// Overdrive always are); a loud Volume that stays within the floats plays
// as stored.
TEST(BasslineTest, ALevelPastEveryFloatIsKeptToTheKnobRanges)
{
    auto peakOf = [](double volume, double overdrive, double accent) {
        BasslineRig r;
        PLBassline* b = r.processor;
        b->Volume.Set(volume);
        b->Overdrive.Set(overdrive);
        b->Accent.Set(accent);
        b->Accents.Set(0xFFFF);
        float peak = 0.0f;
        for (int k = 0; k < 60; ++k) {
            r.Block();
            for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
                const float y = b->OutletSignal(0)[i];
                if (!std::isfinite(y))
                    return kInff;
                peak = std::max(peak, std::fabs(y));
            }
        }
        return peak;
    };
    const float unity = peakOf(1.0, 0.0, 0.0);
    ASSERT_GT(unity, 0.1f);
    EXPECT_LT(unity, 2.0f);
    const struct {
        double volume, overdrive, accent;
    } kept[] = {{1e30, 0.0, 0.0}, {1e20, -0.9999999999, 0.0}, {3e38, 1.0, 1.0}, {1e20, 0.0, 1e30}};
    for (const auto& c : kept) {
        const float peak = peakOf(c.volume, c.overdrive, c.accent);
        EXPECT_LE(peak, 2.0f) << c.volume << " " << c.overdrive << " " << c.accent;
        EXPECT_GT(peak, 0.0f) << c.volume << " " << c.overdrive << " " << c.accent;
    }
    const float loud = peakOf(1e6, 0.0, 0.0);
    EXPECT_TRUE(std::isfinite(loud));
    EXPECT_GT(loud, 1e11f * unity);
}
