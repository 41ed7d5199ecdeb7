/*
 * Runs a five-voice sample drum machine on the document's clock. Process reloads any voice whose
 * File property changed, clears the outlet, and, only while the clock runs, hands the block to the
 * tick loop. The tick loop alternates RenderUntil, which mixes the sounding voices, with
 * HandleTick, which starts hits and fades on pattern steps. Mute states are latched at each
 * half-pattern start. Each voice's load outcome is published atomically so the editor can mark a
 * file that failed.
 */
#include "contraptions/generators/drums.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/effects/effect_values.h"
#include "contraptions/generators/clock_synced.h"
#include "engine/model/contraption_maker.h"
#include "soundfile/sound_file_paths.h"
#include "soundfile/sound_file_stream.h"
#include "soundfile/wave_format.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <new>

namespace {

// name + index into a buffer, for the property names "File_0" and the like.
const char* IndexedName(char (&buffer)[24], std::string_view name, int index)
{
    // At most 20 characters are copied, which leaves room for the digits and the terminator. For
    // example, "Volume_" with 3 gives "Volume_3".
    const std::size_t n = name.copy(buffer, sizeof buffer - 4);
    const auto r = std::to_chars(buffer + n, buffer + sizeof buffer - 1, index);
    *r.ptr = '\0';
    return buffer;
}

}  // namespace

PLDrums::PLDrums() : MGSignalProcessor(0, 1) { Reset(); }

MGPropertyTable* PLDrums::GetPropertyTable()
{
    // The class info is shared by every instance and filled only once. The order of the
    // AddProperty calls sets each property's index.
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        char name[24];
        info.AddProperty(&table, &Volume, "Volume", &mgGainUnits, 0.0, 1.0, true);
        info.AddProperty(&table, &Mute, "Mute", &mgAbstractUnits, 0.0, 1.0, true);
        info.AddProperty(&table, &Gate0And1, "Gate0And1", &mgAbstractUnits, 0.0, 0.0, true);
        for (int i = 0; i < VoiceCount; ++i)
            info.AddSoundfileNameProperty(&table, &File[i], IndexedName(name, "File_", i), true);
        for (int i = 0; i < VoiceCount; ++i)
            info.AddProperty(&table, &Volumes[i], IndexedName(name, "Volume_", i), &mgGainUnits, 0.0, 1.0, true);
        for (int i = 0; i < VoiceCount; ++i)
            info.AddProperty(&table, &Gates[i], IndexedName(name, "Gates_", i), &mgAbstractUnits, 0.0, 0.0, true);
        for (int i = 0; i < VoiceCount; ++i)
            info.AddProperty(&table, &Mutes[i], IndexedName(name, "Mutes_", i), &mgAbstractUnits, 0.0, 1.0, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

void PLDrums::Reset()
{
    for (PLDrumVoice& v : voices)
        v.Stop();
}

void PLDrums::LoadVoice(int i)
{
    PLDrumVoice& v = voices[i];
    // The old table is dropped before reading, so any path that does not reach Loaded leaves the
    // voice without a table.
    v.table.reset();
    v.start = 0;
    v.length = 0;
    PLSampleLoad outcome = PLSampleLoad::Failed;
    try {
        const char* name = File[i].Get();  // null: no file
        const std::string path = ResolveSoundfilePath(name ? name : "");
        SoundfileFormatInfo info;
        ReadWaveFormat(path.c_str(), info);
        // A table is indexed by int as it is filled: a file of more frames
        // counts as one too large to hold.
        if (info.valid && info.frameCount <= static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
            // The header's frame count is what the file holds (ReadWaveFormat
            // cuts a larger one to the bytes present); the table is made
            // whole before a frame is read.
            auto samples = std::make_unique<MGFunctionTable>(info.frameCount);
            PLSoundfileStream<PLIndexedBufferIterator<MGFunctionTable>> stream(path.c_str(), info);
            PLIndexedBufferIterator<MGFunctionTable> cursor{samples.get(), 0};
            // The frames are written through the cursor, starting at index 0.
            stream.Read(&cursor, 1, info.frameCount, 0.0);
            (*samples)[info.frameCount] = 0.0f;
            v.table = std::move(samples);
            v.length = info.frameCount;
            v.rate = info.sampleRate / MGSampleRate;
            outcome = PLSampleLoad::Loaded;
        }
    } catch (const std::bad_alloc&) {
        v.table.reset();
        v.length = 0;
    }
    // Setting position to length keeps the voice silent, whether or not the load worked, until a
    // hit moves it back to start.
    v.position = v.length;  // silent until the next hit
    // The release store makes the table and length visible before the outcome is, for a reader
    // that loads with acquire.
    v.load.store(outcome, std::memory_order_release);
}

void PLDrums::Process()
{
    for (int i = 0; i < VoiceCount; ++i)
        if (File[i].TestAndClearChanged())
            LoadVoice(i);
    // The outlet must be zeroed first because RenderUntil adds into it. When the clock is stopped,
    // the block stays silent.
    OutletSignal(0).Fill(0.0f);
    const MGDynSigContext* graph = GetContext();
    if (!graph || !graph->ClockRunning.load(std::memory_order_relaxed))
        return;  // the voices keep their places
    PLTickLoop(
        *graph, [this](int& index, int end) { RenderUntil(index, end); }, [this](int t) { HandleTick(t); });
}

void PLDrums::HandleTick(int t)
{
    const PLPatternPosition at = PLPatternPositionOf(t, PatternTicks);
    // Mutes are taken only at step 0 and step 16. The master Mute is read only when its changed
    // flag is set.
    if (at.step == 0 || at.step == 16) {
        if (Mute.TestAndClearChanged())
            muteLatch = Mute.Get();
        for (int i = 0; i < VoiceCount; ++i)
            voices[i].muteLatch = Mutes[i].Get();
    }
    // While muted, the tick also skips fades, so a sounding voice plays on at its current gain.
    if (muteLatch)
        return;
    const bool coupled = Gate0And1.Get();
    if (at.subTick == 0) {
        const std::uint32_t bit = 1u << at.step;
        // Voice 1 goes before voice 0. When both hit on the same step and are coupled, voice 1
        // starts and stops voice 0, then voice 0 starts and stops voice 1, so voice 0 is the one
        // heard.
        for (int i : {1, 0, 2, 3, 4}) {
            if (!(static_cast<std::uint32_t>(Gates[i].Get()) & bit))
                continue;
            PLDrumVoice& v = voices[i];
            if (v.muteLatch) {
                v.Stop();
                continue;
            }
            v.position = v.start;
            // The five voices add up: a level past the loudest gain is kept
            // to its range.
            v.gain = static_cast<float>(PLBoundedGain(Volumes[i].Get() * Volume.Get() * 0.75, 0.0, 0.75));
            v.fadeStep = 0.0f;
            if (i < 2 && coupled)
                voices[1 - i].Stop();
        }
    } else if (at.subTick == TicksPerStep - 1) {
        // This looks one step ahead, so step 31 wraps to step 0. The fade then ends over the final
        // tick, just before the next hit.
        const std::uint32_t bit = 1u << ((at.step + 1) % 32);
        const double samplesPerTick = GetContext()->SamplesPerTick.load(std::memory_order_relaxed);
        for (int i = 0; i < VoiceCount; ++i) {
            if (!(static_cast<std::uint32_t>(Gates[i].Get()) & bit) || voices[i].muteLatch)
                continue;
            // Dividing gain by the samples in one tick takes it to zero within that tick. For
            // example, a gain of 0.6 over 1000 samples fades by 0.0006 per sample.
            voices[i].fadeStep = static_cast<float>(voices[i].gain / samplesPerTick);
            if (i < 2 && coupled) {
                PLDrumVoice& partner = voices[1 - i];
                partner.fadeStep = static_cast<float>(partner.gain / samplesPerTick);
            }
        }
    }
}

void PLDrums::RenderUntil(int& index, int end)
{
    float* out = OutletSignal(0).Data();
    for (PLDrumVoice& v : voices) {
        if (!v.Sounding())
            continue;
        // The voice state is copied into locals for the inner loop and written back afterwards.
        const MGFunctionTable& samples = *v.table;
        const std::uint32_t length = v.length;
        const double limit = length;
        const double rate = v.rate;
        const float fadeStep = v.fadeStep;
        double position = v.position;
        float gain = v.gain;
        for (int i = index; i < end; ++i) {
            float s = 0.0f;
            // Once position passes the end, the voice only adds zeros, but its gain keeps fading.
            if (position < limit) {
                s = PLLookupSample(samples, position, length);
                position += rate;
            }
            out[i] += s * gain;
            if (fadeStep != 0.0f) {
                gain -= fadeStep;
                if (gain < 0.0f)
                    gain = 0.0f;
            }
        }
        v.position = position;
        v.gain = gain;
    }
    // Setting index to end tells the tick loop the block is filled up to end.
    index = end;
}

std::string PLDrumsFileCaption(std::string_view name, bool marked)
{
    std::string caption;
    if (name.empty()) {
        caption = "[ empty ]";
    } else if (name.size() <= 4) {
        // A name of four characters or fewer, such as ".wav", gives its first character, here ".".
        caption.assign(1, name.front());
    } else {
        std::string_view stem = name.substr(0, name.size() - 4);
        // For example, a 20-character stem keeps only its last 16 characters, after the "...".
        if (stem.size() > 16) {
            caption = "...";
            stem.remove_prefix(stem.size() - 16);
        }
        caption.append(stem);
    }
    if (marked)
        caption += " !";
    return caption;
}

// The maker is a function-local static, so it is built on the first call only.
void PLRegisterDrumsType() { static PLContraptionMakerTemplate<PLDrums> maker("Drums", "Signal Generators", 1004); }
