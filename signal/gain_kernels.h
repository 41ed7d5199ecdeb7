// Block loops that apply a gain held in double to float samples, each
// result rounded to float: the arithmetic of the linear gain ramps and the
// mixers. Built with MG_VECTOR_CLONES.
#pragma once

#include <cstdint>

// Over the whole block (MGBlockSize samples); in may be out. Real-time safe.
// out[i] = in[i] * gain
void MGApplyGain(const float* in, float* out, double gain);
// out[i] = out[i] + in[i] * gain
void MGAccumulateGain(const float* in, float* out, double gain);
// out[i] = in[i] * gains[i]
void MGApplyGains(const float* in, float* out, const double* gains);
// out[i] = out[i] + in[i] * gains[i]
void MGAccumulateGains(const float* in, float* out, const double* gains);
// out[i] = out[i] * wet + in[i] * dry (float)
void MGMixWetDry(const float* in, float* out, float wet, float dry);
