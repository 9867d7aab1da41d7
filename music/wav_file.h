#pragma once
// The player's output as a file: 16-bit stereo PCM WAV, little-endian as the format has it.
// The 44-byte header that the capture engine and the tools write, and the data chunk that the
// tests find in a WAV file they read. Header-only, so that the Windows tests' host helpers,
// built apart, take it by path.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

inline std::string wavHeader(int32_t rate, uint32_t dataBytes) {
    auto put = [](std::string& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xFF);
    };
    std::string h = "RIFF";
    put(h, 36 + dataBytes, 4);
    h += "WAVEfmt ";
    put(h, 16, 4);
    put(h, 1, 2); // PCM
    put(h, 2, 2); // stereo
    put(h, uint32_t(rate), 4);
    put(h, uint32_t(rate) * 4, 4);
    put(h, 4, 2);  // bytes per frame
    put(h, 16, 2); // bits per value
    h += "data";
    put(h, dataBytes, 4);
    return h;
}

// Where the data chunk of the WAV file in bytes[0, size) lies: its offset and its length, cut
// to what the file holds. False when the bytes are not a RIFF WAVE file with a data chunk.
inline bool findWavData(const unsigned char* bytes, std::size_t size, std::size_t* offset,
                        std::size_t* length) {
    auto u32 = [](const unsigned char* p) {
        return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
    };
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) || std::memcmp(bytes + 8, "WAVE", 4))
        return false;
    std::size_t at = 12;
    while (at + 8 <= size) {
        const std::size_t chunk = u32(bytes + at + 4);
        if (std::memcmp(bytes + at, "data", 4) == 0) {
            *offset = at + 8;
            *length = std::min(chunk, size - at - 8);
            return true;
        }
        at += 8 + chunk + (chunk & 1);
    }
    return false;
}
