/*
 * Implements the arpeggiator's processing. Process first turns changed properties into derived
 * values: the volume target, the oscillator gains, the glide corner, oscillator 2's frequency
 * ratio and the wavetables. It then either renders a whole block or lets PLTickLoop alternate
 * RenderUntil with HandleTick. HandleTick restarts the walk, latches Mute and, on a triggered
 * step, asks NextNote for a note; NextNote moves (p, q) through the pitch set with the Move
 * helpers, and the note sets the glide's target. RenderUntil loads the glide, volume and
 * oscillator state, advances it one sample at a time and stores it back, so rendering and tick
 * handling take turns on the same members.
 */
#include "contraptions/generators/arpeggiator.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/effects/effect_values.h"
#include "contraptions/generators/clock_synced.h"
#include "contraptions/generators/sequencer_tables.h"
#include "engine/model/contraption_maker.h"

#include <atomic>
#include <cmath>

namespace {

// The advances after which an up or down walk still tests the pitch set;
// the one after them ends the walk untested.
constexpr int TestedAdvances = 33;
// The same for the up-and-down walk.
constexpr int TestedTurningAdvances = 65;

// The registered ranges that Process keeps values to.
constexpr MGPropertyRange VolumeRange{0.0, 1.0};
constexpr MGPropertyRange OscBalanceRange{0.0, 1.0};
constexpr MGPropertyRange GlideRange{0.0001, 1.0};

}  // namespace

// No inlets and one outlet. The glide starts settled at 440 Hz, so the drone sounds at that pitch
// until the first triggered note.
PLArpeggiator::PLArpeggiator() : MGSignalProcessor(0, 1)
{
    sineTable.AddSine(1.0f, 1.0f, 0.0f, 0.0f);
    PLFillSawTable(sawTable);
    PLFillSquareTable(squareTable);
    oscillator1.table = &sawTable;
    oscillator2.table = &squareTable;
    oscillator1.increment = 1.0;
    oscillator2.increment = 1.0;

    glide.current = 440.0f;
    glide.target = 440.0f;
    glide.SetCutoff(10000.0);
    volume.SetCutoff(1.0);
    // random keeps the generator's own offset 0 and scale 1, and its seed
    // from MGTimeSeed.
}

MGPropertyTable* PLArpeggiator::GetPropertyTable()
{
    // The class info is static, so the properties are registered only once, for all instances,
    // while each instance binds its own table to that info on every call.
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &Volume, "Volume", &mgAbstractUnits, VolumeRange, true);
        info.AddProperty(&table, &Mute, "Mute", &mgAbstractUnits, 0.0, 1.0, true);
        info.AddProperty(&table, &Osc1Waveform, "Osc1Waveform", &mgAbstractUnits, 0.0, 2.0, true);
        info.AddProperty(&table, &Osc2Waveform, "Osc2Waveform", &mgAbstractUnits, 0.0, 2.0, true);
        info.AddProperty(&table, &Osc2Transpose, "Osc2Transpose", &mgAbstractUnits, 0.0, 24.0, true);
        info.AddProperty(&table, &DetuneAmount, "DetuneAmount", &mgAbstractUnits, 0.0, 1.0, true);
        info.AddProperty(&table, &OscBalance, "OscBalance", &mgAbstractUnits, OscBalanceRange, true);
        info.AddProperty(&table, &OscFeedback, "OscFeedback", &mgAbstractUnits, 0.0, 1.0, true);
        info.AddProperty(&table, &Glide, "Glide", &mgAbstractUnits, GlideRange, true);
        info.AddProperty(&table, &Direction, "Direction", &mgAbstractUnits, 0.0, 3.0, true);
        info.AddProperty(&table, &BaseOctave, "BaseOctave", &mgAbstractUnits, 1.0, 8.0, true);
        info.AddProperty(&table, &CycleTranspose, "CycleTranspose", &mgAbstractUnits, 1.0, 12.0, true);
        info.AddProperty(&table, &Range, "Range", &mgAbstractUnits, 1.0, 8.0, true);
        info.AddProperty(&table, &RandomSkip, "RandomSkip", &mgFractionUnits, 0.0, 1.0, true);
        info.AddProperty(&table, &RandomRepeat, "RandomRepeat", &mgFractionUnits, 0.0, 1.0, true);
        info.AddProperty(&table, &CycleLength, "CycleLength", &mgAbstractUnits, 0.0, 1024.0, true);
        info.AddProperty(&table, &Notes, "Notes", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &Triggers, "Triggers", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &Ties, "Ties", &mgAbstractUnits, 0.0, 0.0, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

void PLArpeggiator::Process()
{
    // Numbers from a document are used as stored; only those that would
    // make a level or a coefficient non-finite are kept to their ranges.
    if (Volume.TestAndClearChanged())
        volume.SetTarget(PLBoundedGain(Volume.Get(), VolumeRange));  // scales the sum of two oscillators
    if (OscBalance.TestAndClearChanged()) {
        // Past 0..1 one of the roots would be of a negative number.
        const double balance = PLClampToRange(OscBalance.Get(), OscBalanceRange);
        // This is an equal-power mix, with g1² + g2² = 1. A balance of 0.5 gives both gains about
        // 0.707.
        g1 = static_cast<float>(std::sqrt(1.0 - balance));
        g2 = static_cast<float>(std::sqrt(balance));
    }
    if (Glide.TestAndClearChanged()) {
        // A glide time of 0 (Glide -0.0004) or past every number would
        // leave no corner frequency: then Glide is kept to its range.
        double corner = 1.0 / (0.25 * Glide.Get() + 0.0001);
        if (!std::isfinite(corner))
            corner = 1.0 / (0.25 * PLClampToRange(Glide.Get(), GlideRange) + 0.0001);
        glide.SetAnglePerSample(2.0 * 3.1415926 * corner / MGSampleRate);
    }
    // The first factor is 2^(1/12) per semitone, and detune adds up to one more semitone:
    // Transpose 12 with Detune 0 gives 2.0, and Detune 1 multiplies by a further 1.0595. When
    // Osc2Transpose has changed, the || skips DetuneAmount's test, so its flag stays set and the
    // ratio is computed again on the next call.
    if (Osc2Transpose.TestAndClearChanged() || DetuneAmount.TestAndClearChanged())
        ratio = static_cast<float>(std::pow(1.059463094359, Osc2Transpose.Get()) *
                                   (1.0 + 0.059463094359 * DetuneAmount.Get()));
    // Any waveform other than 0 or 1, negative values included, selects the square table.
    const auto tableOf = [this](std::int32_t waveform) {
        return waveform == 0 ? &sineTable : waveform == 1 ? &sawTable : &squareTable;
    };
    if (Osc1Waveform.TestAndClearChanged())
        oscillator1.table = tableOf(Osc1Waveform.Get());
    if (Osc2Waveform.TestAndClearChanged())
        oscillator2.table = tableOf(Osc2Waveform.Get());

    const MGDynSigContext* graph = GetContext();
    // Without a graph context there is no clock, so one whole block is rendered and no tick is
    // handled.
    if (!graph) {
        int index = 0;
        RenderUntil(index, static_cast<int>(MGBlockSize));
        return;
    }
    PLTickLoop(
        *graph, [this](int& index, int end) { RenderUntil(index, end); }, [this](int t) { HandleTick(t); });
}

void PLArpeggiator::HandleTick(int t)
{
    // CycleLength is widened to 64 bits before it is multiplied by TicksPerStep. A CycleLength of
    // 0 or less disables the restart.
    const std::int64_t cycle = static_cast<std::int64_t>(CycleLength.Get()) * TicksPerStep;
    if (cycle > 0 && t % cycle == 0) {
        // Up and up-and-down restart at pass 0, position 0, rising, so their first move tests
        // positions from 1 upward. Down restarts one past the top of the last pass, so its first
        // move tests 31. The random walk is not restarted.
        switch (Direction.Get()) {
        case 0:
        case 2:
            q = 0;
            p = 0;
            sign = 1;
            break;
        case 1:
            q = LastPass();
            p = 32;
            sign = -1;
            break;
        default: break;
        }
    }
    const PLPatternPosition at = PLPatternPositionOf(t, PatternTicks);
    // Mute's change flag is tested only at sub-tick 0 of steps 0 and 16, so an edit stays pending
    // until the next half-pattern start.
    if (at.subTick == 0 && (at.step == 0 || at.step == 16) && Mute.TestAndClearChanged())
        muteLatch = Mute.Get();
    const MGDynSigContext* graph = GetContext();
    const bool active = !muteLatch && graph && graph->ClockRunning.load(std::memory_order_relaxed);
    // A new note needs sub-tick 0, the step's bit in Triggers, and a running clock that is not
    // muted. Otherwise the pitch stays as it is.
    if (at.subTick != 0 || !(static_cast<std::uint32_t>(Triggers.Get()) >> at.step & 1u) || !active)
        return;
    const float f = PLNoteFrequency(PLFoldNote(NextNote()));
    // The step before step 0 is the pattern's last, step 31.
    const int previous = at.step == 0 ? 31 : at.step - 1;
    glide.target = f;
    // The glide always aims at the new note, and it jumps there at once unless the previous step's
    // bit in Ties is set. For example, Ties bit 31 makes the note at step 0 glide.
    if (!(static_cast<std::uint32_t>(Ties.Get()) >> previous & 1u))
        glide.current = f;
}

std::int64_t PLArpeggiator::NextNote()
{
    // Each note takes up to two draws. A first draw of at most RandomRepeat keeps the last
    // position with no move; otherwise a second draw below RandomSkip makes the walk move twice.
    if (!(random.Next() <= RandomRepeat.Get())) {
        const int moves = random.Next() < RandomSkip.Get() ? 2 : 1;
        for (int k = 0; k < moves; ++k) {
            switch (Direction.Get()) {
            case 0: MoveUp(); break;
            case 1: MoveDown(); break;
            case 2: MoveUpAndDown(); break;
            case 3: MoveAtRandom(); break;
            default: break;
            }
        }
    }
    // For example, BaseOctave 4, q 1, CycleTranspose 12 and p 7 give 48 + 12 + 7 = 67.
    return 12 * static_cast<std::int64_t>(BaseOctave.Get()) + q * CycleTranspose.Get() + p;
}

void PLArpeggiator::MoveUp()
{
    // p moves before it is tested: 31 wraps to 0 in the next pass, and the last pass wraps back to
    // pass 0. With Notes 145 (positions 0, 4, 7) and p at 0, the walk stops at 4. An empty set
    // stops after 34 advances, at an untested position.
    for (int advance = 1;; ++advance) {
        if (++p > 31) {
            p = 0;
            if (++q >= Range.Get())
                q = 0;
        }
        if (advance > TestedAdvances || InSet(p))
            return;
    }
}

void PLArpeggiator::MoveDown()
{
    // Mirrors MoveUp: position 0 wraps to 31 in the previous pass, and pass 0 wraps to the last
    // pass.
    for (int advance = 1;; ++advance) {
        if (--p < 0) {
            p = 31;
            if (--q < 0)
                q = LastPass();
        }
        if (advance > TestedAdvances || InSet(p))
            return;
    }
}

void PLArpeggiator::MoveUpAndDown()
{
    // The turns skip the end note just played: at the bottom p restarts one above the lowest set
    // position, and at the top one below the highest. Limiting lowest to 30 and highest to 1 keeps
    // p within 0..31. With Notes 145 the top turn tests 6, then 5, and stops at 4. The bound of 65
    // covers two sweeps of 32 positions.
    for (int advance = 1;; ++advance) {
        p += sign;
        if (p < 0) {
            p = 31;
            if (--q < 0) {  // the bottom: turn upward past the lowest position
                q = 0;
                int lowest = 0;
                while (lowest < 30 && !InSet(lowest))
                    ++lowest;
                p = lowest + 1;
                sign = 1;
            }
        } else if (p > 31) {
            p = 0;
            if (++q >= Range.Get()) {  // the top: turn downward past the highest position
                q = LastPass();
                int highest = 31;
                while (highest > 1 && !InSet(highest))
                    --highest;
                p = highest - 1;
                sign = -1;
            }
        }
        if (advance > TestedTurningAdvances || InSet(p))
            return;
    }
}

void PLArpeggiator::MoveAtRandom()
{
    const int range = Range.Get();
    // The start is drawn from positions 0..23 and passes 0..Range-1. n drops before each test, so
    // the search runs downward from one below the draw and wraps into the previous pass. A found
    // position equal to the current (p, q) is passed over, so this walk never repeats the note.
    // After 33 advances, the first position that differs from the current one is taken, whether it
    // is in the set or not.
    int n = static_cast<int>(24.0f * random.Next());
    std::int64_t j = static_cast<std::int64_t>(static_cast<double>(range) * random.Next());
    for (int advance = 1;; ++advance) {
        if (--n < 0) {
            n = 31;
            if (--j < 0)
                j = LastPass();
        }
        const bool searching = advance <= TestedAdvances && !InSet(n);
        if (!searching && !(n == p && j == q))
            break;
    }
    p = n;
    q = j;
}

void PLArpeggiator::RenderUntil(int& index, int end)
{
    float* out = OutletSignal(0).Data();
    // While muted, the block is silenced and the oscillator, glide and volume state keeps its
    // values.
    if (muteLatch) {
        for (int i = index; i < end; ++i)
            out[i] = 0.0f;
        index = end;
        return;
    }
    // Feedback of 0..1 becomes a depth of 0..2. With fb at 2 and the other oscillator at -1, the
    // factor 1 + fb·x is -1, which runs the phase backwards.
    const double fb = 2.0 * OscFeedback.Get();
    const double r = ratio;
    const float a = g1, b = g2;
    // The members are copied into locals for the loop and stored back afterwards, so the next call
    // continues from the last sample.
    MGFMOscillator osc1 = oscillator1, osc2 = oscillator2;
    MGSmoothedGain pitch = glide, level = volume;
    float x1 = o1, x2 = o2;
    for (int i = index; i < end; ++i) {
        const double f = pitch.Step();
        // 1024 is the table length, so the increment counts table positions per sample: 440 Hz at
        // a 44100 Hz rate gives about 10.2. Both increments use the previous sample's outputs, and
        // each oscillator is modulated by the other.
        osc1.increment = 1024.0 * f * (1.0 + fb * x2) / MGSampleRate;
        osc2.increment = 1024.0 * f * r * (1.0 + fb * x1) / MGSampleRate;
        x1 = osc1.Tick();
        x2 = osc2.Tick();
        out[i] = level.Step() * (x1 * a + x2 * b);
    }
    oscillator1 = osc1;
    oscillator2 = osc2;
    glide = pitch;
    volume = level;
    o1 = x1;
    o2 = x2;
    index = end;
}

// The function-local static registers the type once, on the first call.
void PLRegisterArpeggiatorType() { static PLContraptionMakerTemplate<PLArpeggiator> maker("Arpeggiator", "Beta", 0); }
