#include "signal/property_table.h"

#include <istream>
#include <ostream>

constinit MGBoolProperty mgDummyProperty(true);

MGStaticPropertyTable::ClassInfo& mgEmptyClassInfo()
{
    static MGStaticPropertyTable::ClassInfo info = [] {
        MGStaticPropertyTable::ClassInfo i;
        i.registered = true;
        return i;
    }();
    return info;
}

void MGStaticPropertyTable::ClassInfo::AddProperty(const MGStaticPropertyTable* table, const MGProperty* property,
                                                   const char* name, const MGPropertyUnits* units, double minimum,
                                                   double maximum, bool presetFlag)
{
    const int index = static_cast<int>(infos.size());
    names.emplace(name, index);  // a repeated name keeps its first index
    const auto offset =
        static_cast<std::int32_t>(reinterpret_cast<const char*>(property) - reinterpret_cast<const char*>(table));
    infos.push_back(std::make_unique<PropertyInfo>(name, units, minimum, maximum, presetFlag, offset));
    if (presetFlag)
        ++presetCount;
}

void MGStaticPropertyTable::ClassInfo::AddSoundfileNameProperty(const MGStaticPropertyTable* table,
                                                                const MGCStringProperty* property, const char* name,
                                                                bool presetFlag)
{
    AddProperty(table, property, name, &mgAbstractUnits, 0.0, 0.0, presetFlag);
    infos.back()->soundfileName = true;
}

MGStaticPropertyTable::MGStaticPropertyTable() : classInfo(&mgEmptyClassInfo()) {}

MGProperty* MGStaticPropertyTable::GetProperty(int index)
{
    if (index < 0 || index >= static_cast<int>(classInfo->infos.size()))
        return &mgDummyProperty;
    return reinterpret_cast<MGProperty*>(reinterpret_cast<char*>(this) + classInfo->infos[index]->memberOffset);
}

MGProperty* MGStaticPropertyTable::FindProperty(const char* name) { return GetProperty(IndexOfProperty(name)); }

int MGStaticPropertyTable::GetPropertyCount() { return static_cast<int>(classInfo->infos.size()); }

int MGStaticPropertyTable::GetPresetPropertyCount() { return classInfo->presetCount; }

int MGStaticPropertyTable::IndexOfProperty(const char* name)
{
    if (!name)
        return -1;
    const auto it = classInfo->names.find(std::string_view(name));
    return it == classInfo->names.end() ? -1 : it->second;
}

const MGPropertyInfo* MGStaticPropertyTable::GetPropertyInfo(int index)
{
    if (index < 0 || index >= static_cast<int>(classInfo->infos.size()))
        return nullptr;
    return classInfo->infos[index].get();
}

int MGPropertyTable::NextPresetIndex(int index)
{
    const int count = GetPropertyCount();
    for (int i = index + 1; i < count; ++i) {
        const MGPropertyInfo* info = GetPropertyInfo(i);
        if (info && info->presetFlag)
            return i;
    }
    return -1;
}

std::ostream& MGPropertyTable::WriteValues(std::ostream& os)
{
    os << "{ ";
    const char* separator = "";
    for (int i = NextPresetIndex(-1); i >= 0; i = NextPresetIndex(i)) {
        os << separator;
        GetProperty(i)->Write(os);
        separator = ", ";
    }
    return os << " }";
}

std::istream& MGPropertyTable::ReadValues(std::istream& is)
{
    char c = 0;
    if (!(is >> c))
        return is;
    if (c != '{') {
        is.setstate(std::ios::badbit);
        return is;
    }
    int p = NextPresetIndex(-1);
    if (!(is >> c))
        return is;
    while (c != '}' && p >= 0) {
        is.putback(c);
        GetProperty(p)->Read(is);
        if (!(is >> c))
            return is;
        if (c == ',') {
            p = NextPresetIndex(p);
            if (!(is >> c))
                return is;
        } else if (c != '}') {
            is.setstate(std::ios::badbit);
            return is;
        }
    }
    // Extra values: skip to the closing brace.
    while (c != '}') {
        if (!(is >> c))
            return is;
    }
    return is;
}

std::istream& operator>>(std::istream& is, MGPropertyTable& table) { return table.ReadValues(is); }

std::ostream& operator<<(std::ostream& os, MGPropertyTable& table) { return table.WriteValues(os); }
