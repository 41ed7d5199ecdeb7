// The text of controller tables and controllers, one document line each.
//
// A controller text begins with three numbers and a braced group (the
// number kinds: limits, smoothing and curve; the preset and bool kinds a
// fixed "-1 -1 0 { } "), then the base part (automated, stored bool, two
// stored ints), the source part(s) (type, channel, number) and an entry
// list "{ ... } ". Numbers are written "%g" with "." always.

#include "engine/model/contraption.h"
#include "engine/model/document_text.h"
#include "engine/model/property_controller.h"
#include "signal/number_text.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

namespace {

// The longest list a text may hold; a longer one fails the stream.
constexpr std::size_t MaxListLength = 65536;

std::ostream& WriteInt(std::ostream& os, long long v) { return os << MGFormatInt(v); }

bool ReadDouble(std::istream& is, double& v) { return static_cast<bool>(MGReadNumber(is, v)); }

// Reads the number at double precision and narrows it to float; on failure v keeps its old value.
bool ReadFloat(std::istream& is, float& v)
{
    double d = 0.0;
    if (!MGReadNumber(is, d))
        return false;
    v = static_cast<float>(d);
    return true;
}

// Accepts only 0 or 1: a text such as 2 fails the stream instead of reading as true, and v is left
// as it was.
bool ReadBool(std::istream& is, bool& v)
{
    int x = 0;
    if (!ReadDocumentInt(is, x))
        return false;
    if (x != 0 && x != 1) {
        is.setstate(std::ios::failbit);
        return false;
    }
    v = (x == 1);
    return true;
}

// Reads "{ e, e, ... }": a list must open with "{" (any other character
// ends the read, lost); a missing comma between elements is tolerated.
template <class T, class ReadElement>
std::istream& ReadList(std::istream& is, std::vector<T>& list, ReadElement readElement)
{
    char c = 0;
    if (!(is >> c) || c != '{')
        return is;
    // The character after '{' is read to test for an empty list: "{ }" ends here with nothing
    // added.
    if (!(is >> c))
        return is;
    while (is && c != '}') {
        // That character was the first of an element, so it goes back for the element reader.
        is.putback(c);
        T element{};
        // A failed element read ends the list; the elements read before it stay in list.
        if (!readElement(is, element))
            break;
        // The limit is checked after reading, so the 65537th element fails the stream and is not
        // added.
        if (list.size() >= MaxListLength) {
            is.setstate(std::ios::failbit);
            break;
        }
        list.push_back(element);
        if (!(is >> c))
            break;
        // After an element comes '}', ',' or, with the comma missing, the first character of the
        // next element; a comma is skipped by reading one more character.
        if (c == ',' && !(is >> c))
            break;
    }
    return is;
}

template <class T, class WriteElement>
std::ostream& WriteList(std::ostream& os, const std::vector<T>& list, WriteElement writeElement)
{
    // Writes "{ a, b } " with a trailing blank; an empty list comes out as "{  } ", which ReadList
    // takes as empty since >> skips blanks.
    os << "{ ";
    const char* separator = "";
    for (const T& e : list) {
        os << separator;
        writeElement(os, e);
        separator = ", ";
    }
    return os << " } ";
}

bool ReadPoint(std::istream& is, MIDIMappingPoint& p)
{
    char c = 0;
    MIDIMappingPoint q{};
    // Reads "{input,output}": the three delimiter characters are read without being checked, and p
    // is written only when every part was read.
    if (!(is >> c) || !ReadDocumentInt(is, q.input) || !(is >> c) || !ReadDouble(is, q.output) || !(is >> c))
        return false;
    p = q;
    return true;
}

void WritePoint(std::ostream& os, const MIDIMappingPoint& p)
{
    os << '{';
    WriteInt(os, p.input);
    os << ',';
    MGWriteNumber(os, p.output);
    os << '}';
}

// Each entry kind reads its fields in order and stops at the first that fails.
bool ReadEntry(std::istream& is, PLPresetEntry& e) { return ReadDouble(is, e.a) && ReadDocumentInt(is, e.b); }
bool ReadEntry(std::istream& is, PLBoolEntry& e) { return ReadDouble(is, e.a) && ReadBool(is, e.b); }
bool ReadEntry(std::istream& is, PLDoubleEntry& e) { return ReadDouble(is, e.a) && ReadDouble(is, e.b); }
bool ReadEntry(std::istream& is, PLRangeEntry& e)
{
    return ReadDouble(is, e.a) && ReadFloat(is, e.b) && ReadFloat(is, e.c);
}

void WriteEntry(std::ostream& os, const PLPresetEntry& e)
{
    MGWriteNumber(os, e.a) << ' ';
    WriteInt(os, e.b);
}
// The bool is written as 1 or 0, the only values ReadBool accepts.
void WriteEntry(std::ostream& os, const PLBoolEntry& e) { MGWriteNumber(os, e.a) << ' ' << (e.b ? '1' : '0'); }
void WriteEntry(std::ostream& os, const PLDoubleEntry& e)
{
    MGWriteNumber(os, e.a) << ' ';
    MGWriteNumber(os, e.b);
}
void WriteEntry(std::ostream& os, const PLRangeEntry& e)
{
    MGWriteNumber(os, e.a) << ' ';
    MGWriteNumber(os, e.b) << ' ';
    MGWriteNumber(os, e.c);
}

template <class T>
std::istream& ReadEntries(std::istream& is, std::vector<T>& entries)
{
    return ReadList(is, entries, [](std::istream& s, T& e) { return ReadEntry(s, e); });
}

template <class T>
std::ostream& WriteEntries(std::ostream& os, const std::vector<T>& entries)
{
    return WriteList(os, entries, [](std::ostream& s, const T& e) { WriteEntry(s, e); });
}

// The lead of the preset and bool kinds, where the number kinds have limits,
// smoothing and curve: read and dropped.
std::istream& ReadFixedLead(std::istream& is)
{
    // Reads two numbers, a float, then two non-blank characters, which in the written form "-1 -1
    // 0 { } " are the braces of the empty group; all values are thrown away.
    double a = 0.0, b = 0.0;
    float f = 0.0f;
    char c = 0;
    if (ReadDouble(is, a) && ReadDouble(is, b) && ReadFloat(is, f))
        is >> c >> c;
    return is;
}

bool IsKnownSourceType(int type)
{
    switch (type) {
    case MidiNoSource:
    case MidiControlChange7:
    case MidiControlChange14:
    case MidiProgramChange:
    case MidiChannelPressure:
    case MidiPitchBend: return true;
    default: return false;
    }
}

}  // namespace

// --- base and source parts ------------------------------------------------

std::istream& PLPropertyController::ReadBase(std::istream& is)
{
    // All four values are read before any is stored, so a text cut short leaves the stored values
    // as they were.
    int automatedFlag = 0, i1 = 0, i2 = 0;
    bool b = false;
    if (ReadDocumentInt(is, automatedFlag) && ReadBool(is, b) && ReadDocumentInt(is, i1) && ReadDocumentInt(is, i2)) {
        storedBool = b;  // the automated flag keeps its value
        storedInt1 = i1;
        storedInt2 = i2;
    }
    return is;
}

std::ostream& PLPropertyController::WriteBase(std::ostream& os) const
{
    // The automated flag is written, but ReadBase discards it, so a write and read back does not
    // carry it over.
    os << (automated ? '1' : '0') << ' ' << (storedBool ? '1' : '0') << ' ';
    WriteInt(os, storedInt1) << ' ';
    return WriteInt(os, storedInt2) << ' ';
}

std::istream& PLPropertyController::ReadSource(std::istream& is, PLMidiControlClient& client)
{
    int type = 0, channel = 0, number = 0;
    if (!ReadDocumentInt(is, type) || !ReadDocumentInt(is, channel) || !ReadDocumentInt(is, number))
        return is;
    // Only the low byte names the type: for example, 0x1B0 is read as 0xB0, and a byte that is not
    // a known source becomes MidiNoSource.
    type &= 0xFF;
    if (!IsKnownSourceType(type))
        type = MidiNoSource;
    // An out-of-range channel or number marks the controller rejected and leaves the client's
    // source unset. The stream stays good so the rest of the record is still read, and
    // PLPropControllerTable::Read then keeps the old controller.
    if (channel < 0 || channel > 15 || number < 0 || number > 127) {
        rejected = true;
        return is;
    }
    client.SetSource(type, channel, number);
    return is;
}

std::ostream& PLPropertyController::WriteSource(std::ostream& os, const PLMidiControlClient& client)
{
    WriteInt(os, client.GetType()) << ' ';
    WriteInt(os, client.GetChannel()) << ' ';
    return WriteInt(os, client.GetNumber()) << ' ';
}

// --- preset and bool ------------------------------------------------------

std::istream& PLPresetPropController::Read(std::istream& is)
{
    // The results of the lead and base reads are not checked here; the check on ReadSource is what
    // stops the read.
    ReadFixedLead(is);
    ReadBase(is);
    if (!ReadSource(is, client))
        return is;
    return ReadEntries(is, entries);
}

std::ostream& PLPresetPropController::Write(std::ostream& os)
{
    // A fixed lead in the shape ReadFixedLead consumes, in place of the limits, smoothing and
    // curve of the number kinds.
    os << "-1 -1 0 { } ";
    WriteBase(os);
    WriteSource(os, client);
    return WriteEntries(os, entries);
}

std::istream& PLBoolPropController::Read(std::istream& is)
{
    ReadFixedLead(is);
    ReadBase(is);
    if (!ReadSource(is, client))
        return is;
    return ReadEntries(is, entries);
}

std::ostream& PLBoolPropController::Write(std::ostream& os)
{
    os << "-1 -1 0 { } ";
    WriteBase(os);
    WriteSource(os, client);
    return WriteEntries(os, entries);
}

// --- number kinds ---------------------------------------------------------

std::istream& PLContinuousPropController::ReadLimitsCurveBase(std::istream& is, int propertyIndex)
{
    double lo = 0.0, hi = 0.0;
    float seconds = 0.0f;
    // Order in the text: lower, upper, smoothing seconds, curve list, base part; each step returns
    // on failure and leaves the later parts unapplied.
    if (!ReadDouble(is, lo) || !ReadDouble(is, hi) || !ReadFloat(is, seconds))
        return is;
    // Smoothing is applied as soon as it is read, even if a later part of the text fails.
    SetSmoothing(seconds);

    PLMIDIMappingCurve points;
    if (!ReadList(is, points, ReadPoint))
        return is;
    // A curve that IsValidMappingCurve refuses is replaced by the default instead of failing the
    // read.
    curve = IsValidMappingCurve(points) ? std::move(points) : DefaultMappingCurve();

    if (!ReadBase(is))
        return is;

    // -1 and -1 stand for the property's range; any other pair is used as
    // read. A limit that is not a finite number takes that end of the range.
    const MGPropertyInfo* info = GetContraption()->GetProcessor()->GetPropertyTable()->GetPropertyInfo(propertyIndex);
    const double minimum = info ? info->minimum : 0.0;
    const double maximum = info ? info->maximum : 1.0;
    // Worked example: for a property with range 0..127, "-1 -1" gives 0 and 127, and "nan 5" gives
    // 0 and 5. Without property info, -1 -1 stays as read and non-finite limits fall back to 0 and
    // 1.
    if (info && lo == -1.0 && hi == -1.0) {
        lo = minimum;
        hi = maximum;
    }
    if (!std::isfinite(lo))
        lo = minimum;
    if (!std::isfinite(hi))
        hi = maximum;
    lower.store(lo, std::memory_order_relaxed);
    upper.store(hi, std::memory_order_relaxed);
    return is;
}

std::ostream& PLContinuousPropController::WriteLimitsCurveBase(std::ostream& os) const
{
    // Written in the order ReadLimitsCurveBase reads them.
    MGWriteNumber(os, lower.load(std::memory_order_relaxed)) << ' ';
    MGWriteNumber(os, upper.load(std::memory_order_relaxed)) << ' ';
    MGWriteNumber(os, GetSmoothing()) << ' ';
    WriteList(os, curve, WritePoint);
    return WriteBase(os);
}

std::istream& PLIntegerPropController::Read(std::istream& is)
{
    // The source is read only after the limits, curve and base succeed, and the entries only after
    // the source.
    if (!ReadLimitsCurveBase(is, propertyIndex) || !ReadSource(is, client))
        return is;
    return ReadEntries(is, entries);
}

std::ostream& PLIntegerPropController::Write(std::ostream& os)
{
    WriteLimitsCurveBase(os);
    WriteSource(os, client);
    return WriteEntries(os, entries);
}

std::istream& PLDoublePropController::Read(std::istream& is)
{
    if (!ReadLimitsCurveBase(is, propertyIndex) || !ReadSource(is, client))
        return is;
    return ReadEntries(is, entries);
}

std::ostream& PLDoublePropController::Write(std::ostream& os)
{
    WriteLimitsCurveBase(os);
    WriteSource(os, client);
    return WriteEntries(os, entries);
}

std::istream& PLRangePropController::Read(std::istream& is)
{
    if (!ReadLimitsCurveBase(is, propertyIndex))
        return is;
    // The two sources follow the base in the order centre then width, as Write puts them.
    TakeCentreAndWidth();
    if (!ReadSource(is, centreClient) || !ReadSource(is, widthClient))
        return is;
    return ReadEntries(is, entries);
}

std::ostream& PLRangePropController::Write(std::ostream& os)
{
    WriteLimitsCurveBase(os);
    WriteSource(os, centreClient);
    WriteSource(os, widthClient);
    return WriteEntries(os, entries);
}

// --- table ----------------------------------------------------------------

namespace {

// Skips blank space; true when the text has ended there.
bool AtEnd(std::istream& is)
{
    is >> std::ws;
    // True also when the stream has already failed, so a failed step stops every later step of the
    // table read.
    return is.eof() || !is;
}

}  // namespace

std::istream& PLPropControllerTable::Read(std::istream& is)
{
    // An empty text leaves the table unchanged.
    if (AtEnd(is))
        return is;
    MGSignalProcessor* processor = owner->GetProcessor();
    // The text opens with the preset controller's text, or "." for none; AtEnd has skipped blanks,
    // so get sees the first real character.
    char c = static_cast<char>(is.get());
    if (c != '.') {
        is.putback(c);
        auto made = std::make_unique<PLPresetPropController>(this);
        if (!made->Read(is))
            return is;
        // A rejected controller is dropped, and the existing one stays.
        if (!made->IsRejected()) {
            PLGraphLockGuard guard(processor);
            // old is declared after guard, so it is destroyed first, while the graph lock is still
            // held.
            const auto old = std::move(presetController);  // deleted before the lock is released
            presetController = std::move(made);
        }
    }

    if (AtEnd(is))
        return is;
    // After the preset part, "*" means no per-property controllers follow.
    c = static_cast<char>(is.get());
    if (c == '*')
        return is;
    is.putback(c);

    // One entry per slot of controllers as SizeVector leaves it; a text that ends early leaves the
    // remaining slots unchanged.
    SizeVector();
    for (int i = 0; i < static_cast<int>(controllers.size()); ++i) {
        if (AtEnd(is))
            return is;
        c = static_cast<char>(is.get());
        // A "." leaves the slot as it is; it does not clear an existing controller.
        if (c == '.')
            continue;
        is.putback(c);
        auto made = MakeController(i);
        if (!made) {
            // A controller at a property that cannot have one: the text does
            // not belong to this processor.
            is.setstate(std::ios::failbit);
            return is;
        }
        // A failed controller read returns with the slot unchanged.
        if (!made->Read(is))
            return is;
        if (!made->IsRejected()) {
            PLGraphLockGuard guard(processor);
            const auto old = std::move(controllers[i]);  // deleted before the lock is released
            controllers[i] = std::move(made);
        }
    }
    return is;
}

std::ostream& PLPropControllerTable::Write(std::ostream& os)
{
    // The preset part gets no extra blank, because its text already ends in the entry list's " }
    // ".
    if (presetController)
        presetController->Write(os);
    else
        os << ". ";
    // Only an empty controllers vector is written as "*"; a sized one writes one controller text
    // or "." per slot.
    if (controllers.empty())
        return os << '*';
    for (auto& c : controllers) {
        if (c) {
            c->Write(os);
            os << ' ';
        } else {
            os << ". ";
        }
    }
    return os;
}

std::istream& operator>>(std::istream& is, PLPropControllerTable& table) { return table.Read(is); }
std::ostream& operator<<(std::ostream& os, PLPropControllerTable& table) { return table.Write(os); }
std::istream& operator>>(std::istream& is, PLPropertyController& controller) { return controller.Read(is); }
std::ostream& operator<<(std::ostream& os, PLPropertyController& controller) { return controller.Write(os); }
std::istream& operator>>(std::istream& is, MIDIMappingPoint& point)
{
    // A failed read leaves point unchanged.
    ReadPoint(is, point);
    return is;
}
std::ostream& operator<<(std::ostream& os, const MIDIMappingPoint& point)
{
    WritePoint(os, point);
    return os;
}
