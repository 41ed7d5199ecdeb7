// The binary interface between the host and a VST 2 plug-in library, as the
// host uses it, declared for 64-bit Linux: the entry function, the effect
// record it returns, the plug-in's functions, the host callback and the
// operation codes both sides use. Integer arguments and results that the
// interface sizes by the pointer are std::intptr_t.
#pragma once

#include <cstddef>
#include <cstdint>

struct VstEffect;

// The host's function that the plug-in calls (automation, host queries).
using VstHostCallbackProc = std::intptr_t (*)(VstEffect* effect, std::int32_t opcode, std::int32_t index,
                                              std::intptr_t value, void* ptr, float option);
// The plug-in's entry function: returns its effect record, or null.
using VstEntryProc = VstEffect* (*)(VstHostCallbackProc host);
// The plug-in's functions that the effect record holds.
using VstDispatcherProc = std::intptr_t (*)(VstEffect* effect, std::int32_t opcode, std::int32_t index,
                                            std::intptr_t value, void* ptr, float option);
using VstProcessProc = void (*)(VstEffect* effect, float** inputs, float** outputs, std::int32_t frames);
using VstProcessDoubleProc = void (*)(VstEffect* effect, double** inputs, double** outputs, std::int32_t frames);
using VstSetParameterProc = void (*)(VstEffect* effect, std::int32_t index, float value);
using VstGetParameterProc = float (*)(VstEffect* effect, std::int32_t index);

// The plug-in's effect record, laid out as the interface defines it. The
// host reads the members marked "read"; the rest are the plug-in's.
struct VstEffect {
    std::int32_t magic;                // read: VstEffectMagic
    VstDispatcherProc dispatcher;      // read
    VstProcessProc process;            // read: the accumulating process
    VstSetParameterProc setParameter;  // read
    VstGetParameterProc getParameter;  // read
    std::int32_t numPrograms;
    std::int32_t numParams;       // read
    std::int32_t numInputs;       // read
    std::int32_t numOutputs;      // read
    std::int32_t flags;           // read: VstEffectFlags
    std::intptr_t hostReserved1;  // reserved for the host
    std::intptr_t hostReserved2;  // reserved for the host
    std::int32_t initialDelay;
    std::int32_t realQualities;
    std::int32_t offQualities;
    float ioRatio;
    void* object;           // the plug-in's own
    void* user;             // the plug-in's own
    std::int32_t uniqueID;  // read
    std::int32_t version;
    VstProcessProc processReplacing;  // read
    VstProcessDoubleProc processDoubleReplacing;
    char future[56];
};

// The published layout on a 64-bit system.
static_assert(offsetof(VstEffect, dispatcher) == 8);
static_assert(offsetof(VstEffect, numParams) == 44);
static_assert(offsetof(VstEffect, flags) == 56);
static_assert(offsetof(VstEffect, hostReserved1) == 64);
static_assert(offsetof(VstEffect, object) == 96);
static_assert(offsetof(VstEffect, uniqueID) == 112);
static_assert(offsetof(VstEffect, processReplacing) == 120);
static_assert(sizeof(VstEffect) == 192);

// The editor rectangle a plug-in hands out (opcode VstEditGetRect).
struct VstEditorRect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

// "VstP" as a little-endian 32-bit number.
inline constexpr std::int32_t VstEffectMagic = 0x56737450;
// What a plug-in answers to VstIdentify: "NvEf".
inline constexpr std::intptr_t VstIdentifyAnswer = 0x4E764566;

// Bits of VstEffect::flags.
enum VstEffectFlags : std::int32_t {
    VstFlagHasEditor = 0x1,             // the plug-in has an editor window of its own
    VstFlagCanProcessReplacing = 0x10,  // processReplacing may be called
};

// Dispatcher operations (host -> plug-in).
enum VstDispatcherOpcode : std::int32_t {
    VstOpen = 0,
    VstClose = 1,
    VstSetProgram = 2,
    VstGetParameterLabel = 6,    // ptr: a text buffer
    VstGetParameterDisplay = 7,  // ptr: a text buffer
    VstGetParameterName = 8,     // ptr: a text buffer
    VstSetSampleRate = 10,       // option: the rate
    VstSetBlockSize = 11,        // value: the frames
    VstMainsChanged = 12,        // value: 0 suspend, 1 resume
    VstEditGetRect = 13,         // ptr: a VstEditorRect** the plug-in fills
    VstEditOpen = 14,            // ptr: the parent window (an X11 window id)
    VstEditClose = 15,
    VstEditIdle = 19,
    VstIdentify = 22,
};

// Host callback operations (plug-in -> host).
enum VstHostOpcode : std::int32_t {
    VstHostAutomate = 0,   // index: parameter; option: its new value
    VstHostVersion = 1,    // answered with 2
    VstHostCurrentId = 2,  // answered with the plug-in being opened
    VstHostIdle = 3,
    VstHostPinConnected = 4,  // answered with 1
};
