/*
 * Implements the bassline voice. The constructor fills the note rows and wavetables and sets the
 * fixed glide and envelope constants. GetPropertyTable registers the stored properties once and
 * binds them to each instance's table. Process runs once per block on the audio thread: it turns
 * changed knobs into the LFO increment, filter damping, envelope ratio and wavetable choice, and
 * computes the block's cutoff, amplitude and drive. It then alternates RenderUntil over sample
 * spans with HandleTick at the clock's ticks. RenderUntil writes its filter, gate, level and
 * oscillator state back after each span, so HandleTick between spans changes the note that the
 * next span renders.
 */
#include "contraptions/generators/bassline.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/effects/effect_values.h"
#include "contraptions/generators/clock_synced.h"
#include "contraptions/generators/sequencer_tables.h"
#include "engine/model/contraption_maker.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

// The registered range of the knobs Volume, CutoffFreq, Resonance, EnvMod,
// Decay, Accent, Overdrive and LFODepth.
constexpr MGPropertyRange KnobRange{0.0, 1.0};
// The rates the LFO runs at: LFORate's registered maximum, and down to 0,
// where its default lies (below its registered minimum of 0.1).
constexpr MGPropertyRange LFORateInUse{0.0, 1.0};

// A sound-shaping knob as the voice uses it: a value beyond 0..1 (from a
// document) sounds as the nearest end; NaN as 0.
double Knob(const MGDoubleProperty& p) { return PLClampToRange(p.Get(), KnobRange); }

}  // namespace

// EnvelopeLength must match the block rate: 44100 / 256 x 4.2 = 723.5, truncated to 723 blocks.
static_assert(PLBassline::EnvelopeLength == static_cast<std::uint32_t>(MGSampleRate / MGBlockSize * 4.2));

PLBassline::PLBassline() : MGSignalProcessor(1, 1)
{
    // Every step of both rows starts on note 36, so with Gates at its default of all sixteen bits
    // a new instance plays on every step.
    for (int i = 0; i < 8; ++i) {
        Notes_0.Set(i, 36);
        Notes_1.Set(i, 36);
    }

    PLFillSawTable(sawTable);
    PLFillSquareTable(squareTable);
    lfoTable.AddSine(1.0f, 0.5f, 0.0f, 0.5f);
    oscillator.table = &sawTable;
    lfo.table = &lfoTable;

    // This is the per-sample factor 0.997 compounded over one block and scaled to the sample rate:
    // at 44100 Hz and 256-sample blocks it is 0.997^256 ≈ 0.463. Each RenderUntil call therefore
    // closes about 54% of the distance to the target pitch.
    glide = std::pow(0.997, MGBlockSize * 44100.0 / MGSampleRate);

    // length must be set before SetEndRatio, because the multiplier is ratio^(1 / length). start
    // and end must be set before it too, because SetEndRatio calls SetScale. With start 1, end 0.8
    // and ratio e^-7, the level falls from 1 toward 0.8, mostly within the first blocks.
    amplitudeEnvelope.length = EnvelopeLength;
    amplitudeEnvelope.start = 1.0f;
    amplitudeEnvelope.end = 0.8f;
    amplitudeEnvelope.SetEndRatio(static_cast<float>(std::exp(-7.0)));
    // Only the length is fixed here; Process sets start and end every block and sets the end ratio
    // whenever Decay changes.
    filterEnvelope.length = EnvelopeLength;

    volume.SetCutoff(20.0);
    // The seed comes from MGTimeSeed (MGNoiseGenerator's constructor).
    dither.SetSymmetricRange(1.0 / (1 << 25));
}

// The class info is static and filled on the first call only, and the order of the AddProperty
// calls is the property order. Every call binds this instance's table to that shared info.
MGPropertyTable* PLBassline::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &Volume, "Volume", &mgAbstractUnits, KnobRange, true);
        info.AddProperty(&table, &Mute, "Mute", &mgAbstractUnits, 0.0, 1.0, true);
        info.AddProperty(&table, &Waveform, "Waveform", &mgAbstractUnits, 0.0, 1.0, true);
        info.AddProperty(&table, &CutoffFreq, "CutoffFreq", &mgAbstractUnits, KnobRange, true);
        info.AddProperty(&table, &Resonance, "Resonance", &mgAbstractUnits, KnobRange, true);
        info.AddProperty(&table, &EnvMod, "EnvMod", &mgAbstractUnits, KnobRange, true);
        info.AddProperty(&table, &Decay, "Decay", &mgAbstractUnits, KnobRange, true);
        info.AddProperty(&table, &Accent, "Accent", &mgAbstractUnits, KnobRange, true);
        info.AddProperty(&table, &Overdrive, "Overdrive", &mgAbstractUnits, KnobRange, true);
        info.AddProperty(&table, &LFORate, "LFORate", &mgAbstractUnits, 0.1, 1.0, true);
        info.AddProperty(&table, &LFODepth, "LFODepth", &mgAbstractUnits, KnobRange, true);
        info.AddProperty(&table, &Gates, "Gates", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &Accents, "Accents", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &Ties, "Ties", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &Notes_0, "Notes_0", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &Notes_1, "Notes_1", &mgAbstractUnits, 0.0, 0.0, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

void PLBassline::Reset() { gate.Silence(); }

// Without a context the clock counts as stopped, so HandleTick gates no new notes and releases a
// sounding one.
bool PLBassline::ClockRunning() const
{
    const MGDynSigContext* graph = GetContext();
    return graph && graph->ClockRunning.load(std::memory_order_relaxed);
}

// Step 11, for example, reads Notes_1 at index 3.
int PLBassline::NoteOf(int step) const { return step < 8 ? Notes_0.Get(step) : Notes_1.Get(step - 8); }

// An Overdrive of 0 gives drive 1 (no bend below magnitude 1), and 0.5 gives 1.5. Through
// PLClampToRange, NaN counts as 0 and values above 1 count as 1.
float PLBassline::DriveOf(double overdrive) { return static_cast<float>(1.0 + PLClampToRange(overdrive, KnobRange)); }

// For example, smoothed 0.5, amp 0.86 and drive 1 give 0.5 x 0.86 x 2 = 0.86.
double PLBassline::LevelBound(double smoothed, double amp, float drive)
{
    return smoothed * std::fabs(amp) * (2.0 / std::fabs(drive));
}

// Decay 0 gives d = -10 and a ratio of e^-100, so the filter envelope falls almost at once. Decay
// 1 gives e^-6.25 ≈ 0.0019, a slower fall, because the multiplier is the ratio^(1 / 723).
float PLBassline::DecayEndRatio(double decay)
{
    const double d = 7.5 * decay - 10.0;
    return static_cast<float>(std::exp(-(d * d)));
}

// Worked example: y 0.8 with drive 1.5 gives 1.2, so r = 0.8 and the bent value is 2 - 0.512 =
// 1.488. Dividing by the drive gives 0.992. Below 1 after driving, the value comes back unchanged.
float PLBassline::SoftClip(float y, float drive)
{
    y = drive * y;
    float k = 1.0f / drive;
    if (y < 0.0f) {
        y = -y;
        k = -k;
    }
    if (y > 1.0f) {
        if (y > 2.0f)
            y = 2.0f;
        const float r = 2.0f - y;
        y = 2.0f - r * r * r;
    }
    return k * y;
}

void PLBassline::Process()
{
    // The sound-shaping knobs are used within their ranges: a value beyond
    // one (from a document) sounds as that end. Volume is a level and plays
    // as stored, kept to its range only where the output would pass every
    // float.
    const float level = PLFiniteFloat(Volume.Get(), KnobRange);
    // Only the target changes here; the smoothed gain glides to it sample by sample in
    // RenderUntil.
    if (Volume.TestAndClearChanged())
        volume.SetTarget(level);
    if (LFORate.TestAndClearChanged()) {
        const double r = PLClampToRange(LFORate.Get(), LFORateInUse);
        // The table holds 1024 entries and is ticked once per block, so the increment is 1024 x Hz
        // / blocks per second. LFORate 0 gives 0.02 Hz and LFORate 1 gives 10.02 Hz.
        lfo.increment = 1024.0 * (10.0 * r * r + 0.02) / (MGSampleRate / MGBlockSize);
    }
    const double v = lfo.Tick();
    const double envMod = Knob(EnvMod);
    const double depth = Knob(LFODepth);
    const double cutoffFreq = Knob(CutoffFreq);
    // The LFO value v (0..1) adds depth only over the part above EnvMod. For example, EnvMod 0.5,
    // LFODepth 1 and v 0.5 give 0.5 + 0.5 x 0.5 = 0.75.
    const float m = static_cast<float>(envMod + v * (1.0 - envMod) * depth);
    // CutoffFreq 0.5 with m 0.5 gives a low corner of 195 x e^0.69 / 1.15 ≈ 338 Hz. The high
    // corner is then 338 + 0.75 x 338 x 10.3 ≈ 2950 Hz.
    const double lowCorner = 195.0 * std::exp(1.38 * cutoffFreq) / (1.0 + 0.3 * m);
    const double highCorner = lowCorner + (1.0 - 0.5 * cutoffFreq) * lowCorner * (0.8 + 19.0 * m);
    if (Resonance.TestAndClearChanged()) {
        const double r = 3.0 * Knob(Resonance);
        // Resonance 0 gives damping 1. Resonance 1 gives r = 3 and damping 1 / 109 ≈ 0.0092.
        q = 1.0 / (1.0 + 12.0 * r * r);
    }
    if (Decay.TestAndClearChanged())
        filterEnvelope.SetEndRatio(DecayEndRatio(Knob(Decay)));
    if (Waveform.TestAndClearChanged())
        oscillator.table = Waveform.Get() == 0 ? &sawTable : &squareTable;

    // The envelope sweeps from the high corner down to the low one. Both corners move with the
    // knobs and the LFO each block, so the scale is recomputed before Evaluate.
    filterEnvelope.start = static_cast<float>(highCorner);
    filterEnvelope.end = static_cast<float>(lowCorner);
    filterEnvelope.SetScale();
    // An accent raises the cutoff by up to 20%.
    const double cutoff = filterEnvelope.Evaluate() * (1.0 + 0.2 * accent);
    f1 = 2.0 * std::sin(M_PI * cutoff / MGSampleRate);

    const float envelope = amplitudeEnvelope.Evaluate();
    // An accent lifts the factor from 0.7 to at most 0.86. Volume enters here and again as the
    // smoothed level s in RenderUntil.
    double amp = envelope * (0.7 + 0.16 * accent) * PLFiniteGain(Volume.Get(), KnobRange);
    const float drive = DriveOf(Overdrive.Get());
    const double smoothed = std::max(std::fabs(volume.current), std::fabs(level));
    // The negated comparison also catches a NaN bound, which then takes the kept branch.
    if (!(LevelBound(smoothed, amp, drive) < std::numeric_limits<float>::max())) {
        // Volume enters twice: where the output could pass every float,
        // Volume is kept to 0..1 (in every such block), and the smoothed
        // level stands at the kept Volume instead of gliding from beyond it.
        const double kept = PLClampToRange(Volume.Get(), KnobRange);
        volume.SetTarget(kept);
        // Setting current to the target means the level stands at the kept value at once instead
        // of gliding down from beyond it.
        volume.current = volume.target;
        amp = envelope * (0.7 + 0.16 * accent) * kept;
    }

    const MGDynSigContext* graph = GetContext();
    // With no context there is no clock, so the whole block renders with no ticks.
    if (!graph) {
        int index = 0;
        RenderUntil(index, static_cast<int>(MGBlockSize), amp, drive);
        return;
    }
    // A stopped clock releases the note at once, even when its next tick
    // lies past this block.
    const double position = graph->ClockPosition.load(std::memory_order_relaxed);
    // The release handled here comes from HandleTick's !running case; the position is rounded up
    // to a whole tick.
    if (!graph->ClockRunning.load(std::memory_order_relaxed) && PLIsUsableClockPosition(position))
        HandleTick(static_cast<int>(std::ceil(position)));
    // The render lambda captures amp and drive by reference, so every span of this block uses the
    // same values.
    PLTickLoop(
        *graph, [&](int& index, int end) { RenderUntil(index, end, amp, drive); }, [this](int t) { HandleTick(t); });
}

void PLBassline::HandleTick(int t)
{
    const PLPatternPosition at = PLPatternPositionOf(t, PatternTicks);
    // TestAndClearChanged runs only at step 0, so a Mute change stays pending until the bar's
    // first step reaches it.
    if (at.step == 0 && Mute.TestAndClearChanged())
        muteLatch = Mute.Get();
    const int note = NoteOf(at.step);
    const std::uint32_t bit = 1u << at.step;
    const bool running = ClockRunning();
    const bool gated = !muteLatch && (static_cast<std::uint32_t>(Gates.Get()) & bit) && running;
    // Note 0 is a rest. A gated rest with the gate on falls through without release, because
    // subTick 0 with gated set matches no release condition, so the previous note keeps sounding.
    if (at.subTick == 0 && note != 0 && gated) {
        targetFrequency = PLNoteFrequency(note);
        // If the gate is already on because a tie held it, only the target pitch changes.
        // Frequency then glides in RenderUntil, while the envelopes, phase and accent carry on.
        if (!gate.IsOn()) {
            frequency = targetFrequency;
            filterEnvelope.Restart();
            amplitudeEnvelope.Restart();
            gate.Attack();
            oscillator.phase = 0.0;
            accent = (static_cast<std::uint32_t>(Accents.Get()) & bit) ? Knob(Accent) : 0.0;
        }
        return;
    }
    const bool untied = !(static_cast<std::uint32_t>(Ties.Get()) & bit);
    // A release happens at sub-tick 3 of an untied step, at the start of an ungated step, or on
    // any tick while the clock is stopped.
    if (((at.subTick == 3 && untied) || (at.subTick == 0 && !gated) || !running) && gate.IsOn())
        gate.Release();
}

void PLBassline::RenderUntil(int& index, int end, double amp, float drive)
{
    // The increment is taken from the pitch as it stands at the start of the span; the glide at
    // the end of the call affects only the next span.
    oscillator.increment = 1024.0 * frequency / MGSampleRate;
    const MGSignal& in = InletSignal(0);
    // When the inlet is connected, the input sample replaces the oscillator, and the oscillator is
    // not ticked.
    const bool external = &in != &MGSilentSignal();
    const float* x0 = in.Data();
    float* out = OutletSignal(0).Data();

    // The state is copied into locals and written back after the loop, so the next call, after any
    // HandleTick, continues from where this one ended.
    MGOscillator osc = oscillator;
    MGNoiseGenerator noise = dither;
    BasslineGateRamp g = gate;
    MGSmoothedGain s = volume;
    const double fq = f1, damping = q;
    double lo = low, bp = band;
    for (int i = index; i < end; ++i) {
        const float x = (external ? x0[i] : osc.Tick()) + noise.Next();
        // One step of the state-variable filter: the low state takes the band, the high part is
        // derived, and the band takes the high part. The output is the low state before clamping.
        lo = lo + fq * bp;
        const double hp = x - lo - damping * bp;
        bp = bp + fq * hp;
        float y = static_cast<float>(lo);
        // A NaN fails the comparison and then fails lo > 0, so it becomes -1.
        if (!(std::fabs(lo) < 1.0))  // NaN from the inlet too, so the filter recovers
            lo = lo > 0.0 ? 1.0 : -1.0;
        if (!(std::fabs(bp) < 1.0))
            bp = bp > 0.0 ? 1.0 : -1.0;
        // When stepsLeft reaches 0 the gain holds where it is. step keeps its sign, so IsOn stays
        // true while the note is held.
        if (g.stepsLeft > 0) {
            --g.stepsLeft;
            g.gain += g.step;
        }
        y = static_cast<float>(y * g.gain);
        y = SoftClip(y, drive);
        out[i] = static_cast<float>(s.Step() * amp * y);
    }
    oscillator = osc;
    dither = noise;
    gate = g;
    volume = s;
    low = lo;
    band = bp;
    index = end;

    // The glide is applied once per call, so a block split by ticks glides once per span.
    frequency = frequency * glide + targetFrequency * (1.0 - glide);
}

void PLRegisterBasslineType()
{
    // The static maker is built once, on the first call.
    static PLContraptionMakerTemplate<PLBassline> maker("Bassline", "Signal Generators", 1006);
}
