// Typed property values with a changed bit.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

// The kind of a property, held in bits 0..13 of its flags word.
// Kind 4 is not used.
enum MGPropertyKind : std::uint16_t {
    MGBoolKind = 0,
    MGIntKind = 1,
    MGDoubleKind = 2,
    MGRangeKind = 3,
    MGCStringKind = 5,
    MG8CharsKind = 6,
};

// One adjustable value of a processor. Names, units and ranges live in the
// processor class's registry, not here.
//
// Threads: the GUI thread (editors, dialogs, presets, document loading) and
// the audio thread (MIDI controllers) write properties; the processor reads
// them on the audio thread at the start of each block. The changed bit is the
// hand-over: a writer stores the value, then sets the bit (release); the
// processor tests and clears the bit (acquire), then reads the value. Numeric
// values are atomics, so a value is never seen half-written. A text property
// is the exception: its text changes hands under the graph lock.
class MGProperty {
public:
    static constexpr std::uint16_t KindMask = 0x3FFF;
    static constexpr std::uint16_t ChangedBit = 0x4000;

    virtual ~MGProperty() = default;
    MGProperty(const MGProperty&) = delete;
    MGProperty& operator=(const MGProperty&) = delete;

    // A new property of the same class and value, with its changed bit set.
    virtual std::unique_ptr<MGProperty> Clone() const = 0;
    // Copies from's value and sets changed when from is of the same kind;
    // otherwise does nothing at all.
    virtual void Assign(const MGProperty& from) = 0;
    // Sets changed, then reads the value in the kind's text form. On failure
    // the stream fails; what the value holds then depends on the kind.
    virtual std::istream& Read(std::istream& is) = 0;
    // Writes the value in the kind's text form.
    virtual std::ostream& Write(std::ostream& os) const = 0;
    // Copies the value of a property of the same kind (not checked); sets
    // changed.
    virtual void CopyValue(const MGProperty& from) = 0;
    // Stores a raw value (bool, int32, double, two floats, or const char*
    // text) and sets changed. The row of eight bytes has no raw setter: its
    // owner writes the bytes and then sets changed.
    virtual void SetValue(const void* raw);

    std::uint16_t Flags() const { return flags.load(std::memory_order_relaxed); }
    MGPropertyKind Kind() const { return static_cast<MGPropertyKind>(Flags() & KindMask); }
    // Marks the value as changed, after the value itself has been stored.
    void SetChanged() { flags.fetch_or(ChangedBit, std::memory_order_release); }
    // True once per change: clears the changed bit and reports whether it was
    // set. Audio thread, at the start of a block.
    bool TestAndClearChanged()
    {
        if (!(flags.load(std::memory_order_relaxed) & ChangedBit))
            return false;
        return flags.fetch_and(static_cast<std::uint16_t>(~ChangedBit), std::memory_order_acquire) & ChangedBit;
    }
    bool IsChanged() const { return Flags() & ChangedBit; }

protected:
    constexpr explicit MGProperty(MGPropertyKind kind) : flags(static_cast<std::uint16_t>(ChangedBit | kind)) {}

private:
    std::atomic<std::uint16_t> flags;  // kind in bits 0..13, changed in bit 14
};

// Text form "0" or "1"; reading any other integer fails the stream and
// leaves false.
class MGBoolProperty final : public MGProperty {
public:
    constexpr explicit MGBoolProperty(bool v = false) : MGProperty(MGBoolKind), value(v) {}
    bool Get() const { return value.load(std::memory_order_relaxed); }
    void Set(bool v)
    {
        value.store(v, std::memory_order_relaxed);
        SetChanged();
    }

    std::unique_ptr<MGProperty> Clone() const override;
    void Assign(const MGProperty& from) override;
    std::istream& Read(std::istream& is) override;
    std::ostream& Write(std::ostream& os) const override;
    void CopyValue(const MGProperty& from) override;
    void SetValue(const void* raw) override;

private:
    std::atomic<bool> value;
};

// Signed 32-bit; text form decimal. A failed read leaves the value.
class MGIntProperty final : public MGProperty {
public:
    constexpr explicit MGIntProperty(std::int32_t v = 0) : MGProperty(MGIntKind), value(v) {}
    std::int32_t Get() const { return value.load(std::memory_order_relaxed); }
    void Set(std::int32_t v)
    {
        value.store(v, std::memory_order_relaxed);
        SetChanged();
    }

    std::unique_ptr<MGProperty> Clone() const override;
    void Assign(const MGProperty& from) override;
    std::istream& Read(std::istream& is) override;
    std::ostream& Write(std::ostream& os) const override;
    void CopyValue(const MGProperty& from) override;
    void SetValue(const void* raw) override;

private:
    std::atomic<std::int32_t> value;
};

// How a double property writes its value ("." always).
enum class MGDoubleText : std::uint8_t {
    General,  // "%g", precision 6: the form every built-in type's documents hold
    Single,   // the fewest digits (6 to 9) that read back as the same 32-bit
              // float (MGFormatSingle): for values that end as floats
};

// 64-bit double; text form as its MGDoubleText says, kept by its clones.
class MGDoubleProperty final : public MGProperty {
public:
    constexpr explicit MGDoubleProperty(double v = 0.0, MGDoubleText text_ = MGDoubleText::General)
        : MGProperty(MGDoubleKind), value(v), text(text_)
    {
    }
    double Get() const { return value.load(std::memory_order_relaxed); }
    void Set(double v)
    {
        value.store(v, std::memory_order_relaxed);
        SetChanged();
    }
    // Stores v without marking it changed: a value that the processor's
    // outside partner already has (a hosted plug-in's own automation).
    void StoreUnchanged(double v) { value.store(v, std::memory_order_relaxed); }

    std::unique_ptr<MGProperty> Clone() const override;
    void Assign(const MGProperty& from) override;
    std::istream& Read(std::istream& is) override;
    std::ostream& Write(std::ostream& os) const override;
    void CopyValue(const MGProperty& from) override;
    void SetValue(const void* raw) override;
    MGDoubleText TextForm() const { return text; }

private:
    std::atomic<double> value;
    MGDoubleText text;
};

// Two floats, low then high, kept together in one atomic word so that a
// reader never sees the low of one write with the high of another. Text form:
// both written like doubles, one blank between.
class MGRangeProperty final : public MGProperty {
public:
    constexpr MGRangeProperty(float lo = 0.0f, float hi = 0.0f) : MGProperty(MGRangeKind), value(Pack(lo, hi)) {}
    float Low() const { return UnpackLow(value.load(std::memory_order_relaxed)); }
    float High() const { return UnpackHigh(value.load(std::memory_order_relaxed)); }
    // Both bounds from one write (Low and High separately may straddle one).
    void Get(float& lo, float& hi) const
    {
        const std::uint64_t v = value.load(std::memory_order_relaxed);
        lo = UnpackLow(v);
        hi = UnpackHigh(v);
    }
    void Set(float lo, float hi)
    {
        value.store(Pack(lo, hi), std::memory_order_relaxed);
        SetChanged();
    }

    std::unique_ptr<MGProperty> Clone() const override;
    void Assign(const MGProperty& from) override;
    std::istream& Read(std::istream& is) override;
    std::ostream& Write(std::ostream& os) const override;
    void CopyValue(const MGProperty& from) override;
    // raw points at two floats, low then high.
    void SetValue(const void* raw) override;

private:
    static constexpr std::uint64_t Pack(float lo, float hi)
    {
        return std::uint64_t{std::bit_cast<std::uint32_t>(lo)} |
            (std::uint64_t{std::bit_cast<std::uint32_t>(hi)} << 32);
    }
    static constexpr float UnpackLow(std::uint64_t v) { return std::bit_cast<float>(static_cast<std::uint32_t>(v)); }
    static constexpr float UnpackHigh(std::uint64_t v)
    {
        return std::bit_cast<float>(static_cast<std::uint32_t>(v >> 32));
    }

    std::atomic<std::uint64_t> value;
};

// Owned text, or none. Text form: between double quotes, with a backslash
// before every backslash and double quote. Writes that do not change the
// text leave the changed bit alone.
//
// Threads: the text is not atomic. Writers outside the processor's own block
// hold the graph lock, and the processor reads it inside its block (which
// runs under that lock), so the text changes hands under the graph lock.
class MGCStringProperty final : public MGProperty {
public:
    // The longest text the reader takes: the longest path Linux names
    // (PATH_MAX less its terminating zero). A longer quoted text is not cut:
    // it fails the stream and the old text stays.
    static constexpr std::size_t MaxReadLength = 4095;

    MGCStringProperty() : MGProperty(MGCStringKind) {}
    explicit MGCStringProperty(const char* text);

    // The text, or null when there is none.
    const char* Get() const { return hasText ? text.c_str() : nullptr; }
    bool HasText() const { return hasText; }
    // Stores text (null for none); sets changed only when the value changes.
    void Set(const char* newText);

    std::unique_ptr<MGProperty> Clone() const override;
    void Assign(const MGProperty& from) override;
    std::istream& Read(std::istream& is) override;
    std::ostream& Write(std::ostream& os) const override;
    void CopyValue(const MGProperty& from) override;
    // raw is a const char* (or null for no text).
    void SetValue(const void* raw) override;

private:
    bool hasText = false;
    std::string text;
};

// Eight signed bytes. Text form: eight decimal integers, each followed by
// one blank; reading keeps the low byte of each integer. Owners write bytes
// with Set and then call SetChanged once.
class MG8CharsProperty final : public MGProperty {
public:
    MG8CharsProperty() : MGProperty(MG8CharsKind) {}

    std::int8_t Get(int i) const { return bytes[i].load(std::memory_order_relaxed); }
    // Stores one byte without touching the changed bit.
    void Set(int i, std::int8_t v) { bytes[i].store(v, std::memory_order_relaxed); }

    std::unique_ptr<MGProperty> Clone() const override;
    void Assign(const MGProperty& from) override;
    std::istream& Read(std::istream& is) override;
    std::ostream& Write(std::ostream& os) const override;
    void CopyValue(const MGProperty& from) override;

private:
    std::atomic<std::int8_t> bytes[8] = {};
};

// Text form of any property (its Write).
inline std::ostream& operator<<(std::ostream& os, const MGProperty& p) { return p.Write(os); }
