// The granular types: the delay-line granulator "DLGranulator", the
// granular delay "Nebuliser" and the sound-file granulator "BubbleBlower".

#include "../soundfile/wave_test_support.h"
#include "contraption_test_support.h"
#include "registration_support.h"

#include "contraptions/generators/bubble_blower.h"
#include "contraptions/generators/dl_granulator.h"
#include "contraptions/generators/nebuliser.h"
#include "signal/gain_ramps.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double SecondsPerBlock = 256.0 / 44100.0;

// A processor of type P in a graph of its own, its inlet (if any) fed from
// a block the test fills.
template <class P>
struct GrainRig {
    Rig rig;
    P* p = rig.Add<P>();
    MGSignal* in = p->InletCount() > 0 ? &rig.Feed(p, 0) : nullptr;

    MGDynSigContext& Clock() { return rig.context; }
    // Runs the clock at a position, samples per tick as they stand.
    void StartClock(double position)
    {
        rig.context.ClockPosition = position;
        rig.context.ClockRunning = true;
    }
    // The grain acquired first that still sounds.
    auto* FirstGrain() { return p->pool.activeList[0]; }
};

// A WAVE file of 16-bit samples: frame f of channel c is sample(f, c).
void WriteWave(const std::string& path, int channels, std::uint32_t rate, std::uint32_t frames,
               const std::function<std::int16_t(std::uint32_t, int)>& sample)
{
    std::vector<std::uint8_t> data;
    data.reserve(static_cast<std::size_t>(frames) * channels * 2);
    for (std::uint32_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            wavetest::Put16(data, static_cast<std::uint16_t>(sample(f, c)));
    wavetest::WriteBytes(
        path,
        wavetest::Riff({wavetest::Chunk("fmt ", wavetest::FmtBody(1, static_cast<std::uint16_t>(channels), rate, 16)),
                        wavetest::Chunk("data", data)}));
}

// Sound files made for the sound-file granulator, in a scratch folder.
class BubbleFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A mono file at half full scale throughout, 1 second.
        WriteWave(Path("dc.wav"), 1, 44100, 44100, [](std::uint32_t, int) { return std::int16_t{16384}; });
        // A stereo ramp: frame f holds f on the left and -f on the right.
        WriteWave(Path("ramp.wav"), 2, 44100, 20000, [](std::uint32_t f, int c) {
            return static_cast<std::int16_t>(c == 0 ? static_cast<int>(f) : -static_cast<int>(f));
        });
    }
    std::string Path(const std::string& name) const { return scratch.File(name); }

    wavetest::ScratchDir scratch;
};

float Peak(const std::vector<float>& v, std::size_t from, std::size_t to)
{
    float peak = 0.0f;
    for (std::size_t i = from; i < to && i < v.size(); ++i)
        peak = std::max(peak, std::fabs(v[i]));
    return peak;
}

}  // namespace

// --- what the three types share -------------------------------------------------

TEST(GrainEngine, QuantizeChoicesStandForTheirClockTicks)
{
    struct Row {
        const char* text;
        std::int32_t clocks;
    };
    const Row rows[] = {{"[none]", 0}, {"1", 96},   {"1/2", 48}, {"1/2t", 32}, {"1/4", 24}, {"1/4t", 16},
                        {"1/8", 12},   {"1/8t", 8}, {"1/16", 6}, {"1/16t", 4}, {"1/32", 3}, {"1/32t", 2}};
    ASSERT_EQ(QuantizeClockChoiceCount, 12);
    for (int i = 0; i < QuantizeClockChoiceCount; ++i) {
        EXPECT_STREQ(QuantizeClockChoices[i].text, rows[i].text) << i;
        EXPECT_EQ(QuantizeClockChoices[i].clocks, rows[i].clocks) << i;
        EXPECT_EQ(QuantizeClockChoiceIndex(rows[i].clocks), i);
    }
    // A document value no item has leaves the combo box's selection alone.
    EXPECT_EQ(QuantizeClockChoiceIndex(5), -1);
    EXPECT_EQ(QuantizeClockChoiceIndex(-24), -1);
}

TEST(GrainEngine, PanTableIsTheMixersLawHeldAtItsEnds)
{
    const GrainPanTable pan;
    struct Case {
        double q;
        float gain;
        float tolerance;
    };
    const Case cases[] = {{0.0, 1.0f, 1e-6f},          {0.25, 1.2071068f, 1e-6f}, {0.5, 1.0f, 1e-6f},
                          {0.75, 0.5f, 1e-6f},         {0.01, 1.01546f, 1e-5f},   {0.99, 0.01595f, 1e-5f},
                          {1.0, 2.7e-8f, 1e-8f},       {-0.5, 1.0f, 1e-6f},       {1.5, 2.7e-8f, 1e-8f},
                          {std::nan(""), 1.0f, 1e-6f}, {-kInf, 1.0f, 1e-6f},      {kInf, 2.7e-8f, 1e-8f}};
    for (const Case& c : cases)
        EXPECT_NEAR(pan(c.q), c.gain, c.tolerance) << c.q;
}

TEST(GrainEngine, OnsetsArePulledTowardsTheClockGridOnlyWhenTheGridAdvances)
{
    MGDynSigContext clock;
    clock.ClockRunning = true;
    struct Case {
        double position, samplesPerTick;
        bool running;
        double amount;
        std::int32_t clocks;
        bool on;
        double first;  // samples, when on
    };
    const double s = 918.75;
    const Case cases[] = {
        // The first multiple of 24 ticks after ceil(position).
        {0.0, s, true, 1.0, 24, true, 24 * s},
        {10.9, s, true, 1.0, 24, true, 13 * s + 0.1 * s},
        {24.0, s, true, 0.5, 24, true, 24 * s},
        {-1.5, s, true, 1.0, 6, true, 1 * s + 0.5 * s},
        // Off: clock stopped, no amount, "[none]".
        {0.0, s, false, 1.0, 24, false, 0},
        {0.0, s, true, 0.0, 24, false, 0},
        {0.0, s, true, 1.0, 0, false, 0},
        // Off: a grid that would never be reached or never advance.
        {0.0, s, true, 1.0, -24, false, 0},
        {0.0, 0.0, true, 1.0, 24, false, 0},
        {0.0, kInf, true, 1.0, 24, false, 0},
        {0.0, kNaN, true, 1.0, 24, false, 0},
        {0.0, -s, true, 1.0, 24, false, 0},
        {kNaN, s, true, 1.0, 24, false, 0},
        {1e300, s, true, 1.0, 24, false, 0},
    };
    for (const Case& c : cases) {
        clock.ClockPosition = c.position;
        clock.SamplesPerTick = c.samplesPerTick;
        clock.ClockRunning = c.running;
        const PLOnsetGrid g = PLOnsetGrid::For(&clock, c.amount, c.clocks);
        EXPECT_EQ(g.on, c.on) << c.position << " " << c.samplesPerTick << " " << c.clocks;
        if (c.on) {
            EXPECT_NEAR(g.first, c.first, 1e-6) << c.position;
            EXPECT_DOUBLE_EQ(g.spacing, c.clocks * c.samplesPerTick);
        } else {
            EXPECT_EQ(g.Place(77), 77u);
        }
    }
    EXPECT_FALSE(PLOnsetGrid::For(nullptr, 1.0, 24).on);

    // Placing: onto the first grid tick at or after the onset, or part of the way.
    PLOnsetGrid g;
    g.on = true;
    g.first = 100.5;
    g.spacing = 50.0;
    g.amount = 1.0;
    EXPECT_EQ(g.Place(10), 100u);
    EXPECT_EQ(g.Place(101), 150u);
    EXPECT_EQ(g.Place(250), 250u);
    g.amount = 0.5;
    EXPECT_EQ(g.Place(10), 55u);
    // A grid finer than a sample, and amounts past the range, end at once.
    g.spacing = 1e-300;
    g.amount = 1.0;
    EXPECT_EQ(g.Place(200), 200u);
    g.spacing = 50.0;
    g.amount = -1e9;
    EXPECT_EQ(g.Place(10), 0u);
    g.amount = 1e30;
    EXPECT_EQ(g.Place(10), 4294967295u);
    // A non-finite QuantizeAmount is kept to its range.
    clock.ClockPosition = 0.0;
    clock.SamplesPerTick = s;
    clock.ClockRunning = true;
    EXPECT_EQ(PLOnsetGrid::For(&clock, kNaN, 24).Place(10), 10u);
    EXPECT_EQ(PLOnsetGrid::For(&clock, kInf, 24).amount, 1.0);
    EXPECT_EQ(PLOnsetGrid::For(&clock, -kInf, 24).amount, 0.0);
}

// --- the delay-line granulator and the granular delay ---------------------------------

namespace {

struct StoredRow {
    const char* name;
    const MGPropertyUnits* units;
    double minimum, maximum;
    bool stored;
};

void ExpectStoredProperties(MGPropertyTable* t, const std::vector<StoredRow>& rows)
{
    ASSERT_EQ(t->GetPropertyCount(), static_cast<int>(rows.size()));
    for (int i = 0; i < t->GetPropertyCount(); ++i) {
        const MGPropertyInfo* info = t->GetPropertyInfo(i);
        const StoredRow& r = rows[static_cast<std::size_t>(i)];
        EXPECT_STREQ(info->Name(), r.name) << i;
        EXPECT_EQ(info->units, r.units) << r.name;
        EXPECT_EQ(info->minimum, r.minimum) << r.name;
        EXPECT_EQ(info->maximum, r.maximum) << r.name;
        EXPECT_EQ(info->presetFlag, r.stored) << r.name;
    }
}

const std::vector<StoredRow>& GrainDelayRows()
{
    static const std::vector<StoredRow> rows = {
        {"InputGain", &mgGainUnits, 0.0, 1.5, true},
        {"Amplitude", &mgVolumeUnits, 0.0, 1.0, true},
        {"Panning", &mgPanningUnits, 0.0, 1.0, true},
        {"DelayTime", &mgTimeMillisecondsUnits, 0.0, 9500.0, true},
        {"Freeze", &mgAbstractUnits, 0.0, 1.0, false},
        {"Feedback", &mgFractionUnits, 0.0, 0.9, true},
        {"WetDryMix", &mgFractionUnits, 0.0, 1.0, true},
        {"PitchScaler", &mgTranspositionUnits, 0.25, 4.0, true},
        {"InteronsetTime", &mgTimeMillisecondsUnits, 0.5, 2000.0, true},
        {"QuantizeAmount", &mgFractionUnits, 0.0, 1.0, true},
        {"QuantizeClocks", &mgAbstractUnits, 0.0, 0.0, true},
        {"GrainDuration", &mgTimeMillisecondsUnits, 5.0, 500.0, true},
        {"AttDecRatio", &mgAbstractUnits, 0.0, 0.9, true},
        {"GrainSkew", &mgAbstractUnits, 0.05, 0.95, true},
        {"MaxGrains", &mgAbstractUnits, 1.0, 20.0, true},
    };
    return rows;
}

}  // namespace

TEST(GranularTypes, PropertiesRegisterInTheirDocumentOrder)
{
    PLDLGranulator d;
    ExpectStoredProperties(d.GetPropertyTable(), GrainDelayRows());
    std::vector<StoredRow> nebuliser = GrainDelayRows();
    nebuliser.push_back({"FilterFrequency", &mgFrequencyUnits, 20.0, 18000.0, true});
    nebuliser.push_back({"FilterQ", &mgAbstractUnits, 0.0, 1.0, true});
    PLNebuliser n;
    ExpectStoredProperties(n.GetPropertyTable(), nebuliser);
    PLBubbleBlower b;
    ExpectStoredProperties(b.GetPropertyTable(),
                           {{"File", &mgAbstractUnits, 0.0, 0.0, true},
                            {"Amplitude", &mgVolumeUnits, 0.0, 1.0, true},
                            {"Panning", &mgPanningUnits, 0.0, 1.0, true},
                            {"Inskip", &mgTimeMillisecondsUnits, 0.0, 15000.0, true},
                            {"PitchScaler", &mgTranspositionUnits, 0.25, 4.0, true},
                            {"Density", &mgAbstractUnits, 0.1, 2000.0, true},
                            {"QuantizeAmount", &mgFractionUnits, 0.0, 1.0, true},
                            {"QuantizeClocks", &mgAbstractUnits, 0.0, 0.0, true},
                            {"GrainDuration", &mgTimeMillisecondsUnits, 5.0, 500.0, true},
                            {"AttDecRatio", &mgAbstractUnits, 0.0, 0.9, true},
                            {"GrainSkew", &mgAbstractUnits, 0.05, 0.95, true},
                            {"MaxGrains", &mgAbstractUnits, 1.0, 20.0, true}});
    EXPECT_EQ(d.InletCount(), 1);
    EXPECT_EQ(d.OutletCount(), 2);
    EXPECT_EQ(n.InletCount(), 1);
    EXPECT_EQ(n.OutletCount(), 2);
    EXPECT_EQ(b.InletCount(), 0);
    EXPECT_EQ(b.OutletCount(), 2);
}

TEST(GranularTypes, DelayLineGranulatorConstants)
{
    PLDLGranulator d;
    // The 16 kHz low-pass on the line's input.
    EXPECT_FLOAT_EQ(d.lowPass.a, 0.19584703f);
    EXPECT_FLOAT_EQ(d.lowPass.b, 0.80415297f);
    EXPECT_EQ(d.line.length, 485376);
    EXPECT_EQ(d.limiter.attack, 2205);
    EXPECT_EQ(d.limiter.release, 2205);
    EXPECT_EQ(d.limiter.hold, 0);
    EXPECT_FLOAT_EQ(d.limiter.threshold, 0.95f);
    EXPECT_FLOAT_EQ(d.limiter.clip, 1.5f);
    EXPECT_FLOAT_EQ(d.flush.threshold, 1e-6f);
    EXPECT_EQ(d.pool.capacity, 20);
    EXPECT_EQ(d.pool.freeStack[d.pool.freeTop], &d.grains[19]);

    // The high-pass follows the shortest grain: 450 Hz for 5 ms, 116.7 Hz
    // for 30 ms, 54 Hz for 500 ms; a grain of no length counts as 5 ms.
    auto a = [](double fc) { return static_cast<float>(MGOnePoleFeedback(fc * 2.0 * 3.1415926 / 44100.0)); };
    EXPECT_EQ(PLDLGranulator::HighPassFeedback(5.0), a(450.0));
    EXPECT_EQ(PLDLGranulator::HighPassFeedback(30.0), a(1000.0 / 30.0 * 2.0 + 50.0));
    EXPECT_EQ(PLDLGranulator::HighPassFeedback(500.0), a(54.0));
    EXPECT_EQ(PLDLGranulator::HighPassFeedback(0.0), a(450.0));
    EXPECT_EQ(PLDLGranulator::HighPassFeedback(-0.0), a(450.0));

    // The feedback gain: 0.9288 x Feedback with the default ranges.
    EXPECT_NEAR(PLDLGranulator::FeedbackGain(1.0, 0.0, 1.0, 0.0, 1.0), 0.9288, 1e-4);
    EXPECT_NEAR(PLDLGranulator::FeedbackGain(1.0, 0.0, 1.0, 0.0, 0.5), 0.4644, 1e-4);
    EXPECT_EQ(PLDLGranulator::FeedbackGain(1.0, 0.0, 1.0, 0.0, 0.0), 0.0f);
    // Wider pitch ranges feed back more, up to 0.95 x Feedback at full width.
    EXPECT_GT(PLDLGranulator::FeedbackGain(0.5, 1.5, 1.0, 0.0, 1.0), 0.9288f);
    EXPECT_NEAR(PLDLGranulator::FeedbackGain(0.25, 3.75, 1.0, 0.0, 1.0), 0.95, 1e-3);
    // Values that give no number: taken from their registered ranges.
    EXPECT_TRUE(std::isfinite(PLDLGranulator::FeedbackGain(-1.0, 0.0, 1.0, 0.0, 0.5)));
    EXPECT_TRUE(std::isfinite(PLDLGranulator::FeedbackGain(1.0, 0.0, -1.0 / 9.0, 0.0, 0.5)));
    EXPECT_TRUE(std::isfinite(PLDLGranulator::FeedbackGain(1.0, 0.0, 1.0, 0.0, 1e300)));

    // The normaliser: 1.2027 with the defaults (overlap 1543.5 / 992.25).
    EXPECT_NEAR(PLDLGranulator::Normaliser(992.25, 1543.5, 0.5), 1.2027, 1e-4);
    EXPECT_EQ(PLDLGranulator::Normaliser(2000.0, 1543.5, 0.5), 1.5);
    EXPECT_EQ(PLDLGranulator::Normaliser(2000.0, 1543.5, 0.0), 2.0);
    EXPECT_EQ(PLDLGranulator::Normaliser(0.0, 0.0, 0.5), 1.5);
    EXPECT_EQ(PLDLGranulator::Normaliser(-5.0, 100.0, 0.5), 1.5);
}

TEST(GranularTypes, DelayLineGrainsDrawTheirEnvelopeAndGainsAsStated)
{
    FixedSeed seed(5);
    struct Case {
        const char* what;
        float durationMs, flat, skew;
        std::uint32_t attack, sustain, decay;
    };
    // durS is 0.04 rounded to float: len 1763.99996 samples.
    const Case cases[] = {{"40 ms, even", 40.0f, 0.5f, 0.5f, 441, 881, 441},
                          {"5 ms, flat, early peak", 5.0f, 0.9f, 0.05f, 1, 198, 21},
                          {"30 ms, triangle", 30.0f, 0.0f, 0.5f, 661, 0, 661}};
    for (const Case& c : cases) {
        GrainRig<PLDLGranulator> r;
        r.p->GrainDuration.Set(c.durationMs, c.durationMs);
        r.p->AttDecRatio.Set(c.flat, c.flat);
        r.p->GrainSkew.Set(c.skew, c.skew);
        r.p->Panning.Set(0.5f, 0.5f);
        // Onsets pulled onto the first beat, 22,050 samples on: the first
        // grain waits with its counts untouched.
        r.p->QuantizeAmount.Set(1.0);
        r.StartClock(0.0);
        r.p->Process();
        ASSERT_EQ(r.p->pool.activeCount, 1) << c.what;
        const PLDLGrain* g = r.FirstGrain();
        EXPECT_EQ(g, &r.p->grains[19]);
        EXPECT_EQ(g->wait, 22050u - 256u) << c.what;
        EXPECT_EQ(g->attack, c.attack) << c.what;
        EXPECT_EQ(g->sustain, c.sustain) << c.what;
        EXPECT_EQ(g->decay, c.decay) << c.what;
        // Pan 0.5 plays at 1.0 on both sides; the attack rises from 0 to
        // the amplitude times the normaliser
        EXPECT_EQ(g->leftGain, 1.0f);
        EXPECT_EQ(g->rightRatio, 1.0f);
        EXPECT_EQ(g->gain, 0.0f);
        // (1 / sqrt(overlap) where grains are longer than the 992.25
        // samples between onsets, times 2 less the flat share).
        const double overlap = c.durationMs * 44.1 / 992.25;
        const double e = (overlap > 1.0 ? 1.0 / std::sqrt(overlap) : 1.0) * (2.0 - c.flat);
        EXPECT_NEAR(g->step * static_cast<double>(c.attack), e, 1e-4) << c.what;
        EXPECT_EQ(g->state, PLDLGrain::Waiting);
    }
    // The normaliser of the default ranges through a grain.
    GrainRig<PLDLGranulator> r;
    r.p->Panning.Set(0.5f, 0.5f);
    r.p->QuantizeAmount.Set(1.0);
    r.StartClock(0.0);
    r.p->Process();
    const PLDLGrain* g = r.FirstGrain();
    EXPECT_NEAR(g->step * static_cast<double>(g->attack), 1.2027, 1e-4);
}

TEST(GranularTypes, PanDrawsAtTheEndsPlayJustInsideThem)
{
    FixedSeed seed(5);
    struct Case {
        float pan;
        float left, right;  // outlet gains over the grain's amplitude
    };
    const Case cases[] = {{0.0f, 1.01546f, 0.01595f}, {1.0f, 0.01595f, 1.01546f}, {0.5f, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        GrainRig<PLDLGranulator> r;
        r.p->Panning.Set(c.pan, c.pan);
        r.p->Process();
        const PLDLGrain* g = r.FirstGrain();
        EXPECT_NEAR(g->leftGain, c.left, 1e-5) << c.pan;
        EXPECT_NEAR(g->leftGain * g->rightRatio, c.right, 1e-5) << c.pan;
    }
}

TEST(GranularTypes, FastGrainsStartFarEnoughBack)
{
    FixedSeed seed(5);
    for (bool frozen : {false, true}) {
        GrainRig<PLDLGranulator> r;
        r.p->PitchScaler.Set(2.0f, 2.0f);
        r.p->GrainDuration.Set(40.0f, 40.0f);
        r.p->Freeze.Set(frozen);
        r.p->Process();
        const PLDLGrain* g = r.FirstGrain();
        const double durS = 0.04f;
        const double least = frozen ? SecondsPerBlock * 2.0 + durS * 2.0 : (2.0 - 1.0) * durS + SecondsPerBlock * 2.0;
        if (!frozen) {
            EXPECT_NEAR(least, 0.0516, 1e-4);
        }
        // Its first block is read at once: one block closer at speed 2, and
        // one more while frozen.
        EXPECT_DOUBLE_EQ(g->delay, least - (2.0 - 1.0) * SecondsPerBlock - (frozen ? SecondsPerBlock : 0.0)) << frozen;
    }
}

TEST(GranularTypes, GranularDelayGrainsFilterWithTheirDrawnBand)
{
    struct Case {
        double q;
        double filterQ;
    };
    // Q = FilterQ x 49 + 1, from 1 to 50; below 0.01 the filter would not be
    // stable, so FilterQ is then kept to 0..1.
    const Case cases[] = {{0.0, 1.0},  {1.0, 50.0}, {0.02, 1.98}, {0.1, 5.9},   {-0.02, 0.02},
                          {-0.5, 1.0}, {kNaN, 1.0}, {kInf, 50.0}, {-kInf, 1.0}, {2.0, 99.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(PLNebuliser::GrainQ(c.q), c.filterQ, 1e-12) << c.q;
    EXPECT_EQ(PLNebuliser::GrainCentre(1000.0), 1000.0);
    EXPECT_EQ(PLNebuliser::GrainCentre(30000.0), 0.49 * 44100.0);
    EXPECT_EQ(PLNebuliser::GrainCentre(0.0), 1.0);

    FixedSeed seed(5);
    struct Band {
        float frequency, q;
        double centre, filterQ;
    };
    const Band bands[] = {{1000.0f, 1.0f, 1000.0, 50.0}, {440.0f, 0.0f, 440.0, 1.0}, {500.0f, -3.0f, 500.0, 1.0}};
    for (const Band& b : bands) {
        GrainRig<PLNebuliser> r;
        r.p->FilterFrequency.Set(b.frequency, b.frequency);
        r.p->FilterQ.Set(b.q, b.q);
        r.p->QuantizeAmount.Set(1.0);
        r.StartClock(0.0);  // the grain waits: its filter has run on nothing yet
        r.p->Process();
        const PLNebuliserGrain* g = r.FirstGrain();
        BandPassBiquad expected;
        expected.SetBandPass(b.centre, b.filterQ);
        EXPECT_EQ(g->filter.nb0, expected.nb0) << b.frequency;
        EXPECT_EQ(g->filter.na1, expected.na1) << b.frequency;
        EXPECT_EQ(g->filter.na2, expected.na2) << b.frequency;
        EXPECT_EQ(g->filter.y1, 0.0f);
    }
}

TEST(GranularTypes, GrainsKeepSoundingFromAFrozenLine)
{
    // The line is filled with noise, then frozen and the input silenced.
    // The grains go on reading what was frozen: their delays fall below 0
    // and they read on around the line, never the same block twice.
    FixedSeed seed(3);
    GrainRig<PLDLGranulator> r;
    r.p->Panning.Set(0.5f, 0.5f);
    std::uint32_t noiseSeed = 1;
    const int filling = static_cast<int>(12.0 * 44100 / 256);
    for (int b = 0; b < filling; ++b) {
        FillNoise(*r.in, noiseSeed++);
        r.p->Process();
    }
    r.p->Freeze.Set(true);
    r.in->Fill(0.0f);
    r.p->Process();
    const int frozenAt = r.p->line.writePosition;
    std::vector<float> out;
    double correlation = 0.0;
    int compared = 0;
    MGSignal previous(0.0f);
    for (int b = 0; b < static_cast<int>(12.0 * 44100 / 256); ++b) {
        r.p->Process();
        const MGSignal& left = r.p->OutletSignal(0);
        out.insert(out.end(), left.Data(), left.Data() + 256);
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (std::uint32_t i = 0; i < 256; ++i) {
            xy += left[i] * previous[i];
            xx += left[i] * left[i];
            yy += previous[i] * previous[i];
        }
        if (xx > 0.0 && yy > 0.0) {
            correlation += std::fabs(xy) / std::sqrt(xx * yy);
            ++compared;
        }
        previous.Copy(left);
    }
    EXPECT_EQ(r.p->line.writePosition, frozenAt);
    // Every quarter second of the twelve sounds.
    for (std::size_t w = 0; w + 11025 <= out.size(); w += 11025)
        EXPECT_GT(Peak(out, w, w + 11025), 0.05f) << "window at " << w;
    // Consecutive blocks are different noise, not one block again (a buzz).
    ASSERT_GT(compared, 1000);
    EXPECT_LT(correlation / compared, 0.25);

    // Thawed, the line is written again from where it stood.
    r.p->Freeze.Set(false);
    r.p->Process();
    EXPECT_EQ(r.p->line.writePosition, (frozenAt + 256) % r.p->line.length);
}

TEST(GranularTypes, MaxGrainsCapsTheCloud)
{
    FixedSeed seed(5);
    for (std::int32_t cap : {1, 3, 20, 500, 0, -4}) {
        GrainRig<PLDLGranulator> r;
        r.p->MaxGrains.Set(cap);
        r.p->GrainDuration.Set(400.0f, 500.0f);
        r.p->InteronsetTime.Set(1.0f, 2.0f);
        int most = 0;
        for (int b = 0; b < 200; ++b) {
            FillNoise(*r.in, static_cast<std::uint32_t>(b));
            r.p->Process();
            most = std::max(most, r.p->pool.activeCount);
        }
        EXPECT_EQ(most, std::clamp(cap, 0, 20)) << cap;
    }
}

TEST(GranularTypes, ResetSilencesTheGrainsAndRestartsTheOnsets)
{
    FixedSeed seed(5);
    GrainRig<PLNebuliser> r;
    for (int b = 0; b < 20; ++b) {
        FillNoise(*r.in, static_cast<std::uint32_t>(b));
        r.p->Process();
    }
    ASSERT_GT(r.p->pool.activeCount, 0);
    const int written = r.p->line.writePosition;
    r.p->Reset();
    EXPECT_EQ(r.p->pool.activeCount, 0);
    EXPECT_EQ(r.p->pool.freeTop, 19);
    EXPECT_EQ(r.p->nextOnset, 0u);
    EXPECT_EQ(r.p->line.writePosition, written);
}
