/*
 * Runs a patch document's signal graph from the wave stream's buffer callback, meters it, mixes in
 * a sound-file preview, and manages the MIDI controller and clock-sync inputs.
 * RealTimeEngineCreate loads device, buffer and MIDI settings. StartAudio then records which pool
 * slots are in use, installs the OnProcess callback and opens the devices through OpenAudio, which
 * maps slots onto stream slots and falls back to the silent devices when needed. Each buffer goes
 * ProcessBuffer → Process, which cuts it into sub-blocks: MIDI dispatch, inputs, graph, outputs
 * and a meter snapshot. The GUI thread and the output thread share document, pool, preview player,
 * meter ring and block hook under the stream's lock, taken through StreamLockGuard; simple flags
 * are atomics.
 */
#include "engine/realtime/realtime_engine.h"

#include "engine/io/io_contraption_pool.h"
#include "engine/io/sound_in.h"
#include "engine/io/stereo_samples.h"
#include "engine/model/midi_control_server.h"
#include "engine/model/patch_document.h"
#include "platform/audio/silent_wave_device.h"
#include "platform/settings/settings_store.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

// Set by the first engine constructed and cleared only by that engine's destructor.
TRealTimeEngine* RealTimeEngine = nullptr;

namespace {

// Frames per sub-block. Process runs the graph only on whole sub-blocks and zeroes any frames left
// over.
constexpr int kBlock = static_cast<int>(MGBlockSize);
// The buffer sizes the settings dialog offers, bytes of a stereo buffer.
constexpr int DialogBufferSizes[] = {2048, 4096, 8192, 16384, 32768, 65536};
// Used by RealTimeEngineCreate when a stored size is not one of the dialog's sizes, or a stored
// count lies outside 2..8.
constexpr int DefaultBufferSize = 16384;
constexpr int DefaultBufferCount = 4;

// True only for an exact match: a stored 10000 gives false, so the size falls back to
// DefaultBufferSize.
bool IsDialogBufferSize(int size)
{
    return std::find(std::begin(DialogBufferSizes), std::end(DialogBufferSizes), size) != std::end(DialogBufferSizes);
}

// One block of a left and right signal into the pair at offset of frames of
// channels samples; peaks are the largest |sample| * 2^-15.
void ConvertToDevice(const MGSignal& left, const MGSignal& right, std::int16_t* destination, int offset, int channels,
                     float& peakLeft, float& peakRight)
{
    // Buffers are interleaved frames of channels samples. offset picks the pair within a frame,
    // and p steps a whole frame per sample: with channels 4 and offset 2, samples 2 and 3 of each
    // frame are written and 0 and 1 are left alone.
    std::int16_t* p = destination + offset;
    int largestLeft = 0;
    int largestRight = 0;
    for (int i = 0; i < kBlock; ++i, p += channels) {
        const std::int16_t l = PLToSample16(left[static_cast<std::uint32_t>(i)]);
        const std::int16_t r = PLToSample16(right[static_cast<std::uint32_t>(i)]);
        p[0] = l;
        p[1] = r;
        // Widened to int before abs, so a -32768 sample gives 32768 and cannot overflow int16;
        // that sample then reads as a peak of exactly 1.0.
        largestLeft = std::max(largestLeft, std::abs(static_cast<int>(l)));
        largestRight = std::max(largestRight, std::abs(static_cast<int>(r)));
    }
    peakLeft = static_cast<float>(largestLeft) * (1.0f / 32768.0f);
    peakRight = static_cast<float>(largestRight) * (1.0f / 32768.0f);
}

// The pair at offset of one block of frames of channels samples into a left
// and right signal (v * 2^-15); peaks are the largest |sample| / 32767.
void ConvertFromDevice(const std::int16_t* source, int offset, int channels, MGSignal& left, MGSignal& right,
                       float& peakLeft, float& peakRight)
{
    int largestLeft = 0;
    int largestRight = 0;
    PLReadDevicePair(source + offset, channels, left, right, largestLeft, largestRight);
    // The divisor is 32767 here, unlike ConvertToDevice, so a full-scale 32767 reads as 1.0.
    peakLeft = static_cast<float>(largestLeft) / 32767.0f;
    peakRight = static_cast<float>(largestRight) / 32767.0f;
}

// Zeroes only the two samples at offset in each of frames frames. Other pairs on the same device
// keep what they hold.
void ZeroPair(std::int16_t* destination, int offset, int channels, int frames)
{
    std::int16_t* p = destination + offset;
    for (int i = 0; i < frames; ++i, p += channels) {
        p[0] = 0;
        p[1] = 0;
    }
}

// A decaying peak hold. The old peak shrinks by PeakDecay each call unless the new peak is larger:
// old 0.8 and new 0.5 give max(0.8 × PeakDecay, 0.5).
MeterPeakPair Hold(MeterPeakPair old, float left, float right)
{
    return {std::max(old.left * TRealTimeEngine::PeakDecay, left),
            std::max(old.right * TRealTimeEngine::PeakDecay, right)};
}

// For a slot with no signal this sub-block: the peak only falls.
MeterPeakPair Decay(MeterPeakPair old)
{
    return {old.left * TRealTimeEngine::PeakDecay, old.right * TRealTimeEngine::PeakDecay};
}

// Clamps the document's clock position into int for the meter snapshot. Values below int's range
// give INT_MIN, values at or above 2147483647 give INT_MAX, and the rest truncate toward zero:
// 12.9 → 12, -3.7 → -3.
int TruncatedTicks(double position)
{
    // The negated comparison is true both for NaN and for values at or below -2^31. position !=
    // position holds only for NaN, which maps to 0.
    if (!(position > -2147483648.0))
        return position != position ? 0 : std::numeric_limits<int>::min();
    if (position >= 2147483647.0)
        return std::numeric_limits<int>::max();
    return static_cast<int>(position);
}

// Takes the stream lock for the GUI thread unless it already holds it
// (the stream's lock does not nest: one Unlock ends every Lock).
class SCOPED_CAPABILITY StreamLockGuard {
public:
    // took records whether this guard did the locking, so the destructor unlocks only then and an
    // outer holder keeps its lock. The annotations tell the analysis the lock is held for the
    // guard's life either way; the bodies are excluded because they lock only conditionally.
    explicit StreamLockGuard(KVWaveStream& stream_) ACQUIRE(stream_.LockCapability()) NO_THREAD_SAFETY_ANALYSIS
        : stream(stream_),
          took(!stream_.Locked())
    {
        if (took)
            stream.Lock();
    }
    ~StreamLockGuard() RELEASE() NO_THREAD_SAFETY_ANALYSIS
    {
        if (took)
            stream.Unlock();
    }
    StreamLockGuard(const StreamLockGuard&) = delete;
    StreamLockGuard& operator=(const StreamLockGuard&) = delete;

private:
    KVWaveStream& stream;
    bool took;
};

// The search starts at 1 because entry 0 of a device list is the "none" choice. A result of 0
// therefore means the name was not found, and callers read it as "no such device".
int IndexOf(const std::vector<std::string>& list, const char* name)
{
    for (std::size_t i = 1; i < list.size(); ++i)
        if (list[i] == name)
            return static_cast<int>(i);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TRealTimeEngine::TRealTimeEngine(platform::WaveDeviceRegistry& devices, platform::MidiInputBackend& midi,
                                 PLMidiControlServer* server_)
    : stream(devices), controllersIn(midi), syncIn(midi), server(server_ ? server_ : &MidiControlServer())
{
    // outOrder starts as the identity, so WriteOutputs has a full permutation of slots before the
    // first ApplyMappings.
    for (int i = 0; i < kSlots; ++i)
        outOrder[i] = i;
    // When the list holds more than the "none" entry at 0, slot 0 starts on the first real device.
    if (stream.InputDeviceList().size() > 1)
        input.choice[0] = 1;
    if (stream.OutputDeviceList().size() > 1)
        output.choice[0] = 1;
    // A captureless lambda, so it needs no state of its own; the engine travels in object. Each
    // message is stamped with the stream clock's milliseconds before it is queued on the server.
    controllerClosure.code = [](void* object, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept {
        auto* engine = static_cast<TRealTimeEngine*>(object);
        try {
            engine->server->ReceiveMidiAt(engine->stream.Clock().Milliseconds(), status, data1, data2);
        } catch (...) {
            // Nothing may escape the MIDI thread; the message is lost.
        }
    };
    controllerClosure.object = this;
    // A second engine leaves the global pointing at the first.
    if (!RealTimeEngine)
        RealTimeEngine = this;
}

TRealTimeEngine::~TRealTimeEngine()
{
    // The stream is closed before the document is let go, so no buffer callback still runs the
    // document's graph while it is being detached.
    ShutDownAudio();
    if (document)
        document->SetPlayer(nullptr);
    // The message callback is cleared before the input closes, so nothing reaches the engine while
    // it is torn down.
    controllersIn.SetOnMessage(nullptr);
    controllersIn.Close();
    syncIn.Close();
    if (RealTimeEngine == this)
        RealTimeEngine = nullptr;
}

// noexcept because the destructor and RealTimeEngineDestroy call it. Each step has its own try, so
// a failed preview stop still lets the stream close, and audioEnabled ends false either way.
void TRealTimeEngine::ShutDownAudio() noexcept
{
    try {
        StopPreview();
    } catch (...) {
    }
    try {
        if (stream.Active())
            stream.Close();
    } catch (...) {
    }
    audioEnabled = false;
}

void TRealTimeEngine::AttachDocument(PLDocument* played)
{
    // A document is always played with the pool singleton; detaching clears both together.
    PLIOContraptionPool* playedPool = played ? &PLIOContraptionPool::Instance() : nullptr;
    PLDocument* old = nullptr;
    {
        // document and pool are swapped under the stream lock because Process reads both on the
        // output thread.
        StreamLockGuard guard(stream);
        old = document;
        document = played;
        pool = playedPool;
    }
    // The old document's player is cleared only when it still points at this engine and is not the
    // document being attached again. SetPlayer runs outside the lock.
    if (old && old != played && old->GetPlayer() == this)
        old->SetPlayer(nullptr);
    if (played)
        played->SetPlayer(this);
}

void TRealTimeEngine::DetachDocument(PLDocument* played)
{
    // Detaches only when played is the document GuiDocument reports, so detaching some other
    // document is a no-op.
    if (played && played == GuiDocument())
        AttachDocument(nullptr);
}

int TRealTimeEngine::InDevice(int slot) const { return ValidSlot(slot) ? input.choice[slot] : 0; }

void TRealTimeEngine::SetInDevice(int slot, int listIndex)
{
    if (!ValidSlot(slot))
        return;
    const int count = static_cast<int>(stream.InputDeviceList().size());
    // Any index outside the list is stored as 0 (none): with 3 entries, index 5 or -1 becomes 0.
    input.choice[slot] = listIndex >= 0 && listIndex < count ? listIndex : 0;
}

int TRealTimeEngine::OutDevice(int slot) const { return ValidSlot(slot) ? output.choice[slot] : 0; }

void TRealTimeEngine::SetOutDevice(int slot, int listIndex)
{
    if (!ValidSlot(slot))
        return;
    const int count = static_cast<int>(stream.OutputDeviceList().size());
    output.choice[slot] = listIndex >= 0 && listIndex < count ? listIndex : 0;
}

// ---------------------------------------------------------------------------
// Settings

void TRealTimeEngine::RealTimeEngineCreate(PLSettingsStore& store)
{
    // Absent keys leave the constructor's defaults in place. Slot choices go through SetInDevice
    // and SetOutDevice, so stale indices are range-checked against today's device lists.
    if (std::optional<PLSettingsKey> key = store.OpenKey(PLProductSettingsKey("WaveStream"), false)) {
        for (int i = 0; i < kSlots; ++i) {
            const std::string n = std::to_string(i);
            if (const auto v = key->ReadInteger("InDevice" + n))
                SetInDevice(i, *v);
            if (const auto v = key->ReadInteger("OutDevice" + n))
                SetOutDevice(i, *v);
        }
        // A missing value falls back to the stream's current setting, and that fallback is
        // validated too. A stored count of 1 becomes 4; a size of 3000 becomes 16384.
        auto readBuffer = [&](const char* sizeName, const char* countName, int currentSize, int currentCount, int& size,
                              int& count) {
            size = key->ReadInteger(sizeName).value_or(currentSize);
            count = key->ReadInteger(countName).value_or(currentCount);
            if (!IsDialogBufferSize(size))
                size = DefaultBufferSize;
            if (count < 2 || count > 8)
                count = DefaultBufferCount;
        };
        int size = 0;
        int count = 0;
        readBuffer("InputBufferSize", "InputBufferCount", stream.InputBufferSize(), stream.InputBufferCount(), size,
                   count);
        stream.SetInputBuffer(count, size);
        readBuffer("OutputBufferSize", "OutputBufferCount", stream.OutputBufferSize(), stream.OutputBufferCount(), size,
                   count);
        stream.SetOutputBuffer(count, size);
        if (const auto v = key->ReadInteger("Overdrive"))
            stream.SetOverdrive(*v != 0);
    }
    // The input buffer is kept at least as large as the output buffer, keeping its count: output
    // 32768 and input 16384 raise input to 32768.
    if (stream.OutputBufferSize() > stream.InputBufferSize())
        stream.SetInputBuffer(stream.InputBufferCount(), stream.OutputBufferSize());

    if (std::optional<PLSettingsKey> key = store.OpenKey(PLProductSettingsKey("MidiAndSync"), false)) {
        if (const auto v = key->ReadInteger("ControllersDevice"))
            controllersIn.SetDeviceIndex(*v);
        if (const auto v = key->ReadInteger("SyncInDevice"))
            syncIn.SetDeviceIndex(*v);
        // The offset is stored as the raw bytes of a double. It is taken only when exactly
        // sizeof(double) bytes are present and the value is finite.
        if (const auto bytes = key->ReadBinary("SyncOffset"); bytes && bytes->size() == sizeof(double)) {
            double offset = 0.0;
            std::memcpy(&offset, bytes->data(), sizeof offset);
            if (std::isfinite(offset))
                SetSyncOffset(offset);
        }
    }
}

void TRealTimeEngine::RealTimeEngineDestroy(PLSettingsStore& store)
{
    // Audio and any preview are shut down before the settings are saved.
    ShutDownAudio();

    if (std::optional<PLSettingsKey> key = store.OpenKey(PLProductSettingsKey("WaveStream"), true)) {
        for (int i = 0; i < kSlots; ++i) {
            const std::string n = std::to_string(i);
            key->WriteInteger("InDevice" + n, input.choice[i]);
            key->WriteInteger("OutDevice" + n, output.choice[i]);
        }
        key->WriteInteger("InputBufferSize", stream.InputBufferSize());
        key->WriteInteger("InputBufferCount", stream.InputBufferCount());
        key->WriteInteger("OutputBufferSize", stream.OutputBufferSize());
        key->WriteInteger("OutputBufferCount", stream.OutputBufferCount());
        key->WriteInteger("Overdrive", stream.Overdrive() ? 1 : 0);
    }
    if (std::optional<PLSettingsKey> key = store.OpenKey(PLProductSettingsKey("MidiAndSync"), true)) {
        key->WriteInteger("ControllersDevice", controllersIn.DeviceIndex());
        key->WriteInteger("SyncInDevice", syncIn.DeviceIndex());
        const double offset = GetSyncOffset();
        // The same raw-byte layout RealTimeEngineCreate reads back.
        std::vector<std::uint8_t> bytes(sizeof offset);
        std::memcpy(bytes.data(), &offset, sizeof offset);
        key->WriteBinary("SyncOffset", bytes);
    }
}

// ---------------------------------------------------------------------------
// Mapping slots onto devices

TRealTimeEngine::Mapping::Mapping() { std::fill(std::begin(streamSlot), std::end(streamSlot), -1); }

// Example: slots 0, 1 and 2 all on device 3, which has 4 channels. The first pass gives offsets 0,
// (0+2)%4 = 2 and (2+2)%4 = 0, so slot 2 shares slot 0's pair. If all three are in use, the second
// pass puts them on one stream slot with max(2, 4, 2) = 4 channels.
void TRealTimeEngine::MapSlots(const int devices[kSlots], const bool inUse[kSlots], const KVWaveStream& stream,
                               bool isOutput, Mapping& mapping)
{
    mapping = Mapping();
    int offset[kSlots] = {};
    // Pair offsets over every slot that names a device, in use or not: each
    // later slot on a device takes the next pair, wrapping around.
    for (int i = 0; i < kSlots; ++i) {
        const int d = devices[i];
        if (d == 0)
            continue;
        // At least 2 even for a mono device, so every slot gets a whole pair and the modulo below
        // is never by 0 or 1. A mono device keeps every slot at offset 0.
        const int channels =
            std::max(2, isOutput ? stream.OutputDeviceChannelCount(d) : stream.InputDeviceChannelCount(d));
        // Only the nearest earlier slot on the same device is needed, because its offset already
        // counts every slot before it.
        for (int j = i - 1; j >= 0; --j)
            if (devices[j] == d) {
                offset[i] = (offset[j] + 2) % channels;
                break;
            }
        mapping.pairOffset[i] = offset[i];
    }
    // Stream slots for the slots in use: one per device, opened with enough
    // channels for the highest pair in use on it.
    for (int i = 0; i < kSlots; ++i) {
        const int d = devices[i];
        // Slots not in use keep their pair offset but get no stream slot (-1), so they are neither
        // opened nor written.
        if (d == 0 || !inUse[i])
            continue;
        int m = -1;
        for (int j = 0; j < i && m < 0; ++j)
            if (devices[j] == d && mapping.streamSlot[j] >= 0)
                m = mapping.streamSlot[j];
        if (m < 0) {
            m = mapping.used++;
            mapping.device[m] = d;
            // The device opens with channels up to the highest pair in use. If only the slot at
            // offset 2 is in use, it still opens 4 channels, and ApplyMappings marks pair 0 as
            // idle.
            mapping.channels[m] = offset[i] + 2;
        } else {
            mapping.channels[m] = std::max(mapping.channels[m], offset[i] + 2);
        }
        mapping.streamSlot[i] = m;
    }
}

// Slot 0 counts only when the pool's sound-in contraption also uses the ADC; other slots need only
// the pool's flag. Without a GUI pool, no slot is in use.
bool TRealTimeEngine::InputSlotInUse(int slot) const
{
    const PLIOContraptionPool* slots = GuiPool();
    if (!slots || !slots->IsInputSlotUsed(slot))
        return false;
    if (slot != 0)
        return true;
    const auto* soundIn = dynamic_cast<const PLSoundIn*>(slots->GetSoundIn());
    return soundIn && soundIn->UseADC();
}

bool TRealTimeEngine::OutputSlotInUse(int slot) const
{
    const PLIOContraptionPool* slots = GuiPool();
    return slots && slots->IsOutputSlotUsed(slot);
}

// RestartIfIOChanged later compares against this record, and OpenAudio maps from it.
void TRealTimeEngine::RecordSlotsInUse()
{
    for (int i = 0; i < kSlots; ++i) {
        input.inUse[i] = InputSlotInUse(i);
        output.inUse[i] = OutputSlotInUse(i);
    }
}

// Stream slots past the used count get device 0 and 2 channels, so nothing from an earlier layout
// stays open.
void TRealTimeEngine::ApplyMappings(const Mapping& in, const Mapping& out)
{
    input.layout = in;
    output.layout = out;
    for (int m = 0; m < kSlots; ++m) {
        stream.SetInputDevices(m, m < in.used ? in.device[m] : 0);
        stream.SetInputDeviceChannels(m, m < in.used ? in.channels[m] : 2);
        stream.SetOutputDevices(m, m < out.used ? out.device[m] : 0);
        stream.SetOutputDeviceChannels(m, m < out.used ? out.channels[m] : 2);
    }
    // The low used bits are set: 3 stream slots give 0b111, and none gives 0.
    stream.SetInputDeviceMask((1 << in.used) - 1);
    stream.SetOutputDeviceMask((1 << out.used) - 1);

    // Output order: slots that share a device pair next to each other.
    bool placed[kSlots] = {};
    // Grouping lets WriteOutputs find each shared pair as a run of consecutive entries. With slots
    // 0 and 2 on one pair and slot 1 on another, the order is 0, 2, 1, followed by the unmapped
    // slots.
    int n = 0;
    for (int s = 0; s < kSlots; ++s) {
        if (placed[s] || output.layout.streamSlot[s] < 0)
            continue;
        outOrder[n++] = s;
        placed[s] = true;
        for (int t = s + 1; t < kSlots; ++t)
            if (!placed[t] && output.layout.SharesPair(t, s)) {
                outOrder[n++] = t;
                placed[t] = true;
            }
    }
    // Unmapped slots go after every mapped one; WriteOutputs stops at the first of them.
    for (int s = 0; s < kSlots; ++s)
        if (!placed[s])
            outOrder[n++] = s;

    // Pairs of opened devices that no slot plays on: silenced every buffer.
    idlePairCount = 0;
    // Idle pairs are those inside an opened device's channel count that no in-use slot maps to.
    // Process zeroes them every buffer, so only pairs some slot plays on carry sound.
    for (int m = 0; m < out.used; ++m)
        for (int offset = 0; offset + 2 <= output.layout.channels[m]; offset += 2) {
            bool used = false;
            for (int s = 0; s < kSlots && !used; ++s)
                used = output.layout.streamSlot[s] == m && output.layout.pairOffset[s] == offset;
            if (!used) {
                idlePairStreamSlot[idlePairCount] = m;
                idlePairOffset[idlePairCount] = offset;
                ++idlePairCount;
            }
        }
}

void TRealTimeEngine::OpenAudio()
{
    // The stored choices are copied, so falling back to a silent device never overwrites what the
    // user chose or what RealTimeEngineDestroy saves.
    fallbackReason.clear();
    const int silentIn = IndexOf(stream.InputDeviceList(), platform::kSilentInputName);
    const int silentOut = IndexOf(stream.OutputDeviceList(), platform::kSilentOutputName);
    int inChoice[kSlots];
    int outChoice[kSlots];
    std::copy(std::begin(input.choice), std::end(input.choice), inChoice);
    std::copy(std::begin(output.choice), std::end(output.choice), outChoice);
    bool inputsSilent = false;
    bool outputsSilent = false;

    // Every in-use output slot moves to the silent device and every other slot to none. MapSlots
    // then lays the in-use slots out as pairs on that one device.
    auto outputsToSilent = [&] {
        for (int i = 0; i < kSlots; ++i)
            outChoice[i] = output.inUse[i] ? silentOut : 0;
        outputsSilent = true;
    };

    Mapping in;
    Mapping out;
    MapSlots(outChoice, output.inUse, stream, true, out);
    const bool anyOutputInUse =
        std::find(std::begin(output.inUse), std::end(output.inUse), true) != std::end(output.inUse);
    // No in-use slot names a device: the silent output stands in before any open is tried, but
    // only if the list has one.
    if (out.used == 0 && anyOutputInUse && silentOut != 0) {
        outputsToSilent();
        fallbackReason = "No audio output device is chosen; the silent device plays in its place.";
    }
    // Each catch either rethrows or sets a flag that makes the same failure rethrow next time. The
    // loop therefore opens at most three times: as chosen, with silent inputs, and with silent
    // outputs.
    for (;;) {
        MapSlots(inChoice, input.inUse, stream, false, in);
        MapSlots(outChoice, output.inUse, stream, true, out);
        ApplyMappings(in, out);
        // Returning with the stream closed is not a failure: StartAudio still marks audio as
        // enabled.
        if (out.used == 0)
            return;  // nothing to play on: the stream stays closed
        try {
            stream.Open();
            return;
        } catch (const EWaveInError& error) {
            if (inputsSilent || silentIn == 0)
                throw;
            // Only slots that named an input device move to the silent input; slots set to none
            // stay none.
            for (int i = 0; i < kSlots; ++i)
                if (inChoice[i] != 0)
                    inChoice[i] = silentIn;
            inputsSilent = true;
            fallbackReason = std::string("The audio input device could not be opened (") + error.what() +
                "); the silent device records in its place.";
        } catch (const EWaveOutError& error) {
            if (outputsSilent || silentOut == 0)
                throw;
            outputsToSilent();
            fallbackReason = std::string("The audio output device could not be opened (") + error.what() +
                "); the silent device plays in its place.";
        }
    }
}

// ---------------------------------------------------------------------------
// Audio

bool TRealTimeEngine::StartAudio()
{
    // Any stream opened for a preview alone is closed first. ClosePreviewOnlyStream leaves the
    // preview player as it is, so a running preview carries on through MixPreview in Process.
    audioEnabled = false;
    ClosePreviewOnlyStream();
    if (stream.Active())
        stream.Close();

    {
        StreamLockGuard guard(stream);  // the stream is closed: for the analysis
        // readIndex is read by GetDisplaySnapshot under the lock. writeIndex and countdown belong
        // to the output thread, which is not running while the stream is closed.
        readIndex = 0;
    }
    writeIndex = 0;
    countdown = 0;
    for (int i = 0; i < kSlots; ++i)
        inputPeaks[i] = outputPeaks[i] = MeterPeakPair();
    // Ring slot 0 is seeded with the document's tempo. Both indices are 0, so the GUI sees that
    // tempo before the first buffer arrives.
    meterRing[0] = MeterSnapshot();
    meterRing[0].tempo = GuiDocument() ? GuiDocument()->GetTempo() : PLDefaultTempo;
    dropout.store(false, std::memory_order_release);
    syncLocked.store(false, std::memory_order_release);
    plannedSubBlocks = 0;

    // Must come before OpenAudio, which maps from the inUse arrays.
    RecordSlotsInUse();
    stream.SetRampEnds(true);
    stream.SetPrerollUpdates(false);
    stream.SetOnProcess([this](KVWaveStream& sender, const std::int16_t* const* inputs, std::int16_t* const* outputs,
                               int frames, std::uint32_t playTime) {
        stream.AssertLocked();  // the stream calls OnProcess with its lock held
        ProcessBuffer(sender, inputs, outputs, frames, playTime);
    });
    // Controller messages queued while audio was stopped are discarded, not dispatched late.
    server->ClearQueue();
    // If OpenAudio throws, the exception passes on and audioEnabled stays false.
    OpenAudio();
    audioEnabled = true;
    previewOnly = false;
    return true;
}

bool TRealTimeEngine::StopAudio()
{
    // Closes only a stream opened by StartAudio. A preview-only stream runs with audioEnabled
    // false and is left open.
    const bool close = audioEnabled && stream.Active();
    audioEnabled = false;
    if (close)
        stream.Close();
    return true;
}

void TRealTimeEngine::RestartIfIOChanged()
{
    if (!audioEnabled)
        return;
    // A change in any slot's in-use state, input or output, triggers a full stop and start, so the
    // slot mapping is rebuilt.
    for (int i = 0; i < kSlots; ++i)
        if (InputSlotInUse(i) != input.inUse[i] || OutputSlotInUse(i) != output.inUse[i]) {
            StopAudio();
            StartAudio();
            return;
        }
}

bool TRealTimeEngine::HasSoundOut() const { return OutputSlotInUse(0); }

MeterSnapshot TRealTimeEngine::GetDisplaySnapshot()
{
    StreamLockGuard guard(stream);
    // Snapshots are written ahead of when they are heard. readIndex moves over every snapshot
    // whose dueTime has come and stops at the first one still in the future, so the display
    // follows the sound rather than the processing.
    const std::uint32_t now = stream.Clock().Milliseconds();
    while (readIndex != writeIndex) {
        const int next = (readIndex + 1) % MeterRingSize;
        if (platform::MillisecondsElapsed(meterRing[next].dueTime, now) < 0)
            break;
        readIndex = next;
    }
    return meterRing[readIndex];
}

void TRealTimeEngine::SetBlockHook(std::function<void()> hook)
{
    // Process calls the hook on the output thread, so it is swapped under the lock.
    StreamLockGuard guard(stream);
    blockHook = std::move(hook);
}

void TRealTimeEngine::Post(std::uintptr_t window, unsigned message) noexcept
{
    messages.Push(TRealTimeEngineMessage{window, message});  // the GUI has not looked for a long time: drop
}

bool TRealTimeEngine::TakeMessage(TRealTimeEngineMessage& message) { return messages.Pop(message); }

// ---------------------------------------------------------------------------
// The buffer callback

void TRealTimeEngine::ProcessBuffer(KVWaveStream&, const std::int16_t* const* inputs, std::int16_t* const* outputs,
                                    int frames, std::uint32_t playTime) noexcept
{
    // ProcessBuffer is noexcept. On an exception every output buffer is zeroed, including any
    // preview that was already mixed in.
    try {
        Process(inputs, outputs, frames, playTime);
    } catch (...) {
        // Nothing may escape the audio thread: this buffer is silent and
        // counts as a dropout.
        for (int m = 0; m < kSlots; ++m)
            if (outputs[m] && frames > 0)
                std::memset(outputs[m], 0, static_cast<std::size_t>(frames) * stream.OutputDeviceChannels(m) * 2);
        dropout.store(true, std::memory_order_release);
    }
}

void TRealTimeEngine::Process(const std::int16_t* const* inputs, std::int16_t* const* outputs, int frames,
                              std::uint32_t playTime)
{
    // A negative count is treated as an empty buffer, which still gets the idle-pair and preview
    // passes.
    if (frames < 0)
        frames = 0;
    // The events due in sub-block k are those that arrived up to one buffer
    // before the moment that sub-block is heard.
    const std::uint32_t dispatchBase =
        stream.Clock().Milliseconds() - static_cast<std::uint32_t>(stream.OutputBufferPeriod());
    // An underrun is taken from the stream only while no dropout is pending; otherwise it stays in
    // the stream until the flag is cleared.
    if (!dropout.load(std::memory_order_acquire) && stream.TakeUnderrun())
        dropout.store(true, std::memory_order_release);

    // For a sub-block of B frames and frames = 10B + 5, ten sub-blocks run and the last 5 frames
    // are zeroed below.
    const int subBlocks = frames / kBlock;
    int done = 0;  // frames written
    if (document && pool) {
        // The graph lock is held across every sub-block. ChaseSync runs first so that
        // samplesPerTickTable is planned for this buffer before sub-block 0 uses it.
        platform::LockGuard graph(document->GetSignalContext()->lock);
        ChaseSync(frames, playTime);
        PLSoundIn* soundIn = pool->IsInputSlotUsed(0) ? dynamic_cast<PLSoundIn*>(pool->GetSoundIn()) : nullptr;
        for (int k = 0; k < subBlocks; ++k) {
            const bool locked = syncLocked.load(std::memory_order_relaxed);
            // The table is used only when ChaseSync planned this buffer; otherwise the
            // samples-per-tick value stays as ChaseSync left it.
            if (locked && k < plannedSubBlocks)
                document->SetSamplesPerTick(samplesPerTickTable[k]);
            // Sub-block k takes events up to dispatchBase + (k+1) × SubBlockMilliseconds. The
            // order per sub-block is MIDI, hook, inputs, graph, outputs, snapshot.
            server->DispatchUntil(dispatchBase + static_cast<std::uint32_t>((k + 1) * SubBlockMilliseconds));
            if (blockHook)
                blockHook();
            ReadInputs(inputs, kBlock * k, soundIn);
            document->ProcessBlock();
            WriteOutputs(outputs, kBlock * k);
            TakeSnapshot(k, playTime, locked);
        }
        done = subBlocks * kBlock;
    }

    // Frames past the whole sub-blocks (or every frame without a document).
    if (done < frames)
        for (int m = 0; m < kSlots; ++m)
            if (outputs[m])
                std::memset(outputs[m] + static_cast<std::ptrdiff_t>(done) * output.layout.channels[m], 0,
                            static_cast<std::size_t>(frames - done) *
                                static_cast<std::size_t>(output.layout.channels[m]) * 2);

    // Runs over the whole buffer after the graph has written, so pairs no slot plays on are
    // silent.
    for (int i = 0; i < idlePairCount; ++i)
        if (std::int16_t* destination = outputs[idlePairStreamSlot[i]])
            ZeroPair(destination, idlePairOffset[i], output.layout.channels[idlePairStreamSlot[i]], frames);

    // The preview is added last, on top of the graph's output and the silence.
    MixPreview(outputs, frames, true);
}

void TRealTimeEngine::ReadInputs(const std::int16_t* const* inputs, int f, PLSoundIn* soundIn)
{
    // The frames of sub-block f in stream slot m.
    auto at = [&](int m) { return inputs[m] + static_cast<std::ptrdiff_t>(f) * input.layout.channels[m]; };
    // Slot 0 feeds the sound-in contraption, which gets a null source when the slot has no device
    // buffer this time.
    if (soundIn) {
        const int m = input.layout.streamSlot[0];
        const bool mapped = m >= 0 && inputs[m];
        float left = 0.0f;
        float right = 0.0f;
        soundIn->FillBlock(mapped ? at(m) : nullptr, mapped ? input.layout.pairOffset[0] : 0,
                           mapped ? input.layout.channels[m] : 0, left, right);
        inputPeaks[0] = Hold(inputPeaks[0], left, right);
    }
    for (int s = 1; s < kSlots; ++s) {
        MGSignal* left = nullptr;
        MGSignal* right = nullptr;
        // A slot whose pool buffers are not available is skipped, and its peaks are left
        // unchanged.
        if (!pool->GetInputBuffers(s, left, right))
            continue;
        const int m = input.layout.streamSlot[s];
        // Mapped slots whose device buffer is null get silence and a decaying peak, like unmapped
        // ones.
        if (m >= 0 && inputs[m]) {
            float peakLeft = 0.0f;
            float peakRight = 0.0f;
            ConvertFromDevice(at(m), input.layout.pairOffset[s], input.layout.channels[m], *left, *right, peakLeft,
                              peakRight);
            inputPeaks[s] = Hold(inputPeaks[s], peakLeft, peakRight);
        } else {
            left->Fill(0.0f);
            right->Fill(0.0f);
            inputPeaks[s] = Decay(inputPeaks[s]);
        }
    }
}

void TRealTimeEngine::WriteOutputs(std::int16_t* const* outputs, int f)
{
    // A group of slots that share one device pair at a time.
    for (int position = 0; position < kSlots;) {
        // Each pass handles one run of outOrder that shares a device pair. The walk stops at the
        // first unmapped slot because ApplyMappings puts every mapped slot first.
        const int s = outOrder[position];
        const int m = output.layout.streamSlot[s];
        if (m < 0)
            break;
        int end = position + 1;
        // The run grows while the next slot SharesPair with the run's first slot.
        while (end < kSlots && output.layout.SharesPair(outOrder[end], s))
            ++end;
        const MGSignal* first[2] = {nullptr, nullptr};
        int sources = 0;
        for (int p = position; p < end; ++p) {
            const MGSignal* left = nullptr;
            const MGSignal* right = nullptr;
            // Slots without output buffers, or with only one side of them, add nothing to the
            // pair.
            if (!pool->GetOutputBuffers(outOrder[p], left, right) || !left || !right)
                continue;
            // A single source is converted straight from its signals, with no copy. A second
            // source first copies the first into sumLeft/sumRight: three sources cost one copy and
            // two adds.
            if (sources == 0) {
                first[0] = left;
                first[1] = right;
            } else {
                if (sources == 1) {
                    sumLeft.Copy(*first[0]);
                    sumRight.Copy(*first[1]);
                }
                sumLeft.Add(*left);
                sumRight.Add(*right);
            }
            ++sources;
        }
        // The pair's peak is measured once and given to every slot in the run. When the device
        // buffer is null, the old peak is copied unchanged, without decay.
        MeterPeakPair peaks = outputPeaks[s];
        if (std::int16_t* destination = outputs[m]) {
            destination += static_cast<std::ptrdiff_t>(f) * output.layout.channels[m];
            if (sources == 0) {
                // The contraption is gone: its pair falls silent.
                ZeroPair(destination, output.layout.pairOffset[s], output.layout.channels[m], kBlock);
                peaks = Decay(peaks);
            } else {
                float left = 0.0f;
                float right = 0.0f;
                ConvertToDevice(sources == 1 ? *first[0] : sumLeft, sources == 1 ? *first[1] : sumRight, destination,
                                output.layout.pairOffset[s], output.layout.channels[m], left, right);
                peaks = Hold(peaks, left, right);
            }
        }
        for (int p = position; p < end; ++p)
            outputPeaks[outOrder[p]] = peaks;
        position = end;
    }
}

void TRealTimeEngine::TakeSnapshot(int k, std::uint32_t playTime, bool locked)
{
    // One snapshot every SnapshotInterval sub-blocks. countdown carries over across buffers, and
    // its start value of 0 makes the first sub-block after StartAudio write one.
    if (countdown == 0) {
        writeIndex = (writeIndex + 1) % MeterRingSize;
        MeterSnapshot& snapshot = meterRing[writeIndex];
        std::copy(std::begin(inputPeaks), std::end(inputPeaks), snapshot.inputPeaks);
        std::copy(std::begin(outputPeaks), std::end(outputPeaks), snapshot.outputPeaks);
        snapshot.clockPosition = TruncatedTicks(document->GetClockPosition());
        snapshot.tempo = document->GetTempo();
        snapshot.syncLocked = locked;
        // dueTime is when this sub-block is heard: the buffer's play time plus k sub-blocks.
        snapshot.dueTime = playTime + static_cast<std::uint32_t>(k * SubBlockMilliseconds);
        countdown = SnapshotInterval;
    }
    --countdown;
}

// The callback of a stream opened for a preview alone. Zeroing each buffer first makes the
// additive mix equal to a plain write. An empty buffer is left untouched.
void TRealTimeEngine::ProcessPreviewBuffer(KVWaveStream&, const std::int16_t* const*, std::int16_t* const* outputs,
                                           int frames, std::uint32_t) noexcept
{
    if (frames <= 0)
        return;
    for (int m = 0; m < kSlots; ++m)
        if (outputs[m])
            std::memset(outputs[m], 0, static_cast<std::size_t>(frames) * stream.OutputDeviceChannels(m) * 2);
    try {
        MixPreview(outputs, frames, true);
    } catch (...) {
        // Nothing may escape the audio thread.
    }
}

void TRealTimeEngine::MixPreview(std::int16_t* const* outputs, int frames, bool add)
{
    // Play returns a non-zero window only once, when the file has just ended; that window gets
    // PLPreviewEndedMessage through the GUI's message queue.
    if (const std::uintptr_t window = previewPlayer.Play(stream, outputs, frames, add))
        Post(window, PLPreviewEndedMessage);
}

// ---------------------------------------------------------------------------
// Preview

void TRealTimeEngine::ClosePreviewOnlyStream()
{
    // Closes only a stream opened for the preview alone, never one opened by StartAudio.
    if (previewOnly && stream.Active()) {
        try {
            stream.Close();
        } catch (...) {
            // The preview's devices are closed all the same.
        }
    }
    previewOnly = false;
}

bool TRealTimeEngine::StartPreview(std::uintptr_t window, const char* path, const SoundfileFormatInfo* info,
                                   std::string* failure)
{
    // Any earlier preview is stopped first, which also closes its preview-only stream.
    StopPreview();
    SoundfileFormatInfo format;
    // An unreadable file returns false, with the reason left in failure by ReadFormat.
    if (!PLPreviewPlayer::ReadFormat(path, info, format, failure))
        return false;
    auto file = std::make_unique<PLPreviewPlayer::Stream>(path, format);
    if (!audioEnabled)
        return StartPreviewOnItsOwn(window, std::move(file), format.channels, failure);
    // With audio running, the preview only needs to be handed to the player under the lock; no
    // device is opened.
    StreamLockGuard guard(stream);  // the output thread mixes it in from its next buffer
    previewPlayer.Start(std::move(file), window);
    return true;
}

bool TRealTimeEngine::StartPreviewOnItsOwn(std::uintptr_t window, std::unique_ptr<PLPreviewPlayer::Stream> file,
                                           int fileChannels, std::string* failure)
{
    // The player is started under the lock before devices open, so the first buffer already has
    // the file to play.
    if (stream.Active())
        stream.Close();
    {
        StreamLockGuard guard(stream);
        previewPlayer.Start(std::move(file), window);
    }
    previewOnly = true;
    fallbackReason.clear();
    // Rounded up to whole pairs, then capped: 1 channel gives 2, 3 give 4, and 5 give 6 unless
    // MaxPreviewChannels is smaller.
    const int channels = std::min((fileChannels + 1) / 2 * 2, MaxPreviewChannels);  // whole pairs
    // When no output can be mapped, StopPreview hands the file back and clears previewOnly before
    // the failure is reported.
    if (!MapPreviewOutputs(channels)) {
        StopPreview();
        if (failure)
            *failure = "No audio output device is chosen.";
        return false;
    }
    OpenPreviewStream(channels);
    return true;
}

bool TRealTimeEngine::MapPreviewOutputs(int channels)
{
    // The user's output choices are tried first. Only when none names a device does the silent
    // output play alone in slot 0, the other entries of silentOnly being 0.
    if (PLMapPreviewOutputs(stream, output.choice, channels) > 0)
        return true;
    const int silentOut = SilentOutput();
    if (silentOut == 0)
        return false;
    const int silentOnly[kSlots] = {silentOut};
    fallbackReason = "No audio output device is chosen; the silent device plays in its place.";
    return PLMapPreviewOutputs(stream, silentOnly, channels) > 0;
}

void TRealTimeEngine::OpenPreviewStream(int channels)
{
    // Ramping is off while the preview stream opens and preroll updates are on. StartAudio sets
    // both back the other way for normal audio; inputs are closed by the empty mask.
    stream.SetRampEnds(false);
    stream.SetPrerollUpdates(true);
    stream.SetInputDeviceMask(0);
    stream.SetOnProcess([this](KVWaveStream& sender, const std::int16_t* const* inputs, std::int16_t* const* outputs,
                               int frames, std::uint32_t playTime) {
        stream.AssertLocked();  // the stream calls OnProcess with its lock held
        ProcessPreviewBuffer(sender, inputs, outputs, frames, playTime);
    });
    try {
        try {
            stream.Open();
        } catch (const EWaveOutError& error) {
            // The chosen devices fail: the silent device plays, unless it
            // was the one that failed.
            const int silentOut = SilentOutput();
            // The exception passes on when there is no silent output, or when the only device
            // tried was already the silent one.
            if (silentOut == 0 || (stream.OutputDeviceMask() == 1 && stream.OutputDevices(0) == silentOut))
                throw;
            const int silentOnly[kSlots] = {silentOut};
            PLMapPreviewOutputs(stream, silentOnly, channels);
            fallbackReason = std::string("The audio output device could not be opened (") + error.what() +
                "); the silent device plays in its place.";
            stream.Open();
        }
    } catch (...) {
        stream.SetRampEnds(true);
        StopPreview();
        throw;
    }
    stream.SetRampEnds(true);
}

void TRealTimeEngine::StopPreview()
{
    // A preview-only stream is closed before the player is cleared, so its callback has stopped
    // first.
    ClosePreviewOnlyStream();
    std::unique_ptr<PLPreviewPlayer::Stream> old;  // deleted once the lock is let go
    {
        StreamLockGuard guard(stream);
        old = previewPlayer.Stop();
    }
}

int TRealTimeEngine::SilentOutput() const { return IndexOf(stream.OutputDeviceList(), platform::kSilentOutputName); }

// ---------------------------------------------------------------------------
// MIDI

bool TRealTimeEngine::SharedMidiDevice() const
{
    // Shared only when both inputs name the same real device; two -1 indices do not count.
    const int c = controllersIn.DeviceIndex();
    return c >= 0 && c == syncIn.DeviceIndex();
}

// When shared, the controllers input object also delivers the clock.
KVMidiIn& TRealTimeEngine::SyncSource() { return SharedMidiDevice() ? controllersIn : syncIn; }

bool TRealTimeEngine::CanEnableMidiControllers() const
{
    // -1 is the "no device" index.
    return controllersIn.DeviceCount() > 0 && controllersIn.DeviceIndex() != -1;
}

bool TRealTimeEngine::CanChaseSync() const { return syncIn.DeviceCount() > 0 && syncIn.DeviceIndex() != -1; }

bool TRealTimeEngine::EnableMidiControllers()
{
    if (IsMidiControllersEnabled())
        return true;
    {
        // Process dispatches from the server's queue under the stream lock, so the queue is
        // cleared under it too.
        StreamLockGuard guard(stream);
        server->ClearQueue();
    }
    // The callback is installed before the input opens, so no message can arrive without a
    // handler; it is removed again if the open throws.
    controllersIn.SetOnMessage(&controllerClosure);
    try {
        controllersIn.Open();
    } catch (...) {
        controllersIn.SetOnMessage(nullptr);
        throw;
    }
    midiControllersEnabled.store(true, std::memory_order_release);
    return true;
}

bool TRealTimeEngine::DisableMidiControllers()
{
    if (!IsMidiControllersEnabled())
        return true;
    {
        StreamLockGuard guard(stream);
        // The callback is cleared under the lock, so it is not swapped while the output thread
        // holds the lock.
        controllersIn.SetOnMessage(nullptr);
        server->ClearQueue();
    }
    // A shared device stays open while it still feeds the clock chase.
    if (!(IsChaseSyncEnabled() && SharedMidiDevice()))
        controllersIn.Close();
    midiControllersEnabled.store(false, std::memory_order_release);
    return true;
}

bool TRealTimeEngine::EnableChaseSync()
{
    if (IsChaseSyncEnabled())
        return true;
    SyncSource().Open();
    chaseSyncEnabled.store(true, std::memory_order_release);
    return true;
}

bool TRealTimeEngine::DisableChaseSync()
{
    if (!IsChaseSyncEnabled())
        return true;
    // The flag is cleared before the input closes. On a shared device, the input closes only if
    // the controllers are off as well.
    chaseSyncEnabled.store(false, std::memory_order_release);
    if (SharedMidiDevice()) {
        if (!IsMidiControllersEnabled())
            controllersIn.Close();
    } else {
        syncIn.Close();
    }
    return true;
}

void TRealTimeEngine::SetMidiDevices(int controllersIndex, int syncIndex)
{
    // What the inputs will hold: the stored index of an input.
    auto normal = [](const KVMidiIn& midiIn, int index) {
        // Indices outside -1..DeviceCount()-1 become -1: with 2 devices, index 5 becomes -1.
        return index >= -1 && index < midiIn.DeviceCount() ? index : -1;
    };
    controllersIndex = normal(controllersIn, controllersIndex);
    syncIndex = normal(syncIn, syncIndex);
    const bool controllersChange = controllersIndex != controllersIn.DeviceIndex();
    const bool syncChange = syncIndex != syncIn.DeviceIndex();
    if (!controllersChange && !syncChange)
        return;
    // One input object serves both while they share a device, so a change
    // on either side of a shared device switches both off and on again.
    const bool sharedBefore = SharedMidiDevice();
    const bool sharedAfter = controllersIndex >= 0 && controllersIndex == syncIndex;
    // Example: both inputs share device 1 and sync moves to 2. sharedBefore is true, so the
    // controllers are cycled too, even though their index does not change.
    const bool both = sharedBefore || sharedAfter;
    const bool controllersWasOn = IsMidiControllersEnabled();
    const bool syncWasOn = IsChaseSyncEnabled();
    const bool cycleControllers = controllersChange || both;
    const bool cycleSync = syncChange || both;

    // Inputs are disabled before their indices change, and only those that were on are enabled
    // again afterwards.
    if (cycleControllers)
        DisableMidiControllers();
    if (cycleSync)
        DisableChaseSync();
    // Every input whose index changes is closed now.
    controllersIn.SetDeviceIndex(controllersIndex);
    syncIn.SetDeviceIndex(syncIndex);

    // Both re-enables are attempted; the first failure is rethrown once both have been tried.
    std::exception_ptr failure;
    if (cycleControllers && controllersWasOn) {
        try {
            EnableMidiControllers();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (cycleSync && syncWasOn) {
        try {
            EnableChaseSync();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------
// MIDI clock chase

void TRealTimeEngine::ChaseSync(int frames, std::uint32_t playTime)
{
    // Reset first, so Process uses the table only when this call fills it.
    plannedSubBlocks = 0;
    if (!document)
        return;
    KVMidiIn& midi = SyncSource();
    double tempo = 0.0;
    int clocks = 0;
    int reserved = 0;
    std::uint32_t time = 0;
    bool locked = syncLocked.load(std::memory_order_relaxed);
    bool running = false;
    if (IsChaseSyncEnabled() && midi.IsOpen()) {
        running = midi.GetSyncState(tempo, clocks, reserved, time);
        if (running) {
            // On locking, the document's clock jumps to where the MIDI clock is now. 0.0004 ×
            // tempo is clocks per ms (24 clocks a beat over 60000 ms): at tempo 120, 0.048 per ms,
            // so 50 ms past the last clock puts the position at clocks + 2.4.
            if (!locked) {
                locked = true;
                const double elapsed =
                    static_cast<double>(platform::MillisecondsElapsed(time, playTime)) - GetSyncOffset();
                document->SetClockPosition(elapsed * 0.0004 * tempo + clocks);
                document->StartClock();
                syncLocked.store(true, std::memory_order_release);
                Post(0, PLSyncLockedMessage);
            }
        } else if (locked) {
            locked = false;
            document->StopClock();
            syncLocked.store(false, std::memory_order_release);
            Post(0, PLSyncLostMessage);
        }
    } else {
        // With the chase off or the input closed, the lock is dropped without a message and
        // without stopping the document clock.
        locked = false;
        syncLocked.store(false, std::memory_order_release);
    }
    if (!locked || !running)
        return;

    // ms from the last MIDI clock to the start of this buffer's sound.
    const double elapsed = static_cast<double>(platform::MillisecondsElapsed(time, playTime)) - GetSyncOffset();
    const double ticksPerMs = 0.0004 * tempo;                     // MIDI clocks per ms
    // Samples per MIDI clock at the MIDI tempo: MGSampleRate over tempo/60 × 24 clocks a second.
    const double nominal = MGSampleRate / (tempo / 60.0 * 24.0);  // samples per clock at the MIDI tempo
    double current = document->GetClockPosition();
    // frames / 44.1 converts frames to ms at 44.1 kHz, so the target is the MIDI position at the
    // end of this buffer.
    double target = (frames / 44.1 + elapsed) * ticksPerMs + clocks;  // where the MIDI clock is at the buffer's end
    const double rate = frames / (target - current);
    // The samples per tick needed to reach the target must lie within half to twice nominal. A
    // negative, infinite or NaN rate, as when target equals current, also fails the test and
    // causes a jump.
    if (!(rate <= 2.0 * nominal && rate >= 0.5 * nominal)) {
        // Too far off to chase smoothly: jump to the MIDI position.
        current = elapsed * ticksPerMs + clocks;
        document->SetClockPosition(current);
        document->SetSamplesPerTick(nominal);
    }

    const int subBlocks = frames / kBlock;
    // Fewer than 2 sub-blocks, or more than the table holds, run at the nominal rate without a
    // plan.
    if (subBlocks < 2 || subBlocks > MaxChaseSubBlocks) {
        document->SetSamplesPerTick(nominal);
        return;
    }
    // Fill the table from both ends toward the middle: from the current rate
    // at the front and from the MIDI rate at the back, each step half-way to
    // the rate that covers the ticks still missing in the samples left.
    auto rateFor = [nominal](double samples, double remaining) {
        // No ticks left to cover: the slowest rate the chase allows.
        if (!(remaining > 0.0))
            return 2.0 * nominal;
        // Any non-positive or non-finite rate also falls back to twice nominal.
        const double r = samples / remaining;
        return std::isfinite(r) && r > 0.0 ? r : 2.0 * nominal;
    };
    // The last sub-block always runs at the MIDI rate, so the target is reduced by the ticks it
    // covers at nominal. The rest is planned over the other subBlocks - 1 sub-blocks.
    samplesPerTickTable[subBlocks - 1] = nominal;
    target -= kBlock / nominal;
    double front = document->GetSamplesPerTick();
    double back = nominal;
    double remaining = target - current;
    double samples = static_cast<double>((subBlocks - 1) * kBlock);
    // With 6 sub-blocks, 5 entries are planned and n = 2: the loop fills 0 and 4, then 1 and 3,
    // and the odd count leaves index 2 for the rest. With 5 sub-blocks, the loop fills all 4
    // entries.
    const int n = (subBlocks - 1) / 2;
    for (int i = 0; i < n; ++i) {
        // Both ends use the same target rate r within one step, and each takes away the ticks its
        // sub-block covers from remaining.
        const double r = rateFor(samples, remaining);
        front += (r - front) * 0.5;
        samplesPerTickTable[i] = front;
        remaining -= kBlock / front;
        back += (r - back) * 0.5;
        samplesPerTickTable[subBlocks - 2 - i] = back;
        remaining -= kBlock / back;
        samples -= 2 * kBlock;
    }
    // The middle entry takes exactly the rest (with an odd number of entries
    // to fill, the loop has filled them all).
    if ((subBlocks - 1) % 2 == 1)
        samplesPerTickTable[n] = rateFor(samples, remaining);
    // Set only once every entry up to subBlocks - 1 holds a rate, so Process never reads an
    // unplanned entry.
    plannedSubBlocks = subBlocks;
}
