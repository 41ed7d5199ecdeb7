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
#include <type_traits>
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
        {0.0, -s, true, 1.0, -24, false, 0},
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

// --- the sound-file granulator ---------------------------------------------------

TEST(GranularTypes, SoundFilesLoadAtMost15AndAHalfSeconds)
{
    struct Case {
        std::uint32_t frames;
        double rate;
        std::uint32_t loaded;
    };
    const Case cases[] = {{882000, 44100.0, 683550},
                          {1000, 44100.0, 1000},
                          {683550, 44100.0, 683550},
                          {1000000, 1.0, 15},
                          {4294967295u, 4294967295.0, 4294967295u},
                          {0, 8000.0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PLBubbleBlower::FramesToLoad(c.frames, c.rate), c.loaded) << c.frames << " at " << c.rate;
}

TEST_F(BubbleFiles, ATwentySecondStereoFileLoadsItsFirst683550FramesAndAGuard)
{
    WriteWave(Path("long.wav"), 2, 44100, 20 * 44100, [](std::uint32_t f, int c) {
        return static_cast<std::int16_t>((f * 7 + static_cast<std::uint32_t>(c) * 1000) % 30000);
    });
    GrainRig<PLBubbleBlower> r;
    EXPECT_EQ(r.p->LoadState(), PLSoundfileLoad::None);
    r.p->File.Set(Path("long.wav").c_str());
    r.p->Process();
    EXPECT_EQ(r.p->LoadState(), PLSoundfileLoad::Loaded);
    ASSERT_EQ(r.p->FrameCount(), 683550u);
    EXPECT_TRUE(r.p->IsStereo());
    EXPECT_EQ(r.p->RateRatio(), 1.0);
    const std::int16_t* s = r.p->Samples();
    EXPECT_EQ(s[2 * 683549], static_cast<std::int16_t>((683549u * 7) % 30000));
    EXPECT_EQ(s[2 * 683549 + 1], static_cast<std::int16_t>((683549u * 7 + 1000) % 30000));
    // The guard frame repeats the first.
    EXPECT_EQ(s[2 * 683550], s[0]);
    EXPECT_EQ(s[2 * 683550 + 1], s[1]);
    EXPECT_EQ(s[1], 1000);
}

TEST_F(BubbleFiles, AHalfRateMonoFilePlaysAtHalfTheStep)
{
    FixedSeed seed(5);
    WriteWave(Path("half.wav"), 1, 22050, 22050, [](std::uint32_t f, int) { return static_cast<std::int16_t>(f); });
    GrainRig<PLBubbleBlower> r;
    r.p->File.Set(Path("half.wav").c_str());
    r.p->PitchScaler.Set(1.5f, 1.5f);
    r.p->Inskip.Set(100.0f, 100.0f);
    r.p->Process();
    EXPECT_FALSE(r.p->IsStereo());
    EXPECT_EQ(r.p->RateRatio(), 0.5);
    const PLBubbleGrain* g = r.FirstGrain();
    EXPECT_EQ(g->step, 0.75);
    // 100 ms into the file is frame 2205; the first block read 256 samples
    // at 0.75 frames each.
    EXPECT_DOUBLE_EQ(g->position, 0.001 * 100.0 * 44100.0 * 0.5 + 256 * 0.75);
    // Mono plays on both outlets: sample k reads frame 2205 + 0.75 k.
    const MGSignal& left = r.p->OutletSignal(0);
    const MGSignal& right = r.p->OutletSignal(1);
    EXPECT_EQ(left[100], right[100] * g->leftGain / g->rightGain);
    EXPECT_GT(left[100], 0.0f);
}

TEST_F(BubbleFiles, LoadFailuresLeaveSilenceAndSayWhy)
{
    wavetest::WriteBytes(Path("text.wav"), {'h', 'e', 'l', 'l', 'o'});
    struct Case {
        std::string file;
        PLSoundfileLoad state;
    };
    const Case cases[] = {{"", PLSoundfileLoad::None},
                          {Path("nowhere.wav"), PLSoundfileLoad::Missing},
                          {Path("text.wav"), PLSoundfileLoad::Unreadable},
                          {Path("dc.wav"), PLSoundfileLoad::Loaded}};
    GrainRig<PLBubbleBlower> r;
    for (const Case& c : cases) {
        // Each load stops every grain and restarts the onsets.
        r.p->File.Set(c.file.c_str());
        r.p->Process();
        EXPECT_EQ(r.p->LoadState(), c.state) << c.file;
        const bool loaded = c.state == PLSoundfileLoad::Loaded;
        EXPECT_EQ(r.p->Samples() != nullptr, loaded) << c.file;
        EXPECT_EQ(r.p->FrameCount(), loaded ? 44100u : 0u) << c.file;
        EXPECT_EQ(r.p->pool.activeCount > 0, loaded) << c.file;
        for (int b = 0; b < 5; ++b) {
            r.p->Process();
            if (!loaded) {
                // No buffer: silence, and the onset schedule stands still.
                EXPECT_TRUE(BlockIs(r.p->OutletSignal(0), [](std::uint32_t) { return 0.0f; }));
                EXPECT_TRUE(BlockIs(r.p->OutletSignal(1), [](std::uint32_t) { return 0.0f; }));
                EXPECT_EQ(r.p->nextOnset, 0);
            }
        }
    }
    // A file that went missing keeps the samples already loaded until File
    // changes again.
    r.p->File.Set(Path("nowhere.wav").c_str());
    r.p->Process();
    EXPECT_EQ(r.p->pool.activeCount, 0);
    EXPECT_EQ(r.p->Samples(), nullptr);
}

namespace {

// One grain of a file that holds half full scale throughout, its 1764
// samples (40 ms, flat share and skew 0.5) recorded from the left outlet.
struct OneGrain {
    GrainRig<PLBubbleBlower> r;
    std::vector<float> left, right;

    OneGrain(const std::string& file, float inskipMs, float pitch, float pan = 0.5f)
    {
        r.p->File.Set(file.c_str());
        r.p->GrainDuration.Set(40.0f, 40.0f);
        r.p->Inskip.Set(inskipMs, inskipMs);
        r.p->PitchScaler.Set(pitch, pitch);
        r.p->Panning.Set(pan, pan);
        for (int b = 0; b < 8; ++b) {
            r.p->Process();
            r.p->MaxGrains.Set(0);  // the first grain alone
            left.insert(left.end(), r.p->OutletSignal(0).Data(), r.p->OutletSignal(0).Data() + 256);
            right.insert(right.end(), r.p->OutletSignal(1).Data(), r.p->OutletSignal(1).Data() + 256);
        }
    }
};

// The envelope of sample k of a 40 ms grain: 1 - cos over 441 samples of
// attack, 2 for 882, 1 + cos over 441 of decay.
double Envelope40(std::size_t k)
{
    if (k < 441)
        return 1.0 - std::cos(M_PI * static_cast<double>(k + 1) / 441.0);
    if (k < 441 + 882)
        return 2.0;
    if (k < 1764)
        return 1.0 + std::cos(M_PI * static_cast<double>(k - 1323 + 1) / 441.0);
    return 0.0;
}

}  // namespace

TEST_F(BubbleFiles, GrainsRiseAndFallAsRaisedCosinesAroundAFlatTop)
{
    FixedSeed seed(5);
    OneGrain one(Path("dc.wav"), 0.0f, 1.0f);
    // Amplitude 1 times the normaliser 1.5, half of it in each pan gain:
    // the peak is 0.5 x 2 x 0.75 = 0.75.
    for (std::size_t k = 0; k < 2048; ++k) {
        ASSERT_NEAR(one.left[k], 0.375 * Envelope40(k), 2e-5) << k;
        ASSERT_EQ(one.right[k], one.left[k]) << k;
    }
}

TEST(GranularTypes, SoundFileGrainsDrawTheirEnvelopeAndGainsAsStated)
{
    FixedSeed seed(5);
    wavetest::ScratchDir scratch;
    WriteWave(scratch.File("dc.wav"), 1, 44100, 44100, [](std::uint32_t, int) { return std::int16_t{16384}; });
    struct Case {
        const char* what;
        float durationMs;  // below 0: the default range
        float flat, skew, pan;
        double density;
        std::uint32_t attack, sustain, decay;  // when the duration is set
        double e;                              // the normaliser
        double left, right;                    // the pan law at pan and 1 - pan
    };
    const Case cases[] = {
        {"40 ms, even", 40.0f, 0.5f, 0.5f, 0.5f, 10.0, 441, 882, 441, 1.5, 1.0, 1.0},
        {"5 ms, flat, early peak", 5.0f, 0.9f, 0.05f, 0.5f, 10.0, 1, 198, 21, 2.0 - 0.9f, 1.0, 1.0},
        {"no length", 0.0f, 0.5f, 0.5f, 0.5f, 10.0, 1, 0, 1, 1.5, 1.0, 1.0},
        {"dense", 35.0f, 0.5f, 0.5f, 0.5f, 100.0, 386, 771, 386, 1.5 / std::sqrt(3.5), 1.0, 1.0},
        {"the default durations, 30 to 40 ms", -1.0f, 0.5f, 0.5f, 0.5f, 10.0, 0, 0, 0, 1.5, 1.0, 1.0},
        {"hard left", 40.0f, 0.5f, 0.5f, 0.0f, 10.0, 441, 882, 441, 1.5, 1.0, 2.7e-8},
        {"hard right", 40.0f, 0.5f, 0.5f, 1.0f, 10.0, 441, 882, 441, 1.5, 2.7e-8, 1.0},
    };
    for (const Case& c : cases) {
        GrainRig<PLBubbleBlower> r;
        r.p->File.Set(scratch.File("dc.wav").c_str());
        if (c.durationMs >= 0.0f)
            r.p->GrainDuration.Set(c.durationMs, c.durationMs);
        r.p->AttDecRatio.Set(c.flat, c.flat);
        r.p->GrainSkew.Set(c.skew, c.skew);
        r.p->Panning.Set(c.pan, c.pan);
        r.p->Density.Set(c.density);
        // The first grain waits for the first beat, its counts untouched.
        r.p->QuantizeAmount.Set(1.0);
        r.StartClock(0.0);
        r.p->Process();
        const PLBubbleGrain* g = r.FirstGrain();
        EXPECT_EQ(g, &r.p->grains[19]);
        EXPECT_EQ(g->wait, 22050u - 256u) << c.what;
        if (c.durationMs >= 0.0f) {
            EXPECT_EQ(g->attack, c.attack) << c.what;
            EXPECT_EQ(g->sustain, c.sustain) << c.what;
            EXPECT_EQ(g->decay, c.decay) << c.what;
        }
        EXPECT_NEAR(g->leftGain, 0.5 * c.e * c.left, 1e-6) << c.what;
        EXPECT_NEAR(g->rightGain, 0.5 * c.e * c.right, 1e-6) << c.what;
    }
    EXPECT_EQ(PLBubbleBlower::Normaliser(10.0, 1543.5, 0.5), 1.5);
    EXPECT_NEAR(PLBubbleBlower::Normaliser(100.0, 1543.5, 0.5), 0.8018, 1e-4);
    EXPECT_EQ(PLBubbleBlower::Normaliser(10.0, kNaN, 0.5), 1.5);
}

TEST_F(BubbleFiles, GrainsReadOnlyInsideTheFile)
{
    FixedSeed seed(5);
    // 10 ms before the file's start: silence, then the file.
    {
        OneGrain one(Path("dc.wav"), -10.0f, 1.0f);
        EXPECT_EQ(Peak(one.left, 0, 441), 0.0f);
        for (std::size_t k = 441; k < 1764; ++k)
            ASSERT_NEAR(one.left[k], 0.375 * Envelope40(k), 2e-5) << k;
    }
    // Backwards from 5 ms: the first 221 samples, then silence.
    {
        OneGrain one(Path("dc.wav"), 5.0f, -1.0f);
        for (std::size_t k = 0; k < 221; ++k)
            ASSERT_NEAR(one.left[k], 0.375 * Envelope40(k), 2e-5) << k;
        EXPECT_EQ(Peak(one.left, 221, 2048), 0.0f);
    }
    // 10 ms before the end: the last 441 frames, then silence to the end of
    // the grain.
    {
        OneGrain one(Path("dc.wav"), 990.0f, 1.0f);
        for (std::size_t k = 0; k < 441; ++k)
            ASSERT_NEAR(one.left[k], 0.375 * Envelope40(k), 2e-5) << k;
        EXPECT_EQ(Peak(one.left, 441, 2048), 0.0f);
    }
    // A stereo file: each channel on its outlet, both silent past the end.
    {
        OneGrain one(Path("ramp.wav"), 450.0f, 1.0f);  // frame 19845 of 20000
        for (std::size_t k = 0; k < 155; ++k) {
            const double frame = 19845.0 + static_cast<double>(k);
            ASSERT_NEAR(one.left[k], frame / 32768.0 * 0.75 * Envelope40(k), 1e-4) << k;
            ASSERT_NEAR(one.right[k], -frame / 32768.0 * 0.75 * Envelope40(k), 1e-4) << k;
        }
        EXPECT_EQ(Peak(one.left, 155, 2048), 0.0f);
        EXPECT_EQ(Peak(one.right, 155, 2048), 0.0f);
    }
}

// --- values no editor writes ---------------------------------------------------------

namespace {

// Runs blocks of a granular processor on a running clock (onsets pulled
// half-way to the quarter notes), noise on its inlet; false at the first
// sample of an outlet (or of a delay line's input) that is not finite. energy: the sum of the squared samples.
template <class P>
::testing::AssertionResult RunsFinite(GrainRig<P>& r, int blocks, double* energy = nullptr)
{
    r.StartClock(3.3);
    double sum = 0.0;
    for (int b = 0; b < blocks; ++b) {
        if (r.in)
            FillNoise(*r.in, static_cast<std::uint32_t>(b + 1));
        r.p->Process();
        for (int o = 0; o < r.p->OutletCount(); ++o)
            for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
                const float x = r.p->OutletSignal(o)[i];
                if (!std::isfinite(x))
                    return ::testing::AssertionFailure() << "outlet " << o << " sample " << i << " of block " << b;
                sum += static_cast<double>(x) * x;
            }
        // What a delay-line granulator writes into its line.
        if constexpr (requires { r.p->bus; })
            for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                if (!std::isfinite(r.p->bus[i]))
                    return ::testing::AssertionFailure() << "line input sample " << i << " of block " << b;
    }
    if (energy)
        *energy = sum;
    return ::testing::AssertionSuccess();
}

// Sets the number property at index one (every number property when one
// is -1) to the value, a range at both ends.
void SetNumbers(MGPropertyTable* t, int one, double value)
{
    for (int i = 0; i < t->GetPropertyCount(); ++i) {
        if (one >= 0 && i != one)
            continue;
        MGProperty* p = t->GetProperty(i);
        switch (p->Kind()) {
        case MGDoubleKind: p->SetValue(&value); break;
        case MGRangeKind: {
            const float both[2] = {static_cast<float>(value), static_cast<float>(value)};
            p->SetValue(both);
            break;
        }
        case MGIntKind: {
            const auto v =
                static_cast<std::int32_t>(std::isfinite(value) ? std::clamp(value, -2147483648.0, 2147483647.0)
                                                               : (value > 0 ? 2147483647.0 : -2147483648.0));
            p->SetValue(&v);
            break;
        }
        default: break;
        }
    }
}

// Each number property at each value, the others as they are; then every
// number property NaN or infinite at once. The grains play meanwhile.
template <class P>
void ExpectFiniteWithEveryValue(const std::string& file)
{
    constexpr int Blocks = 120;
    auto make = [&](GrainRig<P>& r) {
        if constexpr (std::is_same_v<P, PLBubbleBlower>)
            r.p->File.Set(file.c_str());
        r.p->QuantizeAmount.Set(0.5);
    };
    {
        GrainRig<P> r;
        make(r);
        double energy = 0.0;
        ASSERT_TRUE(RunsFinite(r, Blocks, &energy));
        ASSERT_GT(energy, 1.0);
    }
    const double values[] = {kNaN, kInf, -kInf, 1e30, -1e30, 0.0, -1.0, 3.0};
    const int count = P().GetPropertyTable()->GetPropertyCount();
    for (int i = 0; i < count; ++i) {
        for (double v : values) {
            GrainRig<P> r;
            make(r);
            MGPropertyTable* t = r.p->GetPropertyTable();
            SetNumbers(t, i, v);
            EXPECT_TRUE(RunsFinite(r, Blocks)) << t->GetPropertyInfo(i)->Name() << " = " << v;
        }
    }
    for (double v : {kNaN, kInf, -kInf}) {
        GrainRig<P> r;
        make(r);
        SetNumbers(r.p->GetPropertyTable(), -1, v);
        EXPECT_TRUE(RunsFinite(r, Blocks)) << "all = " << v;
    }
}

}  // namespace

TEST_F(BubbleFiles, NoValueOfAnyPropertyMakesASampleThatIsNotFinite)
{
    FixedSeed seed(9);
    ExpectFiniteWithEveryValue<PLDLGranulator>("");
    ExpectFiniteWithEveryValue<PLNebuliser>("");
    ExpectFiniteWithEveryValue<PLBubbleBlower>(Path("ramp.wav"));
}

namespace {

// Both outlets of a delay-line granular type over blocks of noise, with
// InteronsetTime [ms, ms].
template <class P>
std::vector<float> CloudAt(float ms, int blocks)
{
    FixedSeed seed(4);
    GrainRig<P> r;
    r.p->InteronsetTime.Set(ms, ms);
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
        FillNoise(*r.in, static_cast<std::uint32_t>(b + 1));
        r.p->Process();
        for (int o = 0; o < 2; ++o)
            out.insert(out.end(), r.p->OutletSignal(o).Data(), r.p->OutletSignal(o).Data() + MGBlockSize);
    }
    return out;
}

// An interval under a sample, 0 and negative ones included, plays as one
// sample: one onset per sample, each grain scaled for that depth (the
// cloud of 20 grains stays below full scale), not at full amplitude and not
// silent.
template <class P>
void ExpectIntervalsOfAtLeastASample()
{
    constexpr int Blocks = 40;
    const std::vector<float> zero = CloudAt<P>(0.0f, Blocks);
    const float peak = Peak(zero, 0, zero.size());
    EXPECT_GT(peak, 0.01f);
    EXPECT_LT(peak, 1.0f);
    // Each sample equal (tolerance 0) or within the tolerance.
    auto expectLike = [&](float ms, float tolerance) {
        const std::vector<float> cloud = CloudAt<P>(ms, Blocks);
        ASSERT_EQ(cloud.size(), zero.size());
        for (std::size_t i = 0; i < zero.size(); ++i)
            if (!(std::fabs(cloud[i] - zero[i]) <= tolerance)) {
                ADD_FAILURE() << ms << " ms: sample " << i << " is " << cloud[i] << ", at 0 ms " << zero[i] << "; peak "
                              << Peak(cloud, 0, cloud.size());
                return;
            }
    };
    for (float ms : {-5.0f, -10.0f, 0.01f})
        expectLike(ms, 0.0f);
    // The one-sample interval itself, 1000 / 44100 ms, rounds to a hair
    // above a sample.
    expectLike(static_cast<float>(1000.0 / 44100.0), 1e-6f);
}

}  // namespace

TEST(GranularTypes, IntervalsUnderASamplePlayAsTheOneSampleInterval)
{
    ExpectIntervalsOfAtLeastASample<PLDLGranulator>();
    ExpectIntervalsOfAtLeastASample<PLNebuliser>();
}

TEST(GranularTypes, TempoAndGridValuesThatWouldNeverAdvanceDoNotHang)
{
    FixedSeed seed(9);
    struct Case {
        double samplesPerTick;
        std::int32_t clocks;
    };
    const Case cases[] = {{0.0, 24},     {kInf, 24},   {kNaN, 24},        {-918.75, 24}, {918.75, 0},
                          {918.75, -24}, {1e-300, 24}, {918.75, INT_MIN}, {1e-9, 2}};
    for (const Case& c : cases) {
        GrainRig<PLDLGranulator> d;
        GrainRig<PLBubbleBlower> b;
        wavetest::ScratchDir scratch;
        WriteWave(scratch.File("dc.wav"), 1, 44100, 4410, [](std::uint32_t, int) { return std::int16_t{1000}; });
        b.p->File.Set(scratch.File("dc.wav").c_str());
        for (auto* clock : {&d.Clock(), &b.Clock()})
            clock->SamplesPerTick = c.samplesPerTick;
        d.p->QuantizeAmount.Set(1.0);
        d.p->QuantizeClocks.Set(c.clocks);
        b.p->QuantizeAmount.Set(1.0);
        b.p->QuantizeClocks.Set(c.clocks);
        b.p->Density.Set(2000.0);
        EXPECT_TRUE(RunsFinite(d, 40)) << c.samplesPerTick << " " << c.clocks;
        EXPECT_TRUE(RunsFinite(b, 40)) << c.samplesPerTick << " " << c.clocks;
    }
}

// --- in documents ------------------------------------------------------------------------

namespace {

using GranularDocumentTest = DocumentTest;

std::string Record(PLContraption* c)
{
    std::ostringstream os;
    WriteContraptionRecord(os, *c);
    return os.str();
}

}  // namespace

TEST_F(GranularDocumentTest, EachTypeIsMadeAtItsPlaceWithoutAnEditor)
{
    struct Row {
        const char* type;
        const char* category;
        int help, inlets, outlets, properties;
    };
    const Row rows[] = {{"DLGranulator", "Effects", 1011, 1, 2, 15},
                        {"BubbleBlower", "Signal Generators", 1021, 0, 2, 12},
                        {"Nebuliser", "Beta", 0, 1, 2, 17}};
    for (const Row& r : rows) {
        PLContraption* c = Make(r.type);
        ASSERT_NE(c, nullptr) << r.type;
        EXPECT_EQ(c->GetName(), std::string(r.type) + "_1");
        EXPECT_EQ(c->GetInletCount(), r.inlets) << r.type;
        EXPECT_EQ(c->GetOutletCount(), r.outlets) << r.type;
        EXPECT_EQ(c->GetProcessor()->GetPropertyTable()->GetPropertyCount(), r.properties) << r.type;
        EXPECT_FALSE(c->HasForm()) << r.type;
        const PLContraptionMaker* m = PLContraptionFactory::Instance().FindMaker(r.type);
        EXPECT_STREQ(m->GetCategory(), r.category);
        EXPECT_EQ(m->GetHelpContext(), r.help);
    }
    const PLContraptionFactory& f = PLContraptionFactory::Instance();
    EXPECT_EQ(f.FindMaker("DLGranulator")->GetIndex() + 1, f.FindMaker("BubbleBlower")->GetIndex());
    EXPECT_LT(f.FindMaker("5Combs")->GetIndex(), f.FindMaker("DLGranulator")->GetIndex());
    EXPECT_LT(f.FindMaker("BubbleBlower")->GetIndex(), f.FindMaker("RingAM")->GetIndex());
    EXPECT_EQ(f.FindMaker("Nebuliser")->GetIndex() + 1, f.GetMakerCount());
}

TEST_F(GranularDocumentTest, GranularTypesSaveAndLoadByteIdentical)
{
    PLContraption* dl = Make("DLGranulator");
    PLContraption* bubbles = Make("BubbleBlower");
    PLContraption* nebula = Make("Nebuliser");
    auto* d = static_cast<PLDLGranulator*>(dl->GetProcessor());
    d->InputGain.Set(1.25);
    d->DelayTime.Set(120.5f, 800.0f);
    d->Freeze.Set(true);  // not stored
    d->QuantizeClocks.Set(8);
    d->PitchScaler.Set(0.5f, 2.0f);
    dl->StorePreset(4);
    d->MaxGrains.Set(7);
    auto* b = static_cast<PLBubbleBlower*>(bubbles->GetProcessor());
    b->File.Set("loops/grains \"a\".wav");
    b->Density.Set(123.5);
    b->Inskip.Set(10.0f, 2500.0f);
    bubbles->StorePreset(0);
    auto* n = static_cast<PLNebuliser*>(nebula->GetProcessor());
    n->FilterFrequency.Set(300.0f, 3000.0f);
    n->FilterQ.Set(0.25f, 0.75f);
    n->QuantizeClocks.Set(5);  // no quantise item has it; kept as it is
    document->Connect(dl, 0, nebula, 0);
    document->Connect(bubbles, 1, dl, 0);

    EXPECT_TRUE(Record(dl).starts_with("DLGranulator\tDLGranulator_1\t{ 1.25, 1 1, 0 1, 120.5 800, 0, 1, 0.5 2, 20 25, "
                                       "0, 8, 30 40, 0.5 0.5, 0.5 0.5, 7 }\t{ {  }, {  }, {  }, {  }, { 1.25,"))
        << Record(dl);
    EXPECT_TRUE(Record(bubbles).starts_with("BubbleBlower\tBubbleBlower_1\t{ \"loops/grains \\\"a\\\".wav\", 1 1, "
                                            "0 1, 10 2500, 1 1, 123.5, 0, 24, 30 40, 0.5 0.5, 0.5 0.5, 20 }"))
        << Record(bubbles);
    EXPECT_TRUE(Record(nebula).starts_with("Nebuliser\tNebuliser_1\t{ 1, 1 1, 0 1, 0 0, 0, 1, 1 1, 20 25, 0, 5, 30 "
                                           "40, 0.5 0.5, 0.5 0.5, 20, 300 3000, 0.25 0.75 }"))
        << Record(nebula);

    const std::string saved = document->WriteText();
    bool cleared = false;
    ASSERT_TRUE(document->ReadText(saved, cleared));
    EXPECT_TRUE(dialogs.UnknownTypes().empty());
    EXPECT_TRUE(dialogs.Messages().empty());
    ASSERT_EQ(document->GetContraptionCount(), 3);
    EXPECT_EQ(document->WriteText(), saved);
    EXPECT_FALSE(static_cast<PLDLGranulator*>(document->GetContraption(0)->GetProcessor())->Freeze.Get());
    EXPECT_TRUE(document->GetContraption(0)->IsPresetStored(4));
    EXPECT_STREQ(static_cast<PLBubbleBlower*>(document->GetContraption(1)->GetProcessor())->File.Get(),
                 "loops/grains \"a\".wav");
}

TEST_F(GranularDocumentTest, AHandEditedDocumentWithoutAGridPlays)
{
    // QuantizeClocks 0 and -24 and a tempo of 0, the clock running, onsets
    // to be pulled all the way: the grains play on the drawn onsets.
    PLContraption* gen = Make("TestGen");
    PLContraption* dl = Make("DLGranulator");
    PLContraption* nebula = Make("Nebuliser");
    PLContraption* bubbles = Make("BubbleBlower");
    PLContraption* out = Make("AuxOut1");
    for (PLContraption* c : {dl, nebula, bubbles}) {
        MGPropertyTable* t = c->GetProcessor()->GetPropertyTable();
        const double amount = 1.0;
        t->FindProperty("QuantizeAmount")->SetValue(&amount);
    }
    static_cast<PLDLGranulator*>(dl->GetProcessor())->QuantizeClocks.Set(0);
    static_cast<PLNebuliser*>(nebula->GetProcessor())->QuantizeClocks.Set(-24);
    static_cast<PLBubbleBlower*>(bubbles->GetProcessor())->QuantizeClocks.Set(0);
    document->Connect(gen, 0, dl, 0);
    document->Connect(gen, 0, nebula, 0);
    document->Connect(dl, 0, out, 0);
    document->Connect(nebula, 1, out, 1);
    std::string text = document->WriteText();
    const std::string tempo = "tempo:\n\t120\n";
    ASSERT_NE(text.find(tempo), std::string::npos) << text;
    text.replace(text.find(tempo), tempo.size(), "tempo:\n\t0\n");
    ASSERT_NE(text.find("20 25, 1, 0, 30 40"), std::string::npos) << text;

    bool cleared = false;
    ASSERT_TRUE(document->ReadText(text, cleared));
    EXPECT_TRUE(dialogs.Messages().empty());
    document->StartClock();
    for (int b = 0; b < 200; ++b)
        document->ProcessBlock();
    // The reader keeps its tempo for a tempo of 0; a clock that stands at
    // no tempo at all gives no grid either.
    document->GetSignalContext()->SamplesPerTick = 0.0;
    for (int b = 0; b < 200; ++b)
        document->ProcessBlock();
    auto* played = static_cast<PLDLGranulator*>(document->GetContraption(1)->GetProcessor());
    EXPECT_GT(played->pool.activeCount, 0);
}
