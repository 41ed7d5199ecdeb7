// Test plug-ins that the host must refuse, one kind per build:
// BROKEN_NO_ENTRY exports neither "main" nor "Main"; BROKEN_NULL_ENTRY's
// entry returns null; BROKEN_NO_DISPATCHER's record has no dispatcher;
// BROKEN_BAD_MAGIC's record has the wrong magic. Each counts what the host
// does with it.
#include "engine/model/vst_interface.h"

namespace {

int entries = 0;  // entry calls
int closes = 0;   // VstClose calls

[[maybe_unused]] std::intptr_t Dispatcher(VstEffect* e, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float)
{
    if (opcode == VstClose) {
        ++closes;
        delete e;
    }
    return 0;  // also to VstIdentify
}

#if defined(BROKEN_NULL_ENTRY)
[[maybe_unused]] VstEffect* MakeRecord() { return nullptr; }
#elif defined(BROKEN_NO_DISPATCHER)
[[maybe_unused]] VstEffect* MakeRecord()
{
    // Nothing can close it, so it is not made for the host to free.
    static VstEffect record{};
    record.magic = VstEffectMagic;
    return &record;
}
#elif defined(BROKEN_BAD_MAGIC)
[[maybe_unused]] VstEffect* MakeRecord()
{
    auto* e = new VstEffect{};
    e->magic = 0x12345678;
    e->dispatcher = &Dispatcher;
    e->numInputs = 1;
    e->numOutputs = 1;
    return e;
}
#endif

}  // namespace

extern "C" int BrokenPluginEntries() { return entries; }
extern "C" int BrokenPluginCloses() { return closes; }

#ifndef BROKEN_NO_ENTRY
extern "C" VstEffect* PluginEntry(VstHostCallbackProc) __asm__("main");
extern "C" VstEffect* PluginEntry(VstHostCallbackProc)
{
    ++entries;
    return MakeRecord();
}
#endif
