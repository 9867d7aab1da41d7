#pragma once
// The instrument's envelopes and auto-vibrato on a channel: the volume and panning envelopes
// advance once per tick (stepEnvelope), effect Lxx moves them (setEnvelopePosition), and the
// auto-vibrato adds its offset to the period once per tick. Mixing thread only; no allocation, no
// locks.
#include <cstdint>

#include "music/channel.h"
#include "music/song.h"

enum EnvelopeKind : std::uint8_t { VOLUME_ENVELOPE, PAN_ENVELOPE };

// One tick of a channel's volume or panning envelope. Callers run it only when the
// instrument's envelope type has ENVELOPE_ON and the envelope is not finished.
void stepEnvelope(Channel& channel, const Instrument& instrument, EnvelopeKind which);

// The instrument's steps of every tick, on the first of a row as on the others: each
// envelope that is on and not finished moves on, and after a key-off the fade-out falls by
// the instrument's fadeout, not below 0.
void stepEnvelopesAndFadeOut(Channel& channel, const Instrument& instrument);

// Effect Lxx: moves an envelope to tick `position` (0..255).
void setEnvelopePosition(Channel& channel, const Instrument& instrument, EnvelopeKind which,
                         std::int32_t position);

// Adds the instrument's auto-vibrato to periodDelta; once per channel per tick.
void autoVibrato(Channel& channel, const Instrument& instrument);
