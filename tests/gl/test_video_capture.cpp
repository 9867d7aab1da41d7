// invite-capture --video: a short span around a scene cut (12.6 s, the Enneper trio turning
// into its blended form), encoded, then decoded again with the same libraries. The video has
// the frames, size, length and sound that were asked for; its frames look like the PNG frames
// of the same run, and its sound is the --wav render of the same span, in step with the
// picture.
#include "music/wav_file.h"
#include "tools/capture/png_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string CAPTURE = INVITE_BINARY_DIR "/invite-capture";

struct Decoded {
    int width = 0, height = 0;
    long frames = 0;
    double firstSeconds = 1e9;     // the first frame's start
    double videoSeconds = 0;       // the last frame's end
    std::map<long, RgbImage> kept; // the frames asked for, by index
    std::vector<float> audio;      // stereo, interleaved, at audioRate
    int audioRate = 0;
};

// Decodes the whole file, keeping the frames whose index is in `keep`.
bool decode(const std::string& path, const std::set<long>& keep, Decoded* out) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
    avformat_find_stream_info(format, nullptr);
    const int vi = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int ai = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (vi < 0 || ai < 0) return false;
    AVCodecContext* codecs[2] = {};
    const int streams[2] = {vi, ai};
    for (int i = 0; i < 2; ++i) {
        const AVCodecParameters* p = format->streams[streams[i]]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(p->codec_id);
        codecs[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(codecs[i], p);
        avcodec_open2(codecs[i], codec, nullptr);
    }
    out->width = codecs[0]->width;
    out->height = codecs[0]->height;
    out->audioRate = codecs[1]->sample_rate;
    const AVRational videoBase = format->streams[vi]->time_base;
    SwsContext* toRgb = nullptr;
    SwrContext* toFloat = nullptr;
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&](int which) {
        while (avcodec_receive_frame(codecs[which], frame) == 0) {
            if (which == 0) {
                const long index = out->frames++;
                // Each frame lasts 1/60 s: the video ends one frame after the last one starts.
                const double start = frame->best_effort_timestamp * av_q2d(videoBase);
                out->firstSeconds = std::min(out->firstSeconds, start);
                out->videoSeconds = std::max(out->videoSeconds, start + 1.0 / 60);
                if (keep.count(index)) {
                    RgbImage& image = out->kept[index];
                    image.width = frame->width;
                    image.height = frame->height;
                    image.rgb.resize(std::size_t(frame->width) * frame->height * 3);
                    toRgb = sws_getCachedContext(toRgb, frame->width, frame->height,
                                                 AVPixelFormat(frame->format), frame->width,
                                                 frame->height, AV_PIX_FMT_RGB24, SWS_BICUBIC,
                                                 nullptr, nullptr, nullptr);
                    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
                    sws_setColorspaceDetails(toRgb, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
                    uint8_t* planes[1] = {image.rgb.data()};
                    const int strides[1] = {frame->width * 3};
                    sws_scale(toRgb, frame->data, frame->linesize, 0, frame->height, planes,
                              strides);
                }
            } else {
                if (!toFloat) {
                    swr_alloc_set_opts2(&toFloat, &stereo, AV_SAMPLE_FMT_FLT, frame->sample_rate,
                                        &frame->ch_layout, AVSampleFormat(frame->format),
                                        frame->sample_rate, 0, nullptr);
                    swr_init(toFloat);
                }
                std::vector<float> part(std::size_t(frame->nb_samples) * 2 + 64);
                uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(part.data())};
                const int got = swr_convert(toFloat, planes, frame->nb_samples + 32,
                                            const_cast<const uint8_t**>(frame->extended_data),
                                            frame->nb_samples);
                if (got > 0)
                    out->audio.insert(out->audio.end(), part.begin(), part.begin() + got * 2);
            }
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        const int which = packet->stream_index == vi ? 0 : packet->stream_index == ai ? 1 : -1;
        if (which >= 0 && avcodec_send_packet(codecs[which], packet) == 0) drain(which);
        av_packet_unref(packet);
    }
    for (int which = 0; which < 2; ++which) {
        avcodec_send_packet(codecs[which], nullptr);
        drain(which);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(toRgb);
    swr_free(&toFloat);
    for (AVCodecContext*& c : codecs)
        avcodec_free_context(&c);
    avformat_close_input(&format);
    return true;
}

// The WAV file's 16-bit stereo samples, as floats; none when it holds no data chunk.
std::vector<float> readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    std::vector<float> samples;
    std::size_t offset = 0, size = 0;
    if (!findWavData(bytes.data(), bytes.size(), &offset, &size)) return samples;
    for (std::size_t i = offset; i + 1 < offset + size; i += 2)
        samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8) / 32768.0f);
    return samples;
}

// Root mean square of both channels over `frames` stereo frames from `first`.
double level(const std::vector<float>& s, std::size_t first, std::size_t frames) {
    double sum = 0;
    for (std::size_t i = 2 * first; i < 2 * (first + frames) && i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / (2.0 * frames));
}

double psnr(const RgbImage& a, const RgbImage& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        const double d = double(a.rgb[i]) - b.rgb[i];
        sum += d * d;
    }
    const double mse = sum / a.rgb.size();
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

struct Case {
    const char* name;
    const char* size;
    int width, height;
    const char* extension;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class VideoCapture : public ::testing::TestWithParam<Case> {};

TEST_P(VideoCapture, AShortSpanAroundASceneCut) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const Case& c = GetParam();
    char folder[] = "/tmp/invite-video-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    const std::string video = dir + "/show." + c.extension;
    // 11.6 s to 13.6 s at 60 frames a second: frames 696 to 815. The PNG frames come from
    // the same run: the first frame, the one at the cut, the last.
    const std::string command = "'" + CAPTURE + "' --video '" + video +
                                "' --from 11.6 --to 13.6 --size " + c.size + " --out '" + dir +
                                "' --at 11.6,12.6,13.5833 --wav '" + dir +
                                "/music.wav' >/dev/null 2>'" + dir + "/err'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const long first = 696;
    const std::map<long, std::string> pngs = {{696 - first, "/frame_011600.png"},
                                              {756 - first, "/frame_012600.png"},
                                              {815 - first, "/frame_013583.png"}};
    std::set<long> keep;
    for (const auto& [index, name] : pngs)
        keep.insert(index);
    Decoded d;
    ASSERT_TRUE(decode(video, keep, &d)) << video;
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.frames, 120);
    // WebM moves everything on by the Opus encoder's lead-in (6.5 ms, rounded to the
    // container's milliseconds), picture and sound alike; MP4 starts at 0. The span is 120
    // frames of 1/60 s.
    EXPECT_NEAR(d.firstSeconds, 0.0, std::string(c.extension) == "webm" ? 0.0075 : 1e-6);
    EXPECT_NEAR(d.videoSeconds - d.firstSeconds, 2.0, 1e-3); // Matroska counts milliseconds

    // The picture: close to the PNG frame of the same time. The bound is what H.264 at CRF 18
    // (VP9 at CRF 31) gives on these frames, with some room.
    for (const auto& [index, name] : pngs) {
        RgbImage png;
        ASSERT_TRUE(readPng(dir + name, &png)) << name;
        ASSERT_EQ(png.width, c.width);
        ASSERT_TRUE(d.kept.count(index)) << "frame " << index << " was not decoded";
        const double quality = psnr(png, d.kept[index]);
        std::printf("%s frame %ld: %.1f dB\n", c.name, index, quality);
        EXPECT_GT(quality, 32.0) << name;
        EXPECT_NEAR(png.meanBrightness(0, 0, c.width, c.height),
                    d.kept[index].meanBrightness(0, 0, c.width, c.height), 1.5)
            << name;
    }

    // The sound: as long as the picture, and the --wav render of the same span, in levels of
    // 20 ms windows (the codecs change the samples, not the loudness); its onsets fall on the
    // render's, so picture and sound stay together.
    const std::vector<float> wav = readWav(dir + "/music.wav");
    const std::size_t from = std::size_t(first) * 44100 / 60, frames = 2 * 44100;
    ASSERT_GE(wav.size() / 2, from + frames);
    const std::size_t rate = std::size_t(d.audioRate);
    const std::size_t got = d.audio.size() / 2;
    EXPECT_NEAR(double(got) / rate, 2.0, 0.025) << got << " samples at " << rate;
    const int windows = 95;
    double worst = 0, sumWav = 0;
    std::vector<double> a(windows), b(windows);
    for (int w = 0; w < windows; ++w) {
        a[w] = level(wav, from + std::size_t(w) * 882, 882);
        b[w] = level(d.audio, std::size_t(w) * rate / 50, rate / 50);
        worst = std::max(worst, std::fabs(a[w] - b[w]));
        sumWav += a[w];
    }
    const double mean = sumWav / windows;
    std::printf("%s: %zu audio samples at %zu Hz, mean level %.3f, worst window off by %.3f\n",
                c.name, got, rate, mean, worst);
    EXPECT_GT(mean, 0.01) << "the span is not silent";
    EXPECT_LT(worst, 0.1 * mean + 0.005);
    // Shifted by a window, the levels fit worse than in place.
    auto misfit = [&](int shift) {
        double sum = 0;
        for (int w = 2; w < windows - 2; ++w)
            sum += std::fabs(a[w] - b[w + shift]);
        return sum;
    };
    EXPECT_LT(misfit(0), misfit(1));
    EXPECT_LT(misfit(0), misfit(-1));
    std::system(("rm -rf '" + dir + "'").c_str());
}

// A larger capture draws the same picture over its whole area: halved, a 1280 x 960 frame
// looks like the 640 x 480 one in every part of the screen.
TEST(LargerCapture, DrawsTheWholePictureAtItsSize) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    char folder[] = "/tmp/invite-size-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    for (const char* size : {"640x480", "1280x960"}) {
        const std::string command = "'" + CAPTURE + "' --out '" + dir + "/" + size +
                                    "' --at 3,8 --size " + size + " 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    for (const char* name : {"/frame_003000.png", "/frame_008000.png"}) {
        RgbImage small, large;
        ASSERT_TRUE(readPng(dir + "/640x480" + name, &small));
        ASSERT_TRUE(readPng(dir + "/1280x960" + name, &large));
        ASSERT_EQ(large.width, 1280);
        ASSERT_EQ(large.height, 960);
        // A 4 x 4 grid of cells: each as bright as its counterpart.
        for (int gy = 0; gy < 4; ++gy)
            for (int gx = 0; gx < 4; ++gx) {
                const double a =
                    small.meanBrightness(gx * 160, gy * 120, gx * 160 + 160, gy * 120 + 120);
                const double b =
                    large.meanBrightness(gx * 320, gy * 240, gx * 320 + 320, gy * 240 + 240);
                EXPECT_NEAR(a, b, 0.15 * a + 1.0) << name << " cell " << gx << "," << gy;
            }
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(Sizes, VideoCapture,
                         ::testing::Values(Case{"Mp4At640x480", "640x480", 640, 480, "mp4"},
                                           Case{"Mp4At1440x1080", "1440x1080", 1440, 1080, "mp4"},
                                           Case{"WebmAt640x480", "640x480", 640, 480, "webm"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
