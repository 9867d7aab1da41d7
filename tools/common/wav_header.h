#pragma once
// The 44-byte header of a 16-bit stereo PCM WAV file, little-endian as the format has it.
#include <cstdint>
#include <string>

namespace tools {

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

} // namespace tools
