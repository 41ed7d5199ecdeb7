// Per-class property registration, property tables and value lists.
#pragma once

#include "signal/property.h"
#include "signal/property_units.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A property's range as its class registers it (internal units). A
// processor that keeps a value to its property's range names the range once
// and registers and clamps with that one constant.
struct MGPropertyRange {
    double minimum;  // lowest value
    double maximum;  // highest value; == minimum: no range
};

// The description of one property of a processor class.
class MGPropertyInfo {
public:
    MGPropertyInfo(const char* name_, const MGPropertyUnits* units_, double minimum_, double maximum_, bool presetFlag_)
        : name(name_), units(units_), minimum(minimum_), maximum(maximum_), presetFlag(presetFlag_)
    {
    }
    virtual ~MGPropertyInfo() = default;

    const char* Name() const { return name.c_str(); }
    // Whether the property has a range (minimum differs from maximum); only
    // such properties are offered to MIDI controllers.
    bool HasRange() const { return minimum != maximum; }

    std::string name;              // distinct within its class; editors bind controls by it
    const MGPropertyUnits* units;  // shared units object, not owned
    double minimum;                // lowest value, internal units
    double maximum;                // highest value, internal units; == minimum: no range
    bool presetFlag;               // belongs to the stored state (value lists, presets, clipboard)
    // A text that names a sound file: documents store it relative to their
    // folder or a sound-file directory, and rewrite it when they are written
    // to another folder.
    bool soundfileName = false;
};

// Access to a processor's properties by index (registration order) and by
// name, and their value-list text: "{ v1, v2, ... }" over the properties
// that carry the preset flag.
class MGPropertyTable {
public:
    virtual ~MGPropertyTable() = default;

    // The property at index, or mgDummyProperty for an index out of range.
    virtual MGProperty* GetProperty(int index) = 0;
    // The property of that exact (case-sensitive) name, or mgDummyProperty.
    virtual MGProperty* FindProperty(const char* name) = 0;
    virtual int GetPropertyCount() = 0;
    // The number of preset-flagged properties; all of them unless a table
    // says otherwise.
    virtual int GetPresetPropertyCount() { return GetPropertyCount(); }
    // The index of the property of that name, or -1.
    virtual int IndexOfProperty(const char* name) = 0;
    // The description of the property at index, or null out of range.
    virtual const MGPropertyInfo* GetPropertyInfo(int index) = 0;
    // Reads a value list into the preset-flagged properties, in index order.
    virtual std::istream& ReadValues(std::istream& is);
    // Writes the value list of the preset-flagged properties.
    virtual std::ostream& WriteValues(std::ostream& os);

    // The preset-flagged property after index (or the first one for -1);
    // -1 when there is none.
    int NextPresetIndex(int index);
};

// The property table of a processor class whose properties are members of
// the processor, found at fixed byte distances from the table member.
class MGStaticPropertyTable final : public MGPropertyTable {
public:
    // One per processor class: what the class registered, in order.
    class ClassInfo {
    public:
        // A description plus the property's place: its address minus the
        // table member's address (negative when declared before the table).
        struct PropertyInfo : MGPropertyInfo {
            PropertyInfo(const char* name_, const MGPropertyUnits* units_, double minimum_, double maximum_,
                         bool presetFlag_, std::int32_t memberOffset_)
                : MGPropertyInfo(name_, units_, minimum_, maximum_, presetFlag_), memberOffset(memberOffset_)
            {
            }
            std::int32_t memberOffset;  // bytes from the table member to the property
        };

        // Registers the next property of the class: the index is the number
        // registered so far; a repeated name keeps its first index in the name
        // map. GUI thread, from the class's first GetPropertyTable.
        void AddProperty(const MGStaticPropertyTable* table, const MGProperty* property, const char* name,
                         const MGPropertyUnits* units, double minimum, double maximum, bool presetFlag);
        void AddProperty(const MGStaticPropertyTable* table, const MGProperty* property, const char* name,
                         const MGPropertyUnits* units, MGPropertyRange range, bool presetFlag)
        {
            AddProperty(table, property, name, units, range.minimum, range.maximum, presetFlag);
        }
        // Registers a text property that names a sound file (abstract units,
        // no range, MGPropertyInfo::soundfileName set).
        void AddSoundfileNameProperty(const MGStaticPropertyTable* table, const MGCStringProperty* property,
                                      const char* name, bool presetFlag);

        bool registered = false;                           // everything registered
        std::vector<std::unique_ptr<PropertyInfo>> infos;  // by index
        int presetCount = 0;                               // preset-flagged infos
        std::map<std::string, int, std::less<>> names;     // name -> first index
    };

    // Points at mgEmptyClassInfo until the processor's GetPropertyTable
    // points it at its class's info.
    MGStaticPropertyTable();
    MGStaticPropertyTable(const MGStaticPropertyTable&) = delete;
    MGStaticPropertyTable& operator=(const MGStaticPropertyTable&) = delete;

    // Written only when it changes: after the first call the pointer is only
    // read, so a GetPropertyTable on the GUI thread never races the audio
    // thread's reads (a MIDI preset recall).
    void SetClassInfo(ClassInfo* info)
    {
        if (classInfo != info)
            classInfo = info;
    }
    ClassInfo* GetClassInfo() const { return classInfo; }

    MGProperty* GetProperty(int index) override;
    MGProperty* FindProperty(const char* name) override;
    int GetPropertyCount() override;
    int GetPresetPropertyCount() override;
    int IndexOfProperty(const char* name) override;
    const MGPropertyInfo* GetPropertyInfo(int index) override;

private:
    ClassInfo* classInfo;
};

// The class info without properties.
MGStaticPropertyTable::ClassInfo& mgEmptyClassInfo();

// Returned in place of a missing property so that no caller receives null;
// writes into it are harmless.
extern constinit MGBoolProperty mgDummyProperty;

std::istream& operator>>(std::istream& is, MGPropertyTable& table);
std::ostream& operator<<(std::ostream& os, MGPropertyTable& table);
