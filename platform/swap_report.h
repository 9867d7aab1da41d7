#pragma once
// The frames' report for measuring how the picture keeps step with the music: where the
// environment variable INVITE_SWAP_REPORT names a file (or a pipe), the show writes there, for
// every frame it swaps, the frame's timeline time and the moment the swap returned. Normal runs
// set no such variable and write nothing.
//
// The report is text: a first line "clock NAME", the clock of the moments (monotonic: the
// system's CLOCK_MONOTONIC; monotonic_raw: CLOCK_MONOTONIC_RAW, which is what a Windows
// program's performance counter reads under Wine), then one line per frame,
// "TIMELINE_MS CLOCK_NS". Main thread only.
namespace platform {

// Reports one frame, just after its swap; `timelineSeconds` is the time it was drawn for.
void reportSwap(float timelineSeconds);

} // namespace platform
