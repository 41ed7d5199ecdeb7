// The editors' tests that listen: a patch of the test document rendered as
// the WAVE export renders it (through the document and the sound output in
// output slot 0, as 16-bit samples), a sine source, and levels.
#pragma once

#include "tests/contraptions/editors/editors_test_support.h"

#include "contraptions/generators/test_signal_generator.h"
#include "engine/io/export_render.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Both channels of a rendering, in full-scale units.
struct PLRendered {
    std::vector<float> left;
    std::vector<float> right;
};

// The next `blocks` blocks of the single document's patch.
inline PLRendered RenderBlocks(int blocks)
{
    const std::size_t frames = static_cast<std::size_t>(blocks) * MGBlockSize;
    std::vector<short> buffer(2 * frames);
    RenderExportChunk(*PLDocument::Instance(), buffer.data(), static_cast<std::uint32_t>(frames));
    PLRendered r;
    for (std::size_t i = 0; i < frames; ++i) {
        r.left.push_back(static_cast<float>(buffer[2 * i] / 32767.0));
        r.right.push_back(static_cast<float>(buffer[2 * i + 1] / 32767.0));
    }
    return r;
}

// About `seconds` of the patch, in whole blocks.
inline PLRendered RenderSeconds(double seconds)
{
    return RenderBlocks(static_cast<int>(std::ceil(seconds * MGSampleRate / MGBlockSize)));
}

// The RMS of samples [begin, end) (end clipped to the samples).
inline double Rms(const std::vector<float>& s, std::size_t begin, std::size_t end = SIZE_MAX)
{
    end = std::min(end, s.size());
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
        sum += static_cast<double>(s[i]) * s[i];
    return end > begin ? std::sqrt(sum / static_cast<double>(end - begin)) : 0.0;
}

// The largest difference between two channels over [begin, end).
inline double MaxDifference(const std::vector<float>& a, const std::vector<float>& b, std::size_t begin = 0)
{
    double d = 0.0;
    for (std::size_t i = begin; i < a.size() && i < b.size(); ++i)
        d = std::max(d, static_cast<double>(std::fabs(a[i] - b[i])));
    return d;
}

// An editor test with a sound output: Sine makes a test generator, Out is
// the sound output contraption (output slot 0).
class RenderedEditorTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        out = Make("SoundOut");
        ASSERT_NE(out, nullptr);
    }
    // A test generator playing a sine of hz at amplitude amp.
    PLContraption* Sine(double hz, double amp)
    {
        PLContraption* gen = Make("TestGen");
        auto* p = static_cast<PLTestSignalGenerator*>(gen->GetProcessor());
        p->Waveform.Set(1);
        p->Frequency.Set(hz);
        p->Amplitude.Set(amp);
        return gen;
    }

    PLContraption* out = nullptr;
};
