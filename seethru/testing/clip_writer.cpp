/*
 * Generates media files through FFmpeg: frames are made in memory, encoded and written by the
 * muxer as packets come out. WriteClip and WriteAudioOnly each configure an encoder context, then
 * share OpenOutput, which opens the encoder and file and writes the header, and EncodeAndWrite,
 * which they call per frame and once more with null to drain the encoder before the trailer. The
 * FFmpeg objects live in one Output, whose destructor releases them on success and on every early
 * return.
 */
#include "clip_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <memory>
#include <vector>

namespace seethru_testing {

namespace {

// Owns whatever has been allocated so far. The FFmpeg free functions used here accept null, so a
// failure at any stage can simply return.
struct Output {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scale = nullptr;
    bool opened = false;

    ~Output() {
        sws_freeContext(scale);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format != nullptr) {
            // Only a file that avio_open opened is closed, and this comes before the context
            // holding its pb pointer is freed.
            if (opened) {
                avio_closep(&format->pb);
            }
            avformat_free_context(format);
        }
    }
};

// Returns false in every case, so callers can report and leave in one statement. A zero code adds
// no FFmpeg text, for failures that have no error number.
bool Fail(std::string* error, const std::string& what, int code = 0) {
    if (error != nullptr) {
        *error = what;
        if (code != 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(code, text, sizeof text);
            *error += ": ";
            *error += text;
        }
    }
    return false;
}

// Sends `frame` (or the end, when null) and writes every packet that comes out.
int EncodeAndWrite(Output& out, AVStream* stream, AVFrame* frame) {
    int ret = avcodec_send_frame(out.codec, frame);
    if (ret < 0) {
        return ret;
    }
    // One frame may yield no packet or several. EAGAIN means the encoder wants more input and EOF
    // that it is drained; both end the call successfully.
    for (;;) {
        ret = avcodec_receive_packet(out.codec, out.packet);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
            return 0;
        }
        if (ret < 0) {
            return ret;
        }
        // Packets carry encoder time, but the muxer may pick another time base when the header is
        // written. With 1/24 in the encoder and 1/1000 in the stream, timestamp 3 becomes 125.
        av_packet_rescale_ts(out.packet, out.codec->time_base, stream->time_base);
        out.packet->stream_index = stream->index;
        ret = av_interleaved_write_frame(out.format, out.packet);
        if (ret < 0) {
            return ret;
        }
    }
}

bool OpenOutput(Output& out, const std::string& path, const AVCodec* codec,
                const std::map<std::string, std::string>& encoderOptions,
                const std::map<std::string, std::string>& muxerOptions, AVStream** stream,
                std::string* error) {
    int ret = avformat_alloc_output_context2(&out.format, nullptr, nullptr, path.c_str());
    if (ret < 0 || out.format == nullptr) {
        return Fail(error, "no container for " + path, ret);
    }
    // Some containers keep codec headers once for the whole file instead of in the packets. The
    // encoder must know this before it is opened, which is why the container is allocated first.
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER) {
        out.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    for (const auto& [key, value] : encoderOptions) {
        av_dict_set(&options, key.c_str(), value.c_str(), 0);
    }
    ret = avcodec_open2(out.codec, codec, &options);
    // avcodec_open2 leaves the options it did not recognise in the dictionary, so an unknown key
    // is dropped here without an error.
    av_dict_free(&options);
    if (ret < 0) {
        return Fail(error, "cannot open encoder", ret);
    }
    *stream = avformat_new_stream(out.format, nullptr);
    if (*stream == nullptr) {
        return Fail(error, "cannot add stream");
    }
    (*stream)->time_base = out.codec->time_base;
    // Copied after the encoder is opened, because opening can fill in data the container needs,
    // such as global headers.
    avcodec_parameters_from_context((*stream)->codecpar, out.codec);
    ret = avio_open(&out.format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (ret < 0) {
        return Fail(error, "cannot create " + path, ret);
    }
    out.opened = true;
    AVDictionary* muxing = nullptr;
    for (const auto& [key, value] : muxerOptions) {
        av_dict_set(&muxing, key.c_str(), value.c_str(), 0);
    }
    ret = avformat_write_header(out.format, &muxing);
    av_dict_free(&muxing);
    if (ret < 0) {
        return Fail(error, "cannot write header", ret);
    }
    return true;
}

}  // namespace

bool WriteClip(const ClipSpec& params, const FrameFill& fill, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(params.encoder.c_str());
    if (codec == nullptr) {
        return Fail(error, "no encoder " + params.encoder);
    }
    Output out;
    out.codec = avcodec_alloc_context3(codec);
    AVPixelFormat format = AV_PIX_FMT_NONE;
    // A named format wins, otherwise the first one the encoder lists. An unknown name or an
    // encoder without a list leaves AV_PIX_FMT_NONE, which is refused below.
    if (!params.pixelFormat.empty()) {
        format = av_get_pix_fmt(params.pixelFormat.c_str());
    } else if (codec->pix_fmts != nullptr) {
        format = codec->pix_fmts[0];
    }
    if (format == AV_PIX_FMT_NONE) {
        return Fail(error, "no pixel format");
    }
    out.codec->width = params.width;
    out.codec->height = params.height;
    out.codec->pix_fmt = format;
    // The time base is the inverse of the frame rate, so a timestamp is just the frame index: at
    // 24/1, frame 48 is shown at 2 seconds.
    out.codec->time_base = AVRational{params.frameRateDen, params.frameRateNum};
    out.codec->framerate = AVRational{params.frameRateNum, params.frameRateDen};
    out.codec->thread_count = 1;
    // True for every format without the RGB flag, so grey formats count as well.
    const bool yuv = (av_pix_fmt_desc_get(format)->flags & AV_PIX_FMT_FLAG_RGB) == 0;
    if (yuv) {
        out.codec->color_range = params.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        out.codec->colorspace = static_cast<AVColorSpace>(params.colorSpace);
    }
    AVStream* stream = nullptr;
    if (!OpenOutput(out, params.path, codec, params.encoderOptions, params.muxerOptions, &stream,
                    error)) {
        return false;
    }
    out.frame = av_frame_alloc();
    out.packet = av_packet_alloc();
    out.frame->format = format;
    out.frame->width = params.width;
    out.frame->height = params.height;
    if (av_frame_get_buffer(out.frame, 0) < 0) {
        return Fail(error, "no frame buffer");
    }
    // The cast makes the whole product std::size_t; a 16 x 16 clip needs 1024 bytes. Used only
    // when frames must be converted.
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(params.width) * params.height * 4);
    const bool direct = format == AV_PIX_FMT_BGRA;
    if (!direct) {
        out.scale = sws_getContext(
            params.width, params.height, AV_PIX_FMT_BGRA, params.width, params.height, format,
            SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
        if (out.scale == nullptr) {
            return Fail(error, "no conversion to " + std::string(av_get_pix_fmt_name(format)));
        }
        if (yuv) {
            const int* coefficients = sws_getCoefficients(params.colorSpace);
            // The input is full-range RGB, and the output gets the same matrix and range that were
            // signalled on the encoder, so a decoder can reverse the conversion. The last three
            // values leave brightness, contrast and saturation unchanged (1 << 16 is 1.0 in fixed
            // point).
            sws_setColorspaceDetails(out.scale, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                     coefficients, params.fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
        }
    }
    for (int i = 0; i < params.frames; ++i) {
        // The encoder may still hold a reference to the previous picture; this gives the frame its
        // own buffer then, so filling it does not alter that picture.
        if (av_frame_make_writable(out.frame) < 0) {
            return Fail(error, "frame not writable");
        }
        if (direct) {
            // FFmpeg may pad rows for alignment, so the stride passed is the frame's own and can
            // exceed width * 4.
            fill(i, out.frame->data[0], out.frame->linesize[0]);
        } else {
            fill(i, bgra.data(), params.width * 4);
            const std::uint8_t* planes[1] = {bgra.data()};
            const int strides[1] = {params.width * 4};
            sws_scale(out.scale, planes, strides, 0, params.height, out.frame->data,
                      out.frame->linesize);
        }
        out.frame->pts = i;
        const int ret = EncodeAndWrite(out, stream, out.frame);
        if (ret < 0) {
            return Fail(error, "encoding failed", ret);
        }
    }
    // Encoders may hold frames back, so the remaining packets must be drained before the trailer
    // closes the file.
    int ret = EncodeAndWrite(out, stream, nullptr);
    if (ret < 0) {
        return Fail(error, "flushing failed", ret);
    }
    ret = av_write_trailer(out.format);
    if (ret < 0) {
        return Fail(error, "cannot write trailer", ret);
    }
    return true;
}

bool WriteAudioOnly(const std::string& path, double seconds, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (codec == nullptr) {
        return Fail(error, "no PCM encoder");
    }
    Output out;
    out.codec = avcodec_alloc_context3(codec);
    out.codec->sample_fmt = AV_SAMPLE_FMT_S16;
    out.codec->sample_rate = 8000;
    av_channel_layout_default(&out.codec->ch_layout, 1);
    out.codec->time_base = AVRational{1, 8000};
    AVStream* stream = nullptr;
    if (!OpenOutput(out, path, codec, {}, {}, &stream, error)) {
        return false;
    }
    out.frame = av_frame_alloc();
    out.packet = av_packet_alloc();
    // Total samples at 8000 per second: 0.25 seconds gives 2000, written as chunks of 800, 800 and
    // 400. Zero seconds writes no samples.
    const int total = static_cast<int>(seconds * 8000);
    const int chunk = 800;
    for (int start = 0; start < total; start += chunk) {
        out.frame->format = AV_SAMPLE_FMT_S16;
        out.frame->sample_rate = 8000;
        av_channel_layout_default(&out.frame->ch_layout, 1);
        out.frame->nb_samples = std::min(chunk, total - start);
        if (av_frame_get_buffer(out.frame, 0) < 0) {
            return Fail(error, "no frame buffer");
        }
        auto* samples = reinterpret_cast<std::int16_t*>(out.frame->data[0]);
        for (int i = 0; i < out.frame->nb_samples; ++i) {
            // The phase counts from the start of the file, so the tone runs on smoothly across
            // chunks. A step of 0.3 radians is about 382 Hz, and the peak is 1000 out of 32767.
            samples[i] = static_cast<std::int16_t>(1000 * std::sin((start + i) * 0.3));
        }
        // In samples, matching the 1/8000 time base.
        out.frame->pts = start;
        const int ret = EncodeAndWrite(out, stream, out.frame);
        // Releases the buffer and resets the frame's fields, which is why each pass sets format,
        // rate and layout again before asking for a new buffer.
        av_frame_unref(out.frame);
        if (ret < 0) {
            return Fail(error, "encoding failed", ret);
        }
    }
    if (EncodeAndWrite(out, stream, nullptr) < 0 || av_write_trailer(out.format) < 0) {
        return Fail(error, "cannot finish");
    }
    return true;
}

}  // namespace seethru_testing
