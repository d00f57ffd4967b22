/*
 * Pulls images one at a time from a callback, converts each from RGB to limited-range yuv420p and
 * feeds them through libx264 into an mp4. The order is fixed: the codec is opened before its
 * parameters are copied to the stream, the header goes out before the first packet, and a null
 * frame flushes the encoder before the trailer. A failed step returns at once with a message, and
 * the unique_ptr closers release what exists by then. One yuv frame and one packet serve the whole
 * clip.
 */
#include "clip_encoder.h"

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace petgen {

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* f) const {
        // The context does not own the file handle, so it is closed here while the pointer to it
        // still exists. It is null when encoding stopped before avio_open.
        if (f->pb != nullptr) {
            avio_closep(&f->pb);
        }
        avformat_free_context(f);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleCloser {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

QString averror(const char* what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString("%1: %2").arg(what, text);
}

// Moves every packet the encoder has ready into the file.
int drain(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, AVPacket* packet) {
    for (;;) {
        // One frame sent may give no packet or several, since the encoder looks ahead. EAGAIN
        // means it wants another frame and EOF that the flush is done, so both are normal ends.
        int rc = avcodec_receive_packet(codec, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return 0;
        }
        if (rc < 0) {
            return rc;
        }
        // Packets count time in codec ticks, but writing the header may have given the stream a
        // finer time base.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // This takes over the packet's data and leaves it blank, ready for the next receive.
        rc = av_interleaved_write_frame(format, packet);
        if (rc < 0) {
            return rc;
        }
    }
}

}  // namespace

QString encodeClip(const QString& path, int frames, const std::function<QImage(int)>& frame,
                   const EncodeSettings& settings) {
    const QByteArray file = path.toUtf8();
    AVFormatContext* rawFormat = nullptr;
    int rc = avformat_alloc_output_context2(&rawFormat, nullptr, "mp4", file.constData());
    if (rc < 0) {
        return averror("output", rc);
    }
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    // No version strings or times in the file: the same frames give the same bytes.
    format->flags |= AVFMT_FLAG_BITEXACT;

    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (encoder == nullptr) {
        return "libavcodec has no libx264 encoder";
    }
    std::unique_ptr<AVCodecContext, CodecCloser> codec(avcodec_alloc_context3(encoder));
    codec->width = settings.edge;
    codec->height = settings.edge;
    // One tick is one frame, so the frame index serves as pts: at 24 fps, frame 48 is shown at 2
    // s.
    codec->time_base = AVRational{1, settings.fps};
    codec->framerate = AVRational{settings.fps, 1};
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->gop_size = settings.fps * 2;
    // These tags must agree with the conversion set up for swscale below, or players would decode
    // the colours with the wrong matrix or range.
    codec->color_range = AVCOL_RANGE_MPEG;
    codec->colorspace = AVCOL_SPC_SMPTE170M;
    codec->color_primaries = AVCOL_PRI_SMPTE170M;
    codec->color_trc = AVCOL_TRC_SMPTE170M;
    codec->flags |= AV_CODEC_FLAG_BITEXACT;
    // One thread: x264's output depends on its thread count.
    codec->thread_count = 1;
    // Such a container keeps the codec headers once in the file header, not in the packets, and
    // the encoder must know this before it is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) {
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    av_opt_set(codec->priv_data, "preset", "slow", 0);
    av_opt_set(codec->priv_data, "tune", "animation", 0);
    av_opt_set_int(codec->priv_data, "crf", settings.crf, 0);
    av_opt_set(codec->priv_data, "x264-params", "threads=1:lookahead-threads=1", 0);
    rc = avcodec_open2(codec.get(), encoder, nullptr);
    if (rc < 0) {
        return averror("encoder", rc);
    }
    AVStream* stream = avformat_new_stream(format.get(), nullptr);
    if (stream == nullptr) {
        return "cannot add a stream";
    }
    stream->time_base = codec->time_base;
    avcodec_parameters_from_context(stream->codecpar, codec.get());
    rc = avio_open(&format->pb, file.constData(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        return averror("open", rc);
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    rc = avformat_write_header(format.get(), &options);
    av_dict_free(&options);
    if (rc < 0) {
        return averror("header", rc);
    }

    std::unique_ptr<AVFrame, FrameCloser> yuv(av_frame_alloc());
    yuv->format = AV_PIX_FMT_YUV420P;
    yuv->width = settings.edge;
    yuv->height = settings.edge;
    yuv->color_range = AVCOL_RANGE_MPEG;
    yuv->colorspace = AVCOL_SPC_SMPTE170M;
    rc = av_frame_get_buffer(yuv.get(), 0);
    if (rc < 0) {
        return averror("frame", rc);
    }
    std::unique_ptr<SwsContext, ScaleCloser> scale(
        sws_getContext(settings.edge, settings.edge, AV_PIX_FMT_BGRA, settings.edge, settings.edge,
                       AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr,
                       nullptr, nullptr));
    if (!scale) {
        return "no colour converter";
    }
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    // Source range 1 is full-range RGB and target range 0 is limited-range YUV. Brightness stays
    // 0, and 1 << 16 is 1.0 in fixed point for contrast and saturation.
    sws_setColorspaceDetails(scale.get(), bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16);
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());

    for (int i = 0; i < frames; ++i) {
        // ARGB32 words lie in memory as B, G, R, A on a little-endian machine, which is the BGRA
        // the scaler expects.
        const QImage image = frame(i).convertToFormat(QImage::Format_ARGB32);
        if (image.width() != settings.edge || image.height() != settings.edge) {
            return QString("frame %1 has the wrong size").arg(i);
        }
        // The encoder may still hold the previous frame's buffer. This swaps in a new one in that
        // case, so pixels it still needs are not overwritten.
        rc = av_frame_make_writable(yuv.get());
        if (rc < 0) {
            return averror("frame", rc);
        }
        const uint8_t* planes[1] = {image.constBits()};
        const int strides[1] = {static_cast<int>(image.bytesPerLine())};
        sws_scale(scale.get(), planes, strides, 0, settings.edge, yuv->data, yuv->linesize);
        yuv->pts = i;
        rc = avcodec_send_frame(codec.get(), yuv.get());
        if (rc < 0 || (rc = drain(codec.get(), format.get(), stream, packet.get())) < 0) {
            return averror("encode", rc);
        }
    }
    // A null frame tells the encoder that no more input comes, so drain can fetch the frames it
    // held back.
    rc = avcodec_send_frame(codec.get(), nullptr);
    if (rc < 0 || (rc = drain(codec.get(), format.get(), stream, packet.get())) < 0) {
        return averror("flush", rc);
    }
    rc = av_write_trailer(format.get());
    if (rc < 0) {
        return averror("trailer", rc);
    }
    return {};
}

}  // namespace petgen
