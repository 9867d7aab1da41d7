#pragma once
// The show as one video file with its music, through FFmpeg's libraries: H.264 and AAC in MP4
// (or Matroska), VP9 and Opus in WebM, the container following the file name. Frames come
// straight from the GL read-back (RGBA, rows bottom first) and are turned into YUV 4:2:0 by
// libswscale; the music (16-bit stereo at its own rate) is converted by libswresample. The
// file is an output file (tools/common/output_file.h): complete, or removed. Main thread.
#include <cstdint>
#include <string>

#include "tools/common/output_file.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct AVAudioFifo;
struct SwsContext;
struct SwrContext;

struct VideoFormat {
    std::string container; // FFmpeg's name of the muxer
    std::string videoCodec;
    std::string audioCodec;
    int defaultCrf = 0;
    int largestCrf = 0;
};

// The format a file name asks for. False when the name gives no container we can write;
// *why then says which ones we can.
bool videoFormatFor(const std::string& path, VideoFormat* format, std::string* why);

class VideoEncoder {
  public:
    VideoEncoder() = default;
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Opens the file and the encoders. False on failure, error() saying why.
    bool open(const std::string& path, const VideoFormat& format, int width, int height, int fps,
              int crf, int audioRate);
    // One frame: width x height RGBA pixels, the first row in memory the bottom of the picture.
    bool addFrame(const std::uint8_t* rgba);
    // Stereo 16-bit samples that play with the frames given so far.
    bool addAudio(const std::int16_t* samples, int frames);
    // Drains the encoders, closes the file and puts it in place.
    bool finish();
    // Drops everything; the partial file goes.
    void abandon();

    const std::string& error() const { return failure; }

  private:
    bool fail(const std::string& what, int code = 0);
    bool openVideo(const VideoFormat& format, int crf);
    bool openAudio(const VideoFormat& format);
    bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
    bool encodeAudioFromFifo(bool flushing);
    void release();

    tools::OutputFile file;
    std::string shownName;
    std::string failure;
    int width = 0, height = 0, fps = 0, inputRate = 0;
    AVFormatContext* muxer = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    std::int64_t framesSent = 0;
    std::int64_t samplesSent = 0;
};
