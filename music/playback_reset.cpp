// The reset that starts a play: the song's playback state, its channels and the voices.
#include "music/playback_reset.h"

#include <cstdint>
#include <cstring>

#include "music/channel.h"
#include "music/sequencer.h"
#include "music/song_position.h"
#include "music/sound_output.h"
#include "music/voice.h"

void silenceVoices() {
    for (Voice& voice : voices) {
        voice = Voice{};
        voice.direction = DIRECTION_FORWARD;
    }
}

void resetSongPlayback(Song* song) {
    // The loader knows nothing of playback: the sequencer is installed here, unless the
    // song already has a tick function of its own (a test's).
    if (song->tickFunction == nullptr) song->tickFunction = songTick;
    song->nextRow = -1;
    song->nextOrder = -1;
    song->globalVolume = song->defaultGlobalVolume;
    song->speed = song->defaultSpeed;
    song->row = 0;
    song->order = 0;
    song->samplesLeftInTick = 0;
    song->tickFraction = 0;
    song->tick = 0;
    song->patternDelay = 0;
    song->rowRepeat = 0;
    song->extraRowTicks = 0;
    song->breakRow = 0;
    song->loopJump = 0;
    std::memset(song->playedRows, 0, sizeof song->playedRows);
    song->framesPlayed = 0;
    song->restartFrame = -1;
    song->mixFormat = outputFormat(); // before setBpm, which counts in its frames
    setBpm(song, song->defaultBpm);

    // Voices of an earlier play may still point into a song that is gone.
    silenceVoices();
    const int32_t channelCount =
        song->channelCount < 0
            ? 0
            : (song->channelCount > MAX_CHANNELS ? MAX_CHANNELS : song->channelCount);
    for (int32_t i = 0; i < channelCount; ++i) {
        channels[i] = Channel{};
        channels[i].voice = &voices[i];
        channels[i].voiceIndex = i;
    }
}
