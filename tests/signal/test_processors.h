// Small processors for the signal tests.
#pragma once

#include "signal/signal_processor.h"

// One property of each kind: flagged A (double), unflagged B (int), flagged
// C (double), then flagged bool, range, text and row. Copies inlet 0 to
// outlet 0 scaled by A.
class KindsProcessor : public MGSignalProcessor {
public:
    KindsProcessor() : MGSignalProcessor(1, 1) {}

    MGDoubleProperty a{0.5};
    MGIntProperty b{7};
    MGStaticPropertyTable table;
    MGDoubleProperty c{440.0};
    MGBoolProperty flag{false};
    MGRangeProperty range{0.1f, 0.9f};
    MGCStringProperty text;
    MG8CharsProperty row;

    int resets = 0;
    int propertiesChanged = 0;
    static inline int registrations = 0;

    MGPropertyTable* GetPropertyTable() override
    {
        static MGStaticPropertyTable::ClassInfo info;
        if (!info.registered) {
            ++registrations;
            info.AddProperty(&table, &a, "A", &mgVolumeUnits, 0.0, 1.0, true);
            info.AddProperty(&table, &b, "B", &mgAbstractUnits, 0.0, 10.0, false);
            info.AddProperty(&table, &c, "C", &mgFrequencyUnits, 20.0, 20000.0, true);
            info.AddProperty(&table, &flag, "Flag", &mgAbstractUnits, 0.0, 0.0, true);
            info.AddProperty(&table, &range, "Range", &mgFractionUnits, 0.0, 1.0, true);
            info.AddProperty(&table, &text, "Text", &mgAbstractUnits, 0.0, 0.0, true);
            info.AddProperty(&table, &row, "Row", &mgAbstractUnits, 0.0, 0.0, true);
            info.AddProperty(&table, &b, "A", &mgAbstractUnits, 0.0, 0.0, false);  // a repeated name
            info.registered = true;
        }
        table.SetClassInfo(&info);
        return &table;
    }
    void Reset() override { ++resets; }
    void PropertiesChanged() override { ++propertiesChanged; }
    void Process() override
    {
        gain = static_cast<float>(a.Get());
        OutletSignal(0).SetScaled(gain, InletSignal(0));
    }
    float gain = 0.0f;
};

// A source of a constant value on each of its outlets.
class ConstSource : public MGSignalProcessor {
public:
    explicit ConstSource(float v, int outletTotal = 1) : MGSignalProcessor(0, outletTotal), value(v) {}
    void Process() override
    {
        ++processed;
        for (int o = 0; o < OutletCount(); ++o)
            OutletSignal(o).Fill(value);
    }
    void Reset() override { ++resets; }
    float value;
    int processed = 0;
    int resets = 0;
};

// out = in (sum of its inlets), one inlet and one outlet.
class Pass : public MGSignalProcessor {
public:
    Pass(int inletTotal = 1, int outletTotal = 1) : MGSignalProcessor(inletTotal, outletTotal) {}
    void Process() override
    {
        ++processed;
        for (int o = 0; o < OutletCount(); ++o)
            OutletSignal(o).Copy(InletSignal(0));
    }
    void Reset() override { ++resets; }
    int processed = 0;
    int resets = 0;
};

// A terminal pipe that keeps what it received.
class Sink : public MGSignalProcessor {
public:
    explicit Sink(int inletTotal = 1) : MGSignalProcessor(inletTotal, 0), last(0.0f) {}
    void Process() override
    {
        ++processed;
        last.Copy(InletSignal(0));
    }
    void Reset() override { ++resets; }
    MGSignal last;
    int processed = 0;
    int resets = 0;
};
