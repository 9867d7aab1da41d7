/*
 * Encodes pictures and sound into one container file through FFmpeg. open builds the muxer, both
 * encoders and their converters; addFrame converts a picture and sends it straight to encode,
 * while addAudio resamples into a FIFO from which encodeAudioFromFifo cuts frames of the encoder's
 * size. Both paths meet in encode, which hands packets to the muxer. The first failure is kept and
 * makes later addFrame, addAudio and finish calls return false. finish must come last to drain
 * everything and commit the file; otherwise the destructor discards it.
 */
#include "tools/capture/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <vector>

namespace {

std::string libraryReason(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

bool videoFormatFor(const std::string& path, VideoFormat* format, std::string* why) {
    // The guess rests on the name alone; no file is opened.
    const AVOutputFormat* guessed = av_guess_format(nullptr, path.c_str(), nullptr);
    const std::string name = guessed ? guessed->name : "";
    // The two numbers are the default and the largest CRF. The scale belongs to the encoder, 0 to
    // 51 for libx264 and 0 to 63 for VP9, and a lower value means better quality.
    if (name == "mp4" || name == "mov" || name == "matroska") {
        *format = {name, "libx264", "aac", 18, 51};
        return true;
    }
    if (name == "webm") {
        *format = {name, "libvpx-vp9", "libopus", 31, 63};
        return true;
    }
    *why = "--video " + path + ": the name gives no container to write; end it in .mp4, .mkv " +
           "or .webm";
    return false;
}

VideoEncoder::~VideoEncoder() {
    // After a successful finish this finds nothing left to free or remove.
    abandon();
}

// Only the first failure is kept, since later ones tend to follow from it. A code of 0 means
// FFmpeg gave no reason; an empty `what` leaves just the file name and FFmpeg's text.
bool VideoEncoder::fail(const std::string& what, int code) {
    if (failure.empty())
        failure = "cannot write " + shownName + ": " + what +
                  (code != 0 ? (what.empty() ? "" : ": ") + libraryReason(code) : "");
    return false;
}

// Use one object for one file: the frame and sample counters are not reset here. A false return
// leaves what was already built to abandon or the destructor.
bool VideoEncoder::open(const std::string& path, const VideoFormat& format, int w, int h,
                        int framesPerSecond, int crf, int audioRate) {
    shownName = path;
    width = w;
    height = h;
    fps = framesPerSecond;
    inputRate = audioRate;
    av_log_set_level(AV_LOG_ERROR);
    // The temporary is ours (removed on failure and on a stop signal); the muxer writes it
    // through FFmpeg's own file layer, which can also read it back to put the index in front.
    if (!file.open(path)) {
        failure = file.error();
        return false;
    }
    const std::string writeName = file.writePath();
    int code = avformat_alloc_output_context2(&muxer, nullptr, format.container.c_str(),
                                              writeName.c_str());
    if (code < 0 || !muxer) return fail("", code < 0 ? code : AVERROR(ENOMEM));
    // The muxer must exist by now, because both calls read its flags and add a stream to it, and
    // both streams must exist before the header is written.
    if (!openVideo(format, crf) || !openAudio(format)) return false;
    code = avio_open(&muxer->pb, writeName.c_str(), AVIO_FLAG_WRITE);
    if (code < 0) return fail("", code);
    AVDictionary* options = nullptr;
    if (format.container == "mp4" || format.container == "mov")
        av_dict_set(&options, "movflags", "+faststart", 0);
    // The muxer may replace the streams' time bases here, which is why encode rescales every
    // packet.
    code = avformat_write_header(muxer, &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed before the result
    // is checked.
    av_dict_free(&options);
    if (code < 0) return fail("", code);
    packet = av_packet_alloc();
    if (!packet) return fail("", AVERROR(ENOMEM));
    return true;
}

bool VideoEncoder::openVideo(const VideoFormat& format, int crf) {
    const AVCodec* codec = avcodec_find_encoder_by_name(format.videoCodec.c_str());
    if (!codec) return fail("this FFmpeg has no " + format.videoCodec + " encoder");
    video = avcodec_alloc_context3(codec);
    if (!video) return fail("", AVERROR(ENOMEM));
    video->width = width;
    video->height = height;
    // One tick is one frame, so a frame's number is its timestamp: at 60 frames a second, frame 90
    // plays at 1.5 s.
    video->time_base = AVRational{1, fps};
    video->framerate = AVRational{fps, 1};
    // With 4:2:0 colour libx264 accepts only even widths and heights; others make avcodec_open2
    // fail.
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->gop_size = 2 * fps; // a key frame every two seconds, for seeking
    // These tags tell players how to turn YUV back into RGB. They must agree with the scaler's
    // settings below, or the colours shift.
    video->color_range = AVCOL_RANGE_MPEG;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    video->thread_count = 0;
    // Containers such as MP4 keep the codec headers once, in the file's header, instead of in the
    // stream. The flag only works when set before the encoder is opened.
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const std::string quality = std::to_string(crf);
    av_opt_set(video->priv_data, "crf", quality.c_str(), 0);
    if (format.videoCodec == "libvpx-vp9") {
        // Constant quality: the rate only bounds nothing.
        video->bit_rate = 0;
        av_opt_set(video->priv_data, "deadline", "good", 0);
        av_opt_set(video->priv_data, "cpu-used", "4", 0);
        av_opt_set(video->priv_data, "row-mt", "1", 0);
    }
    int code = avcodec_open2(video, codec, nullptr);
    if (code < 0) return fail("the " + format.videoCodec + " encoder did not start", code);
    videoStream = avformat_new_stream(muxer, nullptr);
    if (!videoStream) return fail("", AVERROR(ENOMEM));
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;
    // This comes after avcodec_open2 because opening the encoder produces the headers that are
    // copied here.
    code = avcodec_parameters_from_context(videoStream->codecpar, video);
    if (code < 0) return fail("", code);

    picture = av_frame_alloc();
    if (!picture) return fail("", AVERROR(ENOMEM));
    picture->format = video->pix_fmt;
    picture->width = width;
    picture->height = height;
    code = av_frame_get_buffer(picture, 0);
    if (code < 0) return fail("", code);
    // The size stays the same; only the pixel format changes.
    scaler = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P,
                            SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler) return fail("", AVERROR(ENOMEM));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // The source is full-range RGB (1) and the result limited-range YUV (0), matching
    // AVCOL_RANGE_MPEG above. Brightness stays at 0, and 1 << 16 is 1.0 in fixed point for
    // contrast and saturation.
    sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    return true;
}

bool VideoEncoder::openAudio(const VideoFormat& format) {
    const AVCodec* codec = avcodec_find_encoder_by_name(format.audioCodec.c_str());
    if (!codec) return fail("this FFmpeg has no " + format.audioCodec + " encoder");
    audio = avcodec_alloc_context3(codec);
    if (!audio) return fail("", AVERROR(ENOMEM));
    // Opus only runs at 48 kHz; AAC keeps the music's own rate.
    audio->sample_rate = format.audioCodec == "libopus" ? 48000 : inputRate;
    // The encoder's first listed format may be planar or interleaved; the resampler, FIFO and
    // frames all follow this choice.
    audio->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&audio->ch_layout, 2);
    audio->bit_rate = format.audioCodec == "libopus" ? 160000 : 192000;
    audio->time_base = AVRational{1, audio->sample_rate};
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(audio, codec, nullptr);
    if (code < 0) return fail("the " + format.audioCodec + " encoder did not start", code);
    audioStream = avformat_new_stream(muxer, nullptr);
    if (!audioStream) return fail("", AVERROR(ENOMEM));
    audioStream->time_base = audio->time_base;
    code = avcodec_parameters_from_context(audioStream->codecpar, audio);
    if (code < 0) return fail("", code);

    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    // Output settings come first, then input: 16-bit stereo at inputRate becomes the encoder's
    // format and rate, for example 44100 Hz to 48000 Hz for Opus.
    code = swr_alloc_set_opts2(&resampler, &audio->ch_layout, audio->sample_fmt, audio->sample_rate,
                               &stereo, AV_SAMPLE_FMT_S16, inputRate, 0, nullptr);
    if (code < 0 || (code = swr_init(resampler)) < 0) return fail("", code);
    // The size is only a start, as the FIFO grows when more is written.
    fifo = av_audio_fifo_alloc(audio->sample_fmt, 2, 1 << 16);
    sound = av_frame_alloc();
    if (!fifo || !sound) return fail("", AVERROR(ENOMEM));
    return true;
}

// Sends one frame and writes whatever packets are ready, which may be none or several as encoders
// hold frames back. A null frame starts the draining, after which the encoder takes no more input.
bool VideoEncoder::encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    int code = avcodec_send_frame(codec, frame);
    if (code < 0) return fail("", code);
    for (;;) {
        code = avcodec_receive_packet(codec, packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
        if (code < 0) return fail("", code);
        // With a stream time base of 1/15360, frame 3 at 60 frames a second becomes 768.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the same one
        // serves the next round. It may hold packets back to interleave sound and picture by time.
        code = av_interleaved_write_frame(muxer, packet);
        if (code < 0) return fail("", code);
        // Output is buffered, so a full disk can show up here before any muxer call reports it.
        if (muxer->pb && muxer->pb->error < 0) return fail("", muxer->pb->error);
    }
}

bool VideoEncoder::addFrame(const std::uint8_t* rgba) {
    if (!failure.empty()) return false;
    // The encoder may still refer to the previous picture's buffer; this gives the frame a new one
    // in that case instead of overwriting it.
    int code = av_frame_make_writable(picture);
    if (code < 0) return fail("", code);
    // The read-back's rows run bottom up: start at the last one and step backwards.
    const int stride = width * 4;
    // For a 2 x 3 picture the stride is 8, so the rows are read from bytes 16, 8 and 0.
    const std::uint8_t* top = rgba + std::size_t(height - 1) * stride;
    const int strides[1] = {-stride};
    sws_scale(scaler, &top, strides, 0, height, picture->data, picture->linesize);
    picture->pts = framesSent++;
    return encode(video, videoStream, picture);
}

bool VideoEncoder::encodeAudioFromFifo(bool flushing) {
    // A frame size of 0 means the encoder takes any length, and 1024 is used. With 2500 samples
    // waiting and frames of 1024, two are sent and 452 stay until more arrive or the flush.
    const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
    while (av_audio_fifo_size(fifo) >= frameSize || (flushing && av_audio_fifo_size(fifo) > 0)) {
        int take = std::min(frameSize, av_audio_fifo_size(fifo));
        // This drops the last buffer and resets the fields, so they are all set again below.
        av_frame_unref(sound);
        // An encoder that takes whole frames only gets the last one filled up with silence.
        const bool padded = take < frameSize &&
                            !(audio->codec->capabilities &
                              (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
        sound->nb_samples = padded ? frameSize : take;
        sound->format = audio->sample_fmt;
        sound->sample_rate = audio->sample_rate;
        int code = av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
        if (code < 0 || (code = av_frame_get_buffer(sound, 0)) < 0) return fail("", code);
        // The whole frame is silenced first, then the read covers its start: 452 samples of sound
        // are followed by 572 of silence.
        if (padded) av_samples_set_silence(sound->data, 0, frameSize, 2, audio->sample_fmt);
        if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), take) < take)
            return fail("", AVERROR(EIO));
        // Timestamps count samples at the encoder's rate, not at the input rate.
        sound->pts = samplesSent;
        samplesSent += sound->nb_samples;
        if (!encode(audio, audioStream, sound)) return false;
    }
    return true;
}

// `frames` counts samples per channel. Null samples with 0 frames make the resampler give up what
// it holds, as finish does.
bool VideoEncoder::addAudio(const std::int16_t* samples, int frames) {
    if (!failure.empty()) return false;
    // An upper bound that includes samples held from earlier calls; swr_convert tells the real
    // number.
    const int room = swr_get_out_samples(resampler, frames);
    if (room <= 0) return encodeAudioFromFifo(false); // nothing held back, nothing given
    std::vector<std::uint8_t*> planes(2, nullptr);
    if (av_samples_alloc(planes.data(), nullptr, 2, room, audio->sample_fmt, 0) < 0)
        return fail("", AVERROR(ENOMEM));
    const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(samples)};
    const int got = swr_convert(resampler, planes.data(), room, samples ? in : nullptr, frames);
    bool ok = got >= 0;
    if (ok && got > 0)
        ok = av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes.data()), got) == got;
    // The planes share one allocation, so freeing the first frees both.
    av_freep(&planes[0]);
    if (!ok) return fail("", AVERROR(ENOMEM));
    return encodeAudioFromFifo(false);
}

bool VideoEncoder::finish() {
    if (!failure.empty()) return false;
    // What the resampler still holds, then what the encoders still hold.
    if (!addAudio(nullptr, 0) || !encodeAudioFromFifo(true) ||
        !encode(audio, audioStream, nullptr) || !encode(video, videoStream, nullptr))
        return false;
    int code = av_write_trailer(muxer);
    if (code < 0) return fail("", code);
    // Closing writes out the last buffered bytes, so it has to succeed before commit renames the
    // file.
    code = avio_closep(&muxer->pb);
    if (code < 0) return fail("", code);
    if (!file.commit()) {
        failure = file.error();
        return false;
    }
    release();
    return true;
}

// The failure text survives for error(). No frames or sound may be added afterwards.
void VideoEncoder::abandon() {
    release();
    file.discard();
}

void VideoEncoder::release() {
    // Freeing the muxer does not close its file, so that comes first. The streams go with the
    // muxer. Each pointer freed here ends up null, which makes a second call harmless.
    if (muxer && muxer->pb) avio_closep(&muxer->pb);
    avformat_free_context(muxer);
    muxer = nullptr;
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    av_frame_free(&picture);
    av_frame_free(&sound);
    av_packet_free(&packet);
    sws_freeContext(scaler);
    scaler = nullptr;
    swr_free(&resampler);
    if (fifo) av_audio_fifo_free(fifo);
    fifo = nullptr;
}
