#pragma once
// The voice mixer: renders the first MIXED_VOICE_COUNT voices (voice.h) into a single-precision
// stereo accumulation area and turns that area into 16-bit PCM.
//
// Called by mixBlock (sound_output.h) on the thread that runs it; the voice update runs on the
// same thread between two calls, so no voice changes during one. The ramp length comes with
// the output format it is given. Never allocates, locks, throws or logs.
#include <cstdint>

#include "music/mix_format.h"

// Adds `frames` frames of every sounding voice to `output` (two floats per frame, left first),
// which it does not clear, and advances each voice's position, direction and gain ramp by
// exactly that many frames, or stops the voice at the end of a non-looping sample. A gain
// change ramps over format.rampLength frames; one that glides (Voice::rampOverTick) over the
// framesToNextTick frames from the start of this call to the next sequencer tick, or over
// rampLength when that is not given (0). Nothing for frames <= 0.
void mixVoices(float* output, int32_t frames, const MixFormat& format,
               int32_t framesToNextTick = 0);

// Which inner loops mixVoices runs: the 8-wide AVX-512 kernels or the 4-wide AVX2 kernels
// where the build has them and the processor runs them (the widest, checked on first use),
// else the baseline loops. All give the same bytes. useMixerKernels switches between them
// (tests compare them); it returns false when the kernels asked for are not available, and
// then the baseline loops run. (Scoped names: the build's MIXER_AVX2 and MIXER_AVX512 are
// macros of mixer_kernels.h.)
enum class MixerKernels { Baseline, Avx2, Avx512 };
MixerKernels mixerKernels();
bool useMixerKernels(MixerKernels kernels);

// Rounds each of frames x 2 values to the nearest integer (ties to even), clamps it to
// -32768..32767 and stores it. Nothing for frames <= 0 or a null pointer.
void clipToPcm16(int16_t* destination, const float* source, int32_t frames);
