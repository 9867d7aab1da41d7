#pragma once
// The show's tune, in A minor at 150 beats a minute (speed 5, 125 BPM: ten rows a second, a
// 64-row pattern every 6.4 s). Its sections change on pattern boundaries, close to the scene
// changes of the timeline:
//
//   patterns  seconds      music                                   on screen
//   0-1       0-12.8       intro: pad swell, slow arpeggio, wind   dim surfaces
//   2-3       12.8-25.6    build: bass pulse, hats, riser, fill    blended surfaces
//   4-7       25.6-51.2    groove with an accent on every word     the invitation words
//   8-11      51.2-76.8    full groove, lead melody and its echo   knot trio
//   12-15     76.8-102.4   contrast: half time, tremolo pad, flute textured knot
//   16-19     102.4-128    climax: lead an octave up, everything   knot quartet
//   20-22     128-147.2    outro: drums thin out and stop at 140 s,
//                          the last chord has died away by 144 s   Enneper finale
//
// Nothing moves the ten-rows-a-second grid: the song never changes speed or tempo, and the one
// held beat (a pattern delay before the climax) is paid back by a pattern break three rows
// early, so every pattern still starts on its planned time.
#include "xm_writer.h"

xm::Module composeShow();
