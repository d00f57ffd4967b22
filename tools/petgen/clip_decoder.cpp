/*
 * Decodes the video stream of a clip and passes its frames, in order, to a callback as QImages.
 * Packets are read from the container and sent to the decoder, and a small reader class drains the
 * frames that are ready and converts them to RGB. After the last packet the decoder is flushed so
 * that held-back frames come out too. Errors return as text, and an empty string means success.
 */
#include "clip_decoder.h"

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace petgen {

namespace {

// Closes the file as well as freeing the context, so it suits only a context that was opened
// successfully.
struct InputCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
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

class Reader {
  public:
    // Borrows the codec and keeps a reference to the callback, so both must outlive the Reader.
    Reader(AVCodecContext* codec, const std::function<void(int, const QImage&)>& each)
        : _codec(codec), _each(each), _frame(av_frame_alloc()) {}

    // Hands every decoded frame on; false on a decoding error.
    bool receive() {
        // A packet may yield no frame or several, so this loops until the decoder has nothing
        // ready.
        for (;;) {
            const int rc = avcodec_receive_frame(_codec, _frame.get());
            // EAGAIN means the decoder needs another packet and EOF that it is fully drained;
            // neither is a failure.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return true;
            }
            if (rc < 0) {
                return false;
            }
            if (!convert()) {
                return false;
            }
            av_frame_unref(_frame.get());
        }
    }

  private:
    bool convert() {
        AVFrame* f = _frame.get();
        // The scaler is built from the first frame's size and pixel format and reused for later
        // frames.
        if (!_scale) {
            // BGRA byte order matches how RGB32 pixels lie in memory on little-endian machines, so
            // the scaler can write straight into the image.
            _scale.reset(sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                        f->width, f->height, AV_PIX_FMT_BGRA,
                                        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr,
                                        nullptr, nullptr));
            if (!_scale) {
                return false;
            }
            // Streams not marked BT.709, including those with no marking, are converted with the
            // BT.601 matrix.
            const int space = f->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
            const int* table = sws_getCoefficients(space);
            // Tells the scaler whether the source uses full or limited range and asks for
            // full-range output. The last three values are neutral: brightness 0, then contrast
            // and saturation at 1.0 in 16.16 fixed point.
            sws_setColorspaceDetails(_scale.get(), table,
                                     f->color_range == AVCOL_RANGE_JPEG ? 1 : 0, table, 1, 0,
                                     1 << 16, 1 << 16);
        }
        // A new image per frame lets the callback keep a copy without the next frame overwriting
        // it.
        QImage image(f->width, f->height, QImage::Format_RGB32);
        uint8_t* planes[1] = {image.bits()};
        const int strides[1] = {static_cast<int>(image.bytesPerLine())};
        sws_scale(_scale.get(), f->data, f->linesize, 0, f->height, planes, strides);
        _each(_index++, image);
        return true;
    }

    AVCodecContext* _codec;
    const std::function<void(int, const QImage&)>& _each;
    std::unique_ptr<AVFrame, FrameCloser> _frame;
    std::unique_ptr<SwsContext, ScaleCloser> _scale;
    int _index = 0;
};

}  // namespace

// The callback runs while decoding goes on, so it may already have received frames when an error
// text is returned.
QString decodeClip(const QString& path, const std::function<void(int, const QImage&)>& each) {
    const QByteArray file = path.toUtf8();
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, file.constData(), nullptr, nullptr) < 0) {
        return "cannot open " + path;
    }
    // Ownership starts here because avformat_open_input frees the context itself when it fails.
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        return "no stream info in " + path;
    }
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || decoder == nullptr) {
        return "no video in " + path;
    }
    std::unique_ptr<AVCodecContext, CodecCloser> codec(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(codec.get(), input->streams[index]->codecpar);
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        return "cannot decode " + path;
    }
    Reader reader(codec.get(), each);
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        // Packets of other streams, such as audio, are passed over.
        if (packet->stream_index == index) {
            // Draining after every packet keeps room in the decoder for the next one.
            if (avcodec_send_packet(codec.get(), packet.get()) < 0 || !reader.receive()) {
                return "decoding failed in " + path;
            }
        }
        // Releases the packet's data before the same object is filled again.
        av_packet_unref(packet.get());
    }
    // A null packet signals the end of input. Decoders that reorder frames hold some back, and
    // without this step the last ones would be lost.
    avcodec_send_packet(codec.get(), nullptr);
    if (!reader.receive()) {
        return "decoding failed in " + path;
    }
    return {};
}

}  // namespace petgen
