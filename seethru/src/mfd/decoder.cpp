#include "mfd/decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>

#include <cstring>
#include <limits>
#include <utility>

namespace seethru::mfd {

std::uint64_t TicksOf(std::int64_t value, int num, int den, bool known) {
    if (!known || value < 0 || num <= 0 || den <= 0) {
        return 0;
    }
    // AV_ROUND_NEAR_INF rounds halves away from zero; AV_ROUND_PASS_MINMAX keeps
    // INT64_MIN/MAX (no/unknown time) out of the arithmetic.
    const std::int64_t ticks =
        av_rescale_q_rnd(value, AVRational{num, den},
                         AVRational{1, static_cast<int>(kTicksPerSecond)}, AV_ROUND_NEAR_INF);
    return ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks);
}

std::uint64_t DefaultFrameDuration(int num, int den) {
    if (num <= 0 || den <= 0) {
        return 0;
    }
    const float rate = static_cast<float>(num) / static_cast<float>(den);
    if (!(rate > 0.0f)) {
        return 0;
    }
    const float duration = static_cast<float>(kTicksPerSecond) / rate + 0.5f;
    if (!(duration < 18446744073709551616.0f)) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(duration);
}

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ScaleFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Full range when the frame says so, or when its pixel format is one of the deprecated
// "J" formats, which imply it.
bool IsFullRange(const AVFrame& frame) {
    if (frame.color_range == AVCOL_RANGE_JPEG) {
        return true;
    }
    switch (frame.format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P:
            return true;
        default:
            return false;
    }
}

// The YUV-to-RGB coefficients of swscale for the frame's colour space (swscale's
// SWS_CS_* constants are the AVColorSpace values); unspecified and unknown spaces get
// swscale's default, BT.601.
const int* CoefficientsFor(AVColorSpace space) {
    switch (space) {
        case AVCOL_SPC_BT709:
        case AVCOL_SPC_FCC:
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
        case AVCOL_SPC_SMPTE240M:
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return sws_getCoefficients(static_cast<int>(space));
        default:
            return sws_getCoefficients(SWS_CS_DEFAULT);
    }
}

}  // namespace

struct Decoder::Media {
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVCodecContext, CodecFreer> codec;
    std::unique_ptr<AVPacket, PacketFreer> packet;
    std::unique_ptr<AVFrame, FrameFreer> frame;
    std::unique_ptr<SwsContext, ScaleFreer> scale;
    AVStream* stream = nullptr;  // owned by `format`
    int streamIndex = -1;
    AVRational timeBase{0, 1};
    std::int64_t packetsRead = 0;  // packets of the stream read so far
    bool draining = false;         // the end of input was sent to the decoder
    // The conversion set up in `scale` (swscale keeps its own copy of these).
    int scaleFormat = AV_PIX_FMT_NONE;
    AVColorSpace scaleSpace = AVCOL_SPC_UNSPECIFIED;
    bool scaleFullRange = false;
};

Decoder::Decoder(std::unique_ptr<Media> media) : _media(std::move(media)) {}
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;
Decoder::~Decoder() = default;

std::optional<Decoder> Decoder::Open(const std::string& path) {
    // 1. An existing regular file.
    if (!IsRegularFile(path)) {
        return std::nullopt;
    }
    auto media = std::make_unique<Media>();

    // 2. The first video stream (a cover picture attached to an audio file is no video).
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return std::nullopt;
    }
    media->format.reset(format);
    if (avformat_find_stream_info(format, nullptr) < 0) {
        return std::nullopt;
    }
    AVStream* stream = nullptr;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* candidate = format->streams[i];
        if (candidate->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (candidate->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            stream = candidate;
            break;
        }
    }
    if (stream == nullptr) {
        return std::nullopt;
    }
    media->stream = stream;
    media->streamIndex = stream->index;
    media->timeBase = stream->time_base;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != stream->index) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }

    // 3. The decoder, on the calling thread only.
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
        return std::nullopt;
    }
    media->codec.reset(avcodec_alloc_context3(codec));
    if (!media->codec || avcodec_parameters_to_context(media->codec.get(), stream->codecpar) < 0) {
        return std::nullopt;
    }
    media->codec->thread_count = 1;
    media->codec->pkt_timebase = stream->time_base;
    if (avcodec_open2(media->codec.get(), codec, nullptr) < 0) {
        return std::nullopt;
    }
    media->packet.reset(av_packet_alloc());
    media->frame.reset(av_frame_alloc());
    if (!media->packet || !media->frame) {
        return std::nullopt;
    }

    // 4. The size; 0 fails.
    const int width = stream->codecpar->width;
    const int height = stream->codecpar->height;
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }

    Decoder decoder(std::move(media));
    decoder._width = static_cast<std::uint32_t>(width);
    decoder._height = static_cast<std::uint32_t>(height);
    // 5. Default frame duration from the average frame rate; the clip's duration.
    decoder._defaultDuration =
        DefaultFrameDuration(stream->avg_frame_rate.num, stream->avg_frame_rate.den);
    if (stream->duration != AV_NOPTS_VALUE) {
        decoder._clipDuration =
            TicksOf(stream->duration, stream->time_base.num, stream->time_base.den);
    } else if (format->duration != AV_NOPTS_VALUE) {
        decoder._clipDuration = TicksOf(format->duration, 1, AV_TIME_BASE);
    }
    return decoder;
}

bool Decoder::_fail() {
    _failed = true;
    _ended = true;
    return false;
}

bool Decoder::NextFrame(std::vector<std::uint8_t>& pixels, std::uint64_t& presentationTime,
                        std::uint64_t& duration) {
    if (!_media || _ended) {
        return false;
    }
    Media& m = *_media;
    for (;;) {
        const int received = avcodec_receive_frame(m.codec.get(), m.frame.get());
        if (received == 0) {
            return _deliver(pixels, presentationTime, duration);
        }
        if (received == AVERROR_EOF) {
            // Drained. A file whose own index lists more packets of the stream than were
            // read was cut short, also when the cut fell between two packets (MP4 and
            // AVI index every packet; containers whose index lists only some packets, or
            // grows while reading, never list more than were read).
            const int indexed = avformat_index_get_entries_count(m.stream);
            if (indexed > 0 && m.packetsRead < indexed) {
                return _fail();
            }
            _ended = true;
            return false;
        }
        if (received != AVERROR(EAGAIN) || m.draining) {
            return _fail();
        }
        // The decoder wants input.
        const int read = av_read_frame(m.format.get(), m.packet.get());
        if (read == AVERROR_EOF) {
            if (m.format->pb != nullptr && m.format->pb->error < 0) {
                return _fail();
            }
            m.draining = true;
            if (avcodec_send_packet(m.codec.get(), nullptr) < 0) {
                return _fail();
            }
            continue;
        }
        if (read < 0) {
            return _fail();
        }
        if (m.packet->stream_index != m.streamIndex) {
            av_packet_unref(m.packet.get());
            continue;
        }
        ++m.packetsRead;
        // A packet cut short by the end of the file, or marked damaged by the demuxer.
        const bool corrupt = (m.packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
        const int sent = corrupt ? 0 : avcodec_send_packet(m.codec.get(), m.packet.get());
        av_packet_unref(m.packet.get());
        if (corrupt || sent < 0) {
            return _fail();
        }
    }
}

bool Decoder::_deliver(std::vector<std::uint8_t>& pixels, std::uint64_t& presentationTime,
                       std::uint64_t& duration) {
    Media& m = *_media;
    AVFrame& frame = *m.frame;
    // A frame the decoder had to patch up is damage, not picture.
    if (frame.decode_error_flags != 0 || (frame.flags & AV_FRAME_FLAG_CORRUPT) != 0) {
        av_frame_unref(&frame);
        return _fail();
    }
    if (frame.width != static_cast<int>(_width) || frame.height != static_cast<int>(_height) ||
        frame.format < 0) {
        av_frame_unref(&frame);
        return _fail();
    }
    const bool fullRange = IsFullRange(frame);
    if (!m.scale || m.scaleFormat != frame.format || m.scaleSpace != frame.colorspace ||
        m.scaleFullRange != fullRange) {
        // swscale's standard conversion. For the same size its fast YUV-to-RGB converter is
        // used, with nearest chroma; SWS_ACCURATE_RND | SWS_BITEXACT would move colours by
        // at most 3 levels at 15 times the cost (4.5 ms against 0.3 ms for a 960 x 960
        // frame), a quarter of the whole pipeline.
        const int flags = SWS_BILINEAR;
        m.scale.reset(sws_getContext(
            frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
            frame.height, AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr));
        if (!m.scale) {
            av_frame_unref(&frame);
            return _fail();
        }
        // Source range and coefficients from the frame; RGB output is full range. The call
        // is refused for RGB sources, where there is nothing to set.
        sws_setColorspaceDetails(m.scale.get(), CoefficientsFor(frame.colorspace),
                                 fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                 1 << 16, 1 << 16);
        m.scaleFormat = frame.format;
        m.scaleSpace = frame.colorspace;
        m.scaleFullRange = fullRange;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(_width) * 4;
    pixels.resize(rowBytes * _height);
    std::uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(rowBytes), 0, 0, 0};
    const int rows =
        sws_scale(m.scale.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    if (rows != frame.height) {
        av_frame_unref(&frame);
        return _fail();
    }
    // Opaque: whatever alpha the source had, every alpha byte is 255.
    std::uint8_t* px = pixels.data();
    for (std::size_t i = 3; i < pixels.size(); i += 4) {
        px[i] = 255;
    }
    const AVRational tb = m.timeBase;
    presentationTime = TicksOf(frame.best_effort_timestamp, tb.num, tb.den,
                               frame.best_effort_timestamp != AV_NOPTS_VALUE);
    duration = TicksOf(frame.pkt_duration, tb.num, tb.den);
    if (duration == 0) {
        duration = _defaultDuration;
    }
    _lastPresentationTime = presentationTime;
    av_frame_unref(&frame);
    return true;
}

}  // namespace seethru::mfd
