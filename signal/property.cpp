#include "signal/property.h"

#include "signal/number_text.h"

#include <cstring>
#include <istream>
#include <ostream>

void MGProperty::SetValue(const void*) {}

// --- bool ---------------------------------------------------------------

std::unique_ptr<MGProperty> MGBoolProperty::Clone() const { return std::make_unique<MGBoolProperty>(Get()); }

void MGBoolProperty::Assign(const MGProperty& from)
{
    if (from.Kind() == Kind())
        CopyValue(from);
}

void MGBoolProperty::CopyValue(const MGProperty& from) { Set(static_cast<const MGBoolProperty&>(from).Get()); }

void MGBoolProperty::SetValue(const void* raw) { Set(*static_cast<const bool*>(raw)); }

std::istream& MGBoolProperty::Read(std::istream& is)
{
    SetChanged();
    long long v = 0;
    if (!MGReadInteger(is, v) || (v != 0 && v != 1)) {
        is.setstate(std::ios::failbit);
        value.store(false, std::memory_order_relaxed);
        return is;
    }
    value.store(v == 1, std::memory_order_relaxed);
    return is;
}

std::ostream& MGBoolProperty::Write(std::ostream& os) const { return os << (Get() ? '1' : '0'); }

// --- int ----------------------------------------------------------------

std::unique_ptr<MGProperty> MGIntProperty::Clone() const { return std::make_unique<MGIntProperty>(Get()); }

void MGIntProperty::Assign(const MGProperty& from)
{
    if (from.Kind() == Kind())
        CopyValue(from);
}

void MGIntProperty::CopyValue(const MGProperty& from) { Set(static_cast<const MGIntProperty&>(from).Get()); }

void MGIntProperty::SetValue(const void* raw) { Set(*static_cast<const std::int32_t*>(raw)); }

std::istream& MGIntProperty::Read(std::istream& is)
{
    SetChanged();
    long long v = 0;
    if (!MGReadInteger(is, v))
        return is;
    if (v < INT32_MIN || v > INT32_MAX) {
        is.setstate(std::ios::failbit);
        return is;
    }
    value.store(static_cast<std::int32_t>(v), std::memory_order_relaxed);
    return is;
}

std::ostream& MGIntProperty::Write(std::ostream& os) const { return os << MGFormatInt(Get()); }

// --- double -------------------------------------------------------------

std::unique_ptr<MGProperty> MGDoubleProperty::Clone() const { return std::make_unique<MGDoubleProperty>(Get(), text); }

void MGDoubleProperty::Assign(const MGProperty& from)
{
    if (from.Kind() == Kind())
        CopyValue(from);
}

void MGDoubleProperty::CopyValue(const MGProperty& from) { Set(static_cast<const MGDoubleProperty&>(from).Get()); }

void MGDoubleProperty::SetValue(const void* raw) { Set(*static_cast<const double*>(raw)); }

std::istream& MGDoubleProperty::Read(std::istream& is)
{
    SetChanged();
    double v = 0.0;
    if (MGReadNumber(is, v))
        value.store(v, std::memory_order_relaxed);
    return is;
}

std::ostream& MGDoubleProperty::Write(std::ostream& os) const
{
    if (text == MGDoubleText::Single)
        return os << MGFormatSingle(Get());
    return MGWriteNumber(os, Get());
}

// --- range --------------------------------------------------------------

std::unique_ptr<MGProperty> MGRangeProperty::Clone() const { return std::make_unique<MGRangeProperty>(Low(), High()); }

void MGRangeProperty::Assign(const MGProperty& from)
{
    if (from.Kind() == Kind())
        CopyValue(from);
}

void MGRangeProperty::CopyValue(const MGProperty& from)
{
    value.store(static_cast<const MGRangeProperty&>(from).value.load(std::memory_order_relaxed),
                std::memory_order_relaxed);
    SetChanged();
}

void MGRangeProperty::SetValue(const void* raw)
{
    const float* v = static_cast<const float*>(raw);
    Set(v[0], v[1]);
}

std::istream& MGRangeProperty::Read(std::istream& is)
{
    SetChanged();
    double lo = 0.0, hi = 0.0;
    if (MGReadNumber(is, lo) && MGReadNumber(is, hi))
        value.store(Pack(static_cast<float>(lo), static_cast<float>(hi)), std::memory_order_relaxed);
    return is;
}

std::ostream& MGRangeProperty::Write(std::ostream& os) const
{
    MGWriteNumber(os, Low());
    os << ' ';
    return MGWriteNumber(os, High());
}

// --- text ---------------------------------------------------------------

MGCStringProperty::MGCStringProperty(const char* initial) : MGProperty(MGCStringKind)
{
    if (initial) {
        hasText = true;
        text = initial;
    }
}

void MGCStringProperty::Set(const char* newText)
{
    if (newText) {
        if (hasText && text == newText)
            return;
        text = newText;
        hasText = true;
    } else {
        if (!hasText || text.empty())
            return;
        text.clear();
        hasText = false;
    }
    SetChanged();
}

std::unique_ptr<MGProperty> MGCStringProperty::Clone() const { return std::make_unique<MGCStringProperty>(Get()); }

void MGCStringProperty::Assign(const MGProperty& from)
{
    if (from.Kind() == Kind())
        CopyValue(from);
}

void MGCStringProperty::CopyValue(const MGProperty& from) { Set(static_cast<const MGCStringProperty&>(from).Get()); }

void MGCStringProperty::SetValue(const void* raw) { Set(static_cast<const char*>(raw)); }

std::istream& MGCStringProperty::Read(std::istream& is)
{
    SetChanged();
    char c = 0;
    if (!(is >> c))
        return is;
    if (c != '"') {
        is.setstate(std::ios::badbit);
        return is;
    }
    std::string read;
    for (;;) {
        int ch = is.get();
        if (ch == std::char_traits<char>::eof()) {
            // The text never closed: keep the old text, fail the stream.
            is.setstate(std::ios::failbit);
            return is;
        }
        if (ch == '"')
            break;
        if (ch == '\\') {
            ch = is.get();
            if (ch == std::char_traits<char>::eof()) {
                is.setstate(std::ios::failbit);
                return is;
            }
        }
        if (read.size() >= MaxReadLength) {
            // Longer than any name a document keeps: refused, not cut.
            is.setstate(std::ios::failbit);
            return is;
        }
        read.push_back(static_cast<char>(ch));
    }
    text = std::move(read);
    hasText = true;
    return is;
}

std::ostream& MGCStringProperty::Write(std::ostream& os) const
{
    os << '"';
    if (hasText)
        for (char c : text) {
            if (c == '\\' || c == '"')
                os << '\\';
            os << c;
        }
    return os << '"';
}

// --- eight bytes --------------------------------------------------------

std::unique_ptr<MGProperty> MG8CharsProperty::Clone() const
{
    auto p = std::make_unique<MG8CharsProperty>();
    p->CopyValue(*this);
    return p;
}

void MG8CharsProperty::Assign(const MGProperty& from)
{
    if (from.Kind() == Kind())
        CopyValue(from);
}

void MG8CharsProperty::CopyValue(const MGProperty& from)
{
    const auto& f = static_cast<const MG8CharsProperty&>(from);
    for (int i = 0; i < 8; ++i)
        Set(i, f.Get(i));
    SetChanged();
}

std::istream& MG8CharsProperty::Read(std::istream& is)
{
    SetChanged();
    for (int i = 0; i < 8; ++i) {
        long long v = 0;
        if (!MGReadInteger(is, v))
            return is;
        Set(i, static_cast<std::int8_t>(static_cast<std::uint8_t>(v & 0xFF)));
    }
    return is;
}

std::ostream& MG8CharsProperty::Write(std::ostream& os) const
{
    for (int i = 0; i < 8; ++i)
        os << MGFormatInt(Get(i)) << ' ';
    return os;
}
