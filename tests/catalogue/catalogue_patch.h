// A patch around one contraption of any registered type, for the tests that
// run over the whole catalogue: noise on each of its inlets, its outlets
// into SoundOut, every level up and every sample player with a file, so
// that the sequencers and players sound once the clock runs.
#pragma once

#include "contraptions/catalogue.h"
#include "engine/io/io_contraption_pool.h"
#include "engine/model/contraption_maker.h"
#include "engine/model/document_dialogs.h"
#include "engine/model/patch_document.h"
#include "platform/threads/mutex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace catalogue {

// Two outlets of noise in -1..1, different on each (a fixed sequence).
class NoiseSource final : public MGSignalProcessor {
public:
    NoiseSource() : MGSignalProcessor(0, 2) {}
    void Process() override
    {
        for (int o = 0; o < 2; ++o)
            for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
                seed = seed * 1103515245u + 12345u;
                OutletSignal(o)[i] = static_cast<float>((seed >> 16) & 0x7FFF) / 16384.0f - 1.0f;
            }
    }

private:
    std::uint32_t seed = 17;
};

inline bool Finite(const MGSignal& s)
{
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        if (!std::isfinite(s[i]))
            return false;
    return true;
}

// A sample player's file property: "File", "File_0", "File_1" ...
inline bool IsSampleFile(const MGPropertyInfo* info, const MGProperty* p)
{
    const std::string name = info->Name();
    return p->Kind() == MGCStringKind && (name == "File" || name.starts_with("File_"));
}

// Whether a sample player reads a file in its next block.
inline bool LoadsAFile(PLContraption* c)
{
    MGPropertyTable* t = c->GetProcessor()->GetPropertyTable();
    for (int i = 0; i < t->GetPropertyCount(); ++i)
        if (IsSampleFile(t->GetPropertyInfo(i), t->GetProperty(i)) && t->GetProperty(i)->IsChanged())
            return true;
    return false;
}

// Gives every sample-file property of c the file.
inline void SetSampleFiles(PLContraption* c, const std::string& file)
{
    MGPropertyTable* t = c->GetProcessor()->GetPropertyTable();
    for (int i = 0; i < t->GetPropertyCount(); ++i)
        if (IsSampleFile(t->GetPropertyInfo(i), t->GetProperty(i)))
            t->GetProperty(i)->SetValue(file.c_str());
}

// Makes c sound where its defaults are silent: every level ("Volume",
// "Volume_0" ...) at 1, every drum row ("Gates_0" ...) on every step, a
// file for every sample player.
inline void MakeItSound(PLContraption* c, const std::string& file)
{
    MGPropertyTable* t = c->GetProcessor()->GetPropertyTable();
    for (int i = 0; i < t->GetPropertyCount(); ++i) {
        const std::string name = t->GetPropertyInfo(i)->Name();
        MGProperty* p = t->GetProperty(i);
        if (p->Kind() == MGDoubleKind && (name == "Volume" || name.starts_with("Volume_"))) {
            const double one = 1.0;
            p->SetValue(&one);
        } else if (p->Kind() == MGIntKind && name.starts_with("Gates_")) {
            const std::int32_t all = -1;
            p->SetValue(&all);
        }
    }
    SetSampleFiles(c, file);
}

// Two short WAVE files of the contraption tests.
inline const std::string FirstSample = std::string(ULMATRA_TEST_DATA) + "/../contraptions/fixtures/dc8_44100.wav";
inline const std::string SecondSample = std::string(ULMATRA_TEST_DATA) + "/../contraptions/fixtures/ramp16_22050.wav";

// A document with every built-in type registered.
class CatalogueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PLRegisterBuiltinContraptionTypes(); }
    void SetUp() override
    {
        document = PLDocument::CreateInstance(&dialogs);
        ASSERT_NE(document, nullptr);
    }
    void TearDown() override { document.reset(); }

    // A patch around the type: the noise on each of its inlets, its first two
    // outlets (or its one outlet twice) into SoundOut. A type without
    // inlets is the source itself; one without outlets sits beside a
    // SoundOut fed by the noise. Answers the contraption of the type.
    PLContraption* Build(const std::string& type)
    {
        MGDynSigContext* graph = document->GetSignalContext();
        PLContraption* made = document->CreateContraption(type, "");
        if (!made)
            return nullptr;
        PLContraption* out = type == "SoundOut" ? made : document->CreateContraption("SoundOut", "");
        if (!out)
            return nullptr;
        platform::LockGuard guard(graph->lock);
        NoiseSource* noise = graph->Adopt(std::make_unique<NoiseSource>());
        MGSignalProcessor* p = made->GetProcessor();
        for (int i = 0; i < p->InletCount(); ++i)
            graph->Connect(noise, i % 2, p, i);
        MGSignalProcessor* sink = out->GetProcessor();
        if (p == sink)
            return made;
        if (p->OutletCount() == 0) {
            graph->Connect(noise, 0, sink, 0);
            graph->Connect(noise, 1, sink, 1);
        } else {
            graph->Connect(p, 0, sink, 0);
            graph->Connect(p, p->OutletCount() > 1 ? 1 : 0, sink, 1);
        }
        return made;
    }

    // The type's outlets and the signals SoundOut sends to the device.
    static bool OutputsFinite(PLContraption* c)
    {
        MGSignalProcessor* p = c->GetProcessor();
        for (int o = 0; o < p->OutletCount(); ++o)
            if (!Finite(p->OutletSignal(o)))
                return false;
        const MGSignal* left = nullptr;
        const MGSignal* right = nullptr;
        return !PLIOContraptionPool::Instance().GetOutputBuffers(0, left, right) || (Finite(*left) && Finite(*right));
    }

    PLHeadlessDocumentDialogs dialogs;
    std::unique_ptr<PLDocument> document;
};

}  // namespace catalogue
