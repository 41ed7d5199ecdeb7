/*
 * Turns incoming MIDI values into property changes on a contraption's processor. A mapping curve
 * turns each 14-bit value into 0..1, and the controller's limits then scale that to a target. For
 * the number kinds, Tick moves a smoothed current value one step toward the target each call,
 * writes it to the property and notifies the contraption. If the property no longer matches the
 * value last written, Tick adopts the property's value and drops the pending target. The table
 * makes controllers on demand, builds each one outside the graph lock and installs it under the
 * lock, so Tick only sees complete entries.
 */
#include "engine/model/property_controller.h"

#include "engine/model/contraption.h"
#include "signal/sample_block.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// --- mapping curve --------------------------------------------------------

PLMIDIMappingCurve DefaultMappingCurve() { return {{0, 0.0}, {16384, 1.0}}; }

// Equal neighbouring inputs pass, which makes a vertical step in the curve; a decreasing input, a
// non-finite output or ends other than 0 and 16384 fail.
bool IsValidMappingCurve(const PLMIDIMappingCurve& curve)
{
    if (curve.size() < 2 || curve.front().input != 0 || curve.back().input != 16384)
        return false;
    for (std::size_t i = 0; i < curve.size(); ++i) {
        if (!std::isfinite(curve[i].output))
            return false;
        if (i > 0 && curve[i].input < curve[i - 1].input)
            return false;
    }
    return true;
}

double LookupMappingCurve(const PLMIDIMappingCurve& curve, int v)
{
    const std::size_t count = curve.size();
    if (count == 0)
        return 0.0;
    // The top 14-bit value 16383 gives the last output directly, even though the last point sits
    // at 16384. This also keeps v - x0 at most 16382 below, so the product with 262144 stays under
    // 2^32.
    if (v >= 16383 || count == 1)
        return curve.back().output;
    if (v < 0)
        v = 0;
    std::size_t i = 1;
    // Stops at the first point whose input exceeds v, or at the last point, so points i-1 and i
    // bracket v. A duplicate input equal to v is stepped past, so the later point of a vertical
    // step wins.
    while (i < count - 1 && curve[i].input <= v)
        ++i;
    const int x0 = curve[i - 1].input;
    const int x1 = curve[i].input;
    if (x1 <= x0 || v < x0)
        return curve[i].output;  // only a curve of the wrong shape gets here
    // t is an 18-bit fixed-point fraction of the segment. With the default curve and v = 8192: t =
    // 8192*262144/16384 = 131072, giving (131072*1.0 + 131072*0.0)/262144 = 0.5.
    const std::uint32_t t = (static_cast<std::uint32_t>(v - x0) * 262144u) / static_cast<std::uint32_t>(x1 - x0);
    return (t * curve[i].output + (262144u - t) * curve[i - 1].output) / 262144.0;
}

// --- base -----------------------------------------------------------------

PLContraption* PLPropertyController::GetContraption() const { return owner->GetContraption(); }

namespace {

// Callers check the result for null.
const MGPropertyInfo* InfoOf(PLPropControllerTable* table, int index)
{
    return table->GetContraption()->GetProcessor()->GetPropertyTable()->GetPropertyInfo(index);
}

std::int32_t ToInt32(double n)
{
    // Saturates at the int32 ends. NaN fails this test and so maps to the minimum; in-range values
    // are truncated toward zero.
    if (!(n >= std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (n > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(n);
}

// Rounds to the nearest whole number, halves upward.
double RoundToNearest(double x) { return std::floor(x + 0.5); }

}  // namespace

// --- preset ---------------------------------------------------------------

PLPresetPropController::PLPresetPropController(PLPropControllerTable* owner_)
    : PLPropertyController(owner_), client(this, &PLPresetPropController::OnMidiValue)
{
}

void PLPresetPropController::OnMidiValue(int v)
{
    // The top 7 bits of the 14-bit value give the slot, e.g. v = 640 gives slot 5. Empty or
    // out-of-range slots are ignored.
    const int n = v >> 7;
    PLContraption* c = GetContraption();
    if (n < PLContraption::PresetCount && c->IsPresetStored(n)) {
        c->RecallPreset(n);
        c->RefreshForm(false);
    }
}

// --- bool -----------------------------------------------------------------

PLBoolPropController::PLBoolPropController(PLPropControllerTable* owner_, int index, MGBoolProperty* property_)
    : PLPropertyController(owner_), client(this, &PLBoolPropController::OnMidiValue), propertyIndex(index),
      property(property_)
{
}

void PLBoolPropController::OnMidiValue(int v)
{
    // True from v = 64*128 = 8192 upward. The property is set, and the contraption told, only when
    // the value actually flips.
    const bool b = (v >> 7) > 63;
    if (property->Get() != b) {
        property->Set(b);
        GetContraption()->NotifyPropertyChanged(property, false);
    }
}

// --- continuous -----------------------------------------------------------

PLContinuousPropController::PLContinuousPropController(PLPropControllerTable* owner_)
    : PLPropertyController(owner_), curve(DefaultMappingCurve())
{
    // Starts with no smoothing: input weight 1 and feedback 0, so the first step lands on the
    // target.
    SetSmoothing(0.0f);
}

void PLContinuousPropController::SetSmoothing(float seconds)
{
    if (!std::isfinite(seconds))
        seconds = 0.0f;
    smoothing.store(seconds, std::memory_order_relaxed);
    if (seconds > 0.0f) {
        // One-pole low-pass run once per block: w is the angular step for a period of this many
        // blocks, and a = b - sqrt(b²-1). For example, about 6.28 blocks gives w = 1, b = 1.4597
        // and a = 0.396, so each step covers 60% of the remaining distance. The two weights sum to
        // 1, so the value settles exactly on the target.
        const double w = 2 * 3.1415926 / (seconds * MGSampleRate / MGBlockSize);
        const double b = 2 - std::cos(w);
        const double a = b - std::sqrt(b * b - 1);
        feedback.store(a, std::memory_order_relaxed);
        inputCoefficient.store(1 - a, std::memory_order_relaxed);
    } else {
        inputCoefficient.store(1.0, std::memory_order_relaxed);
        feedback.store(0.0, std::memory_order_relaxed);
    }
}

// --- number kinds ---------------------------------------------------------

double PLContinuousPropController::MappedTarget(int v, double otherwise) const
{
    const double lo = lower.load(std::memory_order_relaxed);
    const double hi = upper.load(std::memory_order_relaxed);
    // E.g. limits 0..100 with the default curve and v = 8192 give 50.
    const double t = lo + LookupMappingCurve(curve, v) * (hi - lo);
    // Limits far apart can overflow: such a value is not taken.
    return std::isfinite(t) ? t : otherwise;
}

// --- integer --------------------------------------------------------------

PLIntegerPropController::PLIntegerPropController(PLPropControllerTable* owner_, int index, MGIntProperty* property_)
    : PLContinuousPropController(owner_), client(this, &PLIntegerPropController::OnMidiValue), propertyIndex(index),
      property(property_)
{
    // Without info, lower and upper keep their declared defaults.
    if (const MGPropertyInfo* info = InfoOf(owner_, index)) {
        lower = info->minimum;
        upper = info->maximum;
    }
    // Starting both at the property's value means the first Tick writes nothing.
    target = current = property->Get();
}

// A non-finite mapping leaves the previous target in place.
void PLIntegerPropController::OnMidiValue(int v) { target = MappedTarget(v, target); }

void PLIntegerPropController::Tick(double)
{
    const double p = property->Get();
    // The property holds integers, so it is compared with the rounded smoothed value. A mismatch
    // means something else set it, and the controller follows.
    if (p != RoundToNearest(current)) {
        target = current = p;  // changed elsewhere: follow it
        return;
    }
    if (current == target)
        return;
    current = Smooth(current, target);
    const double n = RoundToNearest(current);
    // Geometric smoothing never reaches the target exactly. Once both round to the same integer,
    // current snaps to the target and ticking stops: target 10 and current 9.7 both give 10.
    if (RoundToNearest(target) == n)
        current = target;
    // Writes and notifies on every step while moving, even when the rounded value repeats.
    property->Set(ToInt32(n));
    GetContraption()->NotifyPropertyChanged(property, false);
}

// --- double ---------------------------------------------------------------

PLDoublePropController::PLDoublePropController(PLPropControllerTable* owner_, int index, MGDoubleProperty* property_)
    : PLContinuousPropController(owner_), client(this, &PLDoublePropController::OnMidiValue), propertyIndex(index),
      property(property_)
{
    if (const MGPropertyInfo* info = InfoOf(owner_, index)) {
        lower = info->minimum;
        upper = info->maximum;
    }
    target = current = property->Get();
}

void PLDoublePropController::OnMidiValue(int v) { target = MappedTarget(v, target); }

void PLDoublePropController::Tick(double)
{
    const double p = property->Get();
    // Any difference from the value last written counts as an outside change.
    if (p != current) {
        target = current = p;
        return;
    }
    if (current == target)
        return;
    current = Smooth(current, target);
    // Relative snap. With a target of exactly 0 the test never passes, and current only reaches 0
    // by decaying.
    if (std::fabs(target - current) < 1e-9 * std::fabs(target))
        current = target;
    property->Set(current);
    GetContraption()->NotifyPropertyChanged(property, false);
}

// --- range ----------------------------------------------------------------

PLRangePropController::PLRangePropController(PLPropControllerTable* owner_, int index, MGRangeProperty* property_)
    : PLContinuousPropController(owner_), centreClient(this, &PLRangePropController::OnCentreValue),
      widthClient(this, &PLRangePropController::OnWidthValue), propertyIndex(index), property(property_)
{
    if (const MGPropertyInfo* info = InfoOf(owner_, index)) {
        lower = info->minimum;
        upper = info->maximum;
    }
    // Centre and width come from the present ends, and the targets equal the current ends, so
    // nothing moves until MIDI arrives.
    TakeCentreAndWidth();
    property->Get(currentLow, currentHigh);
    targetLow = currentLow;
    targetHigh = currentHigh;
}

void PLRangePropController::TakeCentreAndWidth()
{
    float lo = 0.0f, hi = 0.0f;
    property->Get(lo, hi);
    const double l = lower.load(std::memory_order_relaxed);
    const double span = upper.load(std::memory_order_relaxed) - l;
    // Equal limits have no scale: centre and width are then 0.
    auto n = [&](double x) { return span != 0.0 && std::isfinite(span) ? (x - l) / span : 0.0; };
    const double w = n(hi) - n(lo);
    const double c = n(lo) + w * 0.5;
    width = std::isfinite(w) ? static_cast<float>(w) : 0.0f;
    centre = std::isfinite(c) ? static_cast<float>(c) : 0.0f;
}

void PLRangePropController::RecomputeTargets()
{
    float lo = centre - width * 0.5f;
    float hi = centre + width * 0.5f;
    // A negative width, e.g. from ends taken in reverse order, is turned into an ordered pair.
    if (lo > hi)
        std::swap(lo, hi);
    // Into 0..1 (a value that is not a number goes to the near end).
    lo = lo >= 0.0f ? std::min(lo, 1.0f) : 0.0f;
    // E.g. centre 0.9 and width 0.4 give 0.7..1.1, clamped to 0.7..1.0.
    hi = hi <= 1.0f ? std::max(hi, 0.0f) : 1.0f;
    const double l = lower.load(std::memory_order_relaxed);
    const double span = upper.load(std::memory_order_relaxed) - l;
    // Scales 0..1 to the curve's 0..16383 input (truncating), then maps it through the curve onto
    // the limits.
    const auto low = static_cast<float>(l + LookupMappingCurve(curve, static_cast<int>(lo * 16383)) * span);
    const auto high = static_cast<float>(l + LookupMappingCurve(curve, static_cast<int>(hi * 16383)) * span);
    // Limits far apart can overflow a float: such a value is not taken.
    if (std::isfinite(low) && std::isfinite(high)) {
        targetLow = low;
        targetHigh = high;
    }
}

void PLRangePropController::OnCentreValue(int v)
{
    // Centre and width move independently; each handler keeps the other's last value.
    centre = static_cast<float>(v) * (1.0f / 16383);
    RecomputeTargets();
}

void PLRangePropController::OnWidthValue(int v)
{
    width = static_cast<float>(v) * (1.0f / 16383);
    RecomputeTargets();
}

void PLRangePropController::Tick(double)
{
    float lo = 0.0f, hi = 0.0f;
    property->Get(lo, hi);
    // An outside change to either end is adopted for both, and the pending targets are dropped.
    if (lo != currentLow || hi != currentHigh) {
        targetLow = currentLow = lo;
        targetHigh = currentHigh = hi;
        return;
    }
    // Narrowed to float once and shared by both ends.
    const auto in = static_cast<float>(InputCoefficient());
    const auto fb = static_cast<float>(FeedbackCoefficient());
    bool moved = false;
    auto step = [&](float& cur, float tgt) {
        if (cur == tgt)
            return;
        cur = in * tgt + fb * cur;
        if (std::fabs(tgt - cur) < 1e-7f * std::fabs(tgt))
            cur = tgt;
        moved = true;
    };
    step(currentLow, targetLow);
    step(currentHigh, targetHigh);
    // Both ends are written together and notified once per tick.
    if (moved) {
        property->Set(currentLow, currentHigh);
        GetContraption()->NotifyPropertyChanged(property, false);
    }
}

// --- table ----------------------------------------------------------------

PLPropControllerTable::~PLPropControllerTable()
{
    presetController.reset();
    for (auto it = controllers.rbegin(); it != controllers.rend(); ++it)
        it->reset();
}

PLPresetPropController* PLPropControllerTable::GetPresetController()
{
    if (!presetController) {
        // Built outside the lock; only the pointer move happens under the graph lock that Tick
        // runs under.
        auto made = std::make_unique<PLPresetPropController>(this);
        PLGraphLockGuard guard(owner->GetProcessor());
        presetController = std::move(made);
    }
    return presetController.get();
}

void PLPropControllerTable::SizeVector()
{
    // Sized once only: a non-empty vector is never resized, so slot indices stay stable.
    if (!controllers.empty())
        return;
    const int count = owner->GetProcessor()->GetPropertyTable()->GetPropertyCount();
    if (count <= 0)
        return;
    std::vector<std::unique_ptr<PLPropertyController>> slots(static_cast<std::size_t>(count));
    PLGraphLockGuard guard(owner->GetProcessor());
    // The empty old vector goes to slots and is freed after the guard releases the lock.
    controllers.swap(slots);
}

std::unique_ptr<PLPropertyController> PLPropControllerTable::MakeController(int index)
{
    MGPropertyTable* table = owner->GetProcessor()->GetPropertyTable();
    const MGPropertyInfo* info = table->GetPropertyInfo(index);
    // Only properties with a range get a controller; other kinds fall to null below.
    if (!info || !info->HasRange())
        return nullptr;
    MGProperty* p = table->GetProperty(index);
    switch (p->Kind()) {
    case MGBoolKind: return std::make_unique<PLBoolPropController>(this, index, static_cast<MGBoolProperty*>(p));
    case MGIntKind: return std::make_unique<PLIntegerPropController>(this, index, static_cast<MGIntProperty*>(p));
    case MGDoubleKind: return std::make_unique<PLDoublePropController>(this, index, static_cast<MGDoubleProperty*>(p));
    case MGRangeKind: return std::make_unique<PLRangePropController>(this, index, static_cast<MGRangeProperty*>(p));
    default: return nullptr;
    }
}

PLPropertyController* PLPropControllerTable::GetController(int index)
{
    const int count = owner->GetProcessor()->GetPropertyTable()->GetPropertyCount();
    if (count <= 0 || index < 0 || index >= count)
        return nullptr;
    SizeVector();
    // Guards against the vector having been sized from a smaller count earlier.
    if (index >= static_cast<int>(controllers.size()))
        return nullptr;
    if (!controllers[index]) {
        // When no controller can be made the slot stays empty, and later calls try again.
        if (auto made = MakeController(index)) {
            PLGraphLockGuard guard(owner->GetProcessor());
            controllers[index] = std::move(made);
        }
    }
    return controllers[index].get();
}

PLPropertyController* PLPropControllerTable::PeekController(int index) const
{
    // Never makes or sizes anything; before sizing, every index gives null.
    if (index < 0 || index >= static_cast<int>(controllers.size()))
        return nullptr;
    return controllers[index].get();
}

void PLPropControllerTable::Tick(double position)
{
    if (presetController)
        presetController->Tick(position);
    // Empty slots are skipped.
    for (auto& c : controllers)
        if (c)
            c->Tick(position);
}
