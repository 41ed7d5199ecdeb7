// A test plug-in that processes audio: out[c] = in[c] * Gain + Level on two
// channels, with twelve parameters. Built twice: "Tone Box" processes
// replacing; with TONE_BOX_ACCUMULATING, "Accumulator" has only the
// accumulating process (it adds to its outputs).
#include "engine/model/vst_interface.h"
#include "tests/engine/vst_plugins/test_plugin_log.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

ToneBoxLog theLog = [] {
    ToneBoxLog log{};
    log.automateIndex = -1;
    return log;
}();

const char* const Names[ToneBoxLog::ParameterCount] = {
    "Gain", "Level", "  Spread Wide Long  ", "Tone", "Drive", "Bias", "Width", "Depth", "Rate", "Shape",
    "Gain", "Mode"};  // "Gain" twice: the second keeps no index of its own

struct Instance {
    VstEffect effect{};
    VstHostCallbackProc host = nullptr;  // this instance's, so no other entry call changes it
    float values[ToneBoxLog::ParameterCount] = {0.5f, 0.25f};
};

Instance& Of(VstEffect* e) { return *static_cast<Instance*>(e->object); }

void Render(VstEffect* e, float** in, float** out, int frames, bool add)
{
    Instance& self = Of(e);
    const float gain = self.values[0];
    const float level = self.values[1];
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i) {
            const float v = in[c][i] * gain + level;
            out[c][i] = add ? out[c][i] + v : v;
        }
    // "Mode" at 0.5 or more: every block moves "Tone" to its other end.
    if (self.values[11] >= 0.5f) {
        const float tone = self.values[3] < 0.5f ? 1.0f : 0.0f;
        self.values[3] = tone;
        self.host(e, VstHostAutomate, 3, 0, nullptr, tone);
    }
    if (theLog.automateIndex >= 0) {
        const int index = theLog.automateIndex;
        theLog.automateIndex = -1;
        self.values[index] = theLog.automateValue;
        self.host(e, VstHostAutomate, index, 0, nullptr,
                  theLog.automateShown ? theLog.automateReport : theLog.automateValue);
    }
}

[[maybe_unused]] void ProcessReplacing(VstEffect* e, float** in, float** out, std::int32_t frames)
{
    ++theLog.processCalls;
    Render(e, in, out, frames, false);
}

void ProcessAccumulating(VstEffect* e, float** in, float** out, std::int32_t frames)
{
    ++theLog.accumulateCalls;
    Render(e, in, out, frames, true);
}

void SetParameter(VstEffect* e, std::int32_t index, float value)
{
    if (index < 0 || index >= ToneBoxLog::ParameterCount)
        return;
    Of(e).values[index] = value;
    ++theLog.setParameterCalls[index];
    theLog.lastSetValue[index] = value;
}

float GetParameter(VstEffect* e, std::int32_t index)
{
    return index >= 0 && index < ToneBoxLog::ParameterCount ? Of(e).values[index] : 0.0f;
}

std::intptr_t Dispatcher(VstEffect* e, std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                         float option)
{
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case VstOpen:
        ++theLog.opened;
        theLog.hostVersion = Of(e).host(e, VstHostVersion, 0, 0, nullptr, 0.0f);
        theLog.pinConnected = Of(e).host(e, VstHostPinConnected, 0, 0, nullptr, 0.0f);
        if (theLog.automateInOpen)
            Of(e).host(e, VstHostAutomate, 0, 0, nullptr, 0.125f);
        return 0;
    case VstClose:
        ++theLog.closed;
        delete &Of(e);
        return 0;
    case VstSetSampleRate: theLog.sampleRate = option; return 0;
    case VstSetBlockSize: theLog.blockSize = value; return 0;
    case VstMainsChanged:
        if (theLog.mainsChangedCount < 32)
            theLog.mainsChanged[theLog.mainsChangedCount++] = static_cast<int>(value);
        return 0;
    case VstGetParameterName:
        // Names longer than the host keeps; the rest of the host's buffer
        // is left as it was.
        if (index >= 0 && index < ToneBoxLog::ParameterCount)
            std::memcpy(text, Names[index], std::strlen(Names[index]));
        else
            std::snprintf(text, 24, "P%d", static_cast<int>(index));
        return 0;
    case VstGetParameterDisplay: std::snprintf(text, 24, "%.3f", static_cast<double>(GetParameter(e, index))); return 0;
    case VstGetParameterLabel:
        // 40 characters without an end: the host cuts them.
        std::memset(text, index % 2 ? 'x' : 'd', 40);
        if (index % 2 == 0)
            std::memcpy(text, "dB      ", 8);
        return 0;
    case VstIdentify: return 0;  // as today's frameworks answer
    default: return 0;
    }
}

}  // namespace

extern "C" ToneBoxLog* ToneBoxTestLog() { return &theLog; }

// The entry under the name of today's interface; the accumulating build keeps
// the older "main".
#ifdef TONE_BOX_ACCUMULATING
extern "C" VstEffect* PluginEntry(VstHostCallbackProc hostCallback) __asm__("main");
#else
extern "C" VstEffect* PluginEntry(VstHostCallbackProc hostCallback) __asm__("VSTPluginMain");
#endif
extern "C" VstEffect* PluginEntry(VstHostCallbackProc hostCallback)
{
    theLog.idDuringEntry = hostCallback(nullptr, VstHostCurrentId, 0, 0, nullptr, 0.0f);
    auto* self = new Instance;
    self->host = hostCallback;
    VstEffect& e = self->effect;
    e.magic = VstEffectMagic;
    e.dispatcher = &Dispatcher;
    e.setParameter = &SetParameter;
    e.getParameter = &GetParameter;
    e.numPrograms = 1;
    e.numParams = theLog.nextParameterCount > 0 ? theLog.nextParameterCount : ToneBoxLog::ParameterCount;
    e.numInputs = 2;
    e.numOutputs = 2;
    e.object = self;
    e.uniqueID = 0x546f6e42;  // "TonB"
#ifdef TONE_BOX_ACCUMULATING
    e.process = &ProcessAccumulating;
#else
    e.flags = VstFlagCanProcessReplacing;
    e.processReplacing = &ProcessReplacing;
    e.process = &ProcessAccumulating;
#endif
    return &e;
}
