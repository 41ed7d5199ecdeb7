// Property controllers: MIDI sources driving a contraption's properties, and
// the per-contraption table that holds them.
#pragma once

#include "engine/model/midi_control_server.h"
#include "signal/property.h"

#include <atomic>
#include <iosfwd>
#include <memory>
#include <vector>

class PLContraption;
class PLPropControllerTable;

// One point of a mapping curve.
struct MIDIMappingPoint {
    int input;      // 14-bit scale 0..16384; 16384 is the top
    double output;  // 0..1
};

// Maps a MIDI value onto 0..1. At least two points, the first at input 0,
// the last at input 16384, inputs never decreasing.
using PLMIDIMappingCurve = std::vector<MIDIMappingPoint>;

// The curve (0, 0), (16384, 1).
PLMIDIMappingCurve DefaultMappingCurve();
// Whether a curve has the shape LookupMappingCurve needs (above), with
// finite outputs.
bool IsValidMappingCurve(const PLMIDIMappingCurve& curve);
// The curve's output for v (0..16383; values outside are clamped).
// Audio thread: no allocation.
double LookupMappingCurve(const PLMIDIMappingCurve& curve, int v);

// The base of every controller kind.
//
// Threads: the MIDI handlers run on the audio thread inside
// PLMidiControlServer::DispatchUntil (server lock held); Tick runs on the
// audio thread inside the document's block (graph lock held). The dialogs
// change limits, smoothing and curves under the server lock.
class PLPropertyController {
public:
    explicit PLPropertyController(PLPropControllerTable* owner_) : owner(owner_) {}
    virtual ~PLPropertyController() = default;
    PLPropertyController(const PLPropertyController&) = delete;
    PLPropertyController& operator=(const PLPropertyController&) = delete;

    // The controller's MIDI client (null in the base).
    virtual PLMidiControlClient* GetPrimaryClient() { return nullptr; }
    // A second client (only the range controller has one).
    virtual PLMidiControlClient* GetSecondaryClient() { return nullptr; }
    // Moves the property toward its target. Audio thread, once per block,
    // graph lock held; no allocation.
    virtual void Tick(double position) = 0;
    // The controller's text (see controller_text.cpp). Read registers the
    // sources it reads with the MIDI server. A text that reads but holds a
    // source outside channel 0..15 or number 0..127 leaves the stream good
    // and sets the rejected flag.
    virtual std::istream& Read(std::istream& is) = 0;
    virtual std::ostream& Write(std::ostream& os) = 0;

    PLPropControllerTable* GetOwner() const { return owner; }
    PLContraption* GetContraption() const;
    bool IsRejected() const { return rejected; }

    bool automated = false;   // read by the modulation dialog for its icons; nothing sets it
    bool storedBool = false;  // kept with the text, no other meaning
    int storedInt1 = 30;      // kept with the text, no other meaning
    int storedInt2 = -1;      // kept with the text, no other meaning

protected:
    std::istream& ReadBase(std::istream& is);
    std::ostream& WriteBase(std::ostream& os) const;
    // Reads type, channel and number; sets the client's source when they are
    // valid (an unknown type becomes 0), else sets the rejected flag.
    std::istream& ReadSource(std::istream& is, PLMidiControlClient& client);
    static std::ostream& WriteSource(std::ostream& os, const PLMidiControlClient& client);

    PLPropControllerTable* owner;
    bool rejected = false;  // the text read held an invalid source
};

// Entries kept with a controller's text; they have no effect.
struct PLPresetEntry {
    double a;
    int b;
};
struct PLBoolEntry {
    double a;
    bool b;
};
struct PLDoubleEntry {
    double a;
    double b;
};
struct PLRangeEntry {
    double a;
    float b;
    float c;
};

// Selects a stored preset: program change n recalls slot n.
class PLPresetPropController final : public PLPropertyController {
public:
    explicit PLPresetPropController(PLPropControllerTable* owner_);
    PLMidiControlClient* GetPrimaryClient() override { return &client; }
    void Tick(double) override {}
    std::istream& Read(std::istream& is) override;
    std::ostream& Write(std::ostream& os) override;
    void OnMidiValue(int v);

    PLMidiControlCallback<PLPresetPropController> client;
    std::vector<PLPresetEntry> entries;
};

// Switches a bool property at the middle of the MIDI range.
class PLBoolPropController final : public PLPropertyController {
public:
    PLBoolPropController(PLPropControllerTable* owner_, int index, MGBoolProperty* property);
    PLMidiControlClient* GetPrimaryClient() override { return &client; }
    void Tick(double) override {}
    std::istream& Read(std::istream& is) override;
    std::ostream& Write(std::ostream& os) override;
    void OnMidiValue(int v);

    PLMidiControlCallback<PLBoolPropController> client;
    std::vector<PLBoolEntry> entries;
    int propertyIndex;
    MGBoolProperty* property;  // of the contraption's processor; not owned
};

// Limits, mapping curve and smoothing of the number kinds.
class PLContinuousPropController : public PLPropertyController {
public:
    explicit PLContinuousPropController(PLPropControllerTable* owner_);

    // Smoothing time in seconds; <= 0 (or not a number) jumps at once.
    void SetSmoothing(float seconds);
    float GetSmoothing() const { return smoothing.load(std::memory_order_relaxed); }
    double InputCoefficient() const { return inputCoefficient.load(std::memory_order_relaxed); }
    double FeedbackCoefficient() const { return feedback.load(std::memory_order_relaxed); }
    // One smoothing step of value toward target.
    // The value the curve maps the MIDI value v (0..16383) to between the
    // limits; otherwise when that is not a finite number. Audio thread.
    double MappedTarget(int v, double otherwise) const;
    double Smooth(double value, double target) const
    {
        return InputCoefficient() * target + FeedbackCoefficient() * value;
    }

    std::atomic<double> lower{-1.0};  // internal units of the property
    std::atomic<double> upper{-1.0};  // internal units of the property
    PLMIDIMappingCurve curve;         // changed under the server lock only

protected:
    // Reads limits, smoothing, curve and base part, then applies the -1 rule;
    // finite limits stay as read, others take the registered range's end.
    std::istream& ReadLimitsCurveBase(std::istream& is, int propertyIndex);
    std::ostream& WriteLimitsCurveBase(std::ostream& os) const;

private:
    std::atomic<float> smoothing{0.0f};         // seconds
    std::atomic<double> inputCoefficient{1.0};  // weight of the target per step
    std::atomic<double> feedback{0.0};          // weight of the old value per step
};

class PLIntegerPropController final : public PLContinuousPropController {
public:
    PLIntegerPropController(PLPropControllerTable* owner_, int index, MGIntProperty* property);
    PLMidiControlClient* GetPrimaryClient() override { return &client; }
    void Tick(double position) override;
    std::istream& Read(std::istream& is) override;
    std::ostream& Write(std::ostream& os) override;
    void OnMidiValue(int v);

    PLMidiControlCallback<PLIntegerPropController> client;
    std::vector<PLPresetEntry> entries;
    int propertyIndex;
    MGIntProperty* property;  // not owned
    double target;            // where the MIDI value wants the property
    double current;           // the smoothed value
};

class PLDoublePropController final : public PLContinuousPropController {
public:
    PLDoublePropController(PLPropControllerTable* owner_, int index, MGDoubleProperty* property);
    PLMidiControlClient* GetPrimaryClient() override { return &client; }
    void Tick(double position) override;
    std::istream& Read(std::istream& is) override;
    std::ostream& Write(std::ostream& os) override;
    void OnMidiValue(int v);

    PLMidiControlCallback<PLDoublePropController> client;
    std::vector<PLDoubleEntry> entries;
    int propertyIndex;
    MGDoubleProperty* property;  // not owned
    double target;
    double current;
};

// Drives both ends of a range property by a centre and a width, each 0..1
// of the limits.
class PLRangePropController final : public PLContinuousPropController {
public:
    PLRangePropController(PLPropControllerTable* owner_, int index, MGRangeProperty* property);
    PLMidiControlClient* GetPrimaryClient() override { return &centreClient; }
    PLMidiControlClient* GetSecondaryClient() override { return &widthClient; }
    void Tick(double position) override;
    std::istream& Read(std::istream& is) override;
    std::ostream& Write(std::ostream& os) override;
    void OnCentreValue(int v);
    void OnWidthValue(int v);
    // Centre and width from the property's present ends and the limits.
    void TakeCentreAndWidth();

    PLMidiControlCallback<PLRangePropController> centreClient;
    PLMidiControlCallback<PLRangePropController> widthClient;
    std::vector<PLRangeEntry> entries;
    int propertyIndex;
    MGRangeProperty* property;  // not owned
    float centre = 0.0f;        // 0..1 of the limits
    float width = 0.0f;         // 0..1 of the limits
    float targetLow = 0.0f, targetHigh = 0.0f;
    float currentLow = 0.0f, currentHigh = 0.0f;

private:
    void RecomputeTargets();
};

// The controllers of one contraption: at most one preset controller and one
// controller per property, all made on demand and kept until the
// contraption goes.
//
// Threads: GUI thread, except Tick (audio thread, graph lock held). The
// property vector is sized and filled under the graph lock, so Tick never
// sees it change.
class PLPropControllerTable {
public:
    explicit PLPropControllerTable(PLContraption* owner_) : owner(owner_) {}
    // Deletes the preset controller, then the property controllers from the
    // last slot to the first (unregistering their sources).
    ~PLPropControllerTable();
    PLPropControllerTable(const PLPropControllerTable&) = delete;
    PLPropControllerTable& operator=(const PLPropControllerTable&) = delete;

    PLContraption* GetContraption() const { return owner; }
    // A preset controller exists, or the property vector has been sized.
    bool HasControllers() const { return presetController || !controllers.empty(); }
    // The preset controller, made on first use.
    PLPresetPropController* GetPresetController();
    // The controller of property index, made on first use; null when the
    // index is out of range or the property cannot have one (no range, text
    // or row). The first call sizes the vector.
    PLPropertyController* GetController(int index);
    // The controller at index without making one (null for none).
    PLPropertyController* PeekController(int index) const;
    int GetSlotCount() const { return static_cast<int>(controllers.size()); }

    // Ticks the preset controller, then the property controllers in index
    // order. Audio thread, graph lock held; no allocation.
    void Tick(double position);

    // The table text. Read takes the text of one document line: it stops
    // early, without failing, when the text ends between entries. An entry
    // whose source is invalid is dropped; a controller text at a slot that
    // cannot have a controller fails the stream.
    std::istream& Read(std::istream& is);
    std::ostream& Write(std::ostream& os);

private:
    // A new controller for index (not entered in the table), or null.
    std::unique_ptr<PLPropertyController> MakeController(int index);
    void SizeVector();

    PLContraption* owner;
    std::unique_ptr<PLPresetPropController> presetController;
    std::vector<std::unique_ptr<PLPropertyController>> controllers;  // one slot per property once sized
};

std::istream& operator>>(std::istream& is, PLPropControllerTable& table);
std::ostream& operator<<(std::ostream& os, PLPropControllerTable& table);
std::istream& operator>>(std::istream& is, PLPropertyController& controller);
std::ostream& operator<<(std::ostream& os, PLPropertyController& controller);
std::istream& operator>>(std::istream& is, MIDIMappingPoint& point);
std::ostream& operator<<(std::ostream& os, const MIDIMappingPoint& point);
