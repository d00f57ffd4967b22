/*
 * Turns a block of RGBA pixels into a PNG file by way of FFmpeg's encoder. The pixels are copied
 * into an FFmpeg frame, the encoder is given that single frame and then flushed, and the resulting
 * packet is written out as the file's whole content. The output file is not created until encoding
 * has succeeded, and smart pointers release the FFmpeg objects on every return path.
 */
#include "png_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstdio>
#include <cstring>
#include <memory>

namespace kibmat {

namespace {

// FFmpeg's free functions take the address of the pointer in order to null it; here that is the
// deleter's own parameter.
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace

bool WritePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height,
              std::string& error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (codec == nullptr) {
        error = "no PNG encoder";
        return false;
    }
    std::unique_ptr<AVCodecContext, CodecFreer> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    if (!context || !frame || !packet) {
        error = "out of memory";
        return false;
    }
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_RGBA;
    // A still picture has no timing, but FFmpeg wants a valid time base before it opens a video
    // encoder.
    context->time_base = AVRational{1, 1};
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        error = "cannot open the PNG encoder";
        return false;
    }
    frame->format = AV_PIX_FMT_RGBA;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        error = "out of memory";
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        // Copied row by row because FFmpeg may pad its rows for alignment: a width of 10 fills 40
        // bytes, while linesize can be larger.
        std::memcpy(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0],
                    rgba.data() + rowBytes * static_cast<std::size_t>(y), rowBytes);
    }
    frame->pts = 0;
    // The null frame marks the end of input, so the encoder hands out the picture instead of
    // waiting for more frames.
    if (avcodec_send_frame(context.get(), frame.get()) < 0 ||
        avcodec_send_frame(context.get(), nullptr) < 0 ||
        avcodec_receive_packet(context.get(), packet.get()) < 0) {
        error = "PNG encoding failed";
        return false;
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    const bool written = std::fwrite(packet->data, 1, static_cast<std::size_t>(packet->size),
                                     out) == static_cast<std::size_t>(packet->size);
    // Closing flushes buffered bytes and can fail even when fwrite succeeded. fclose stands first
    // in the condition so that it runs in either case, and the file is closed before a partial one
    // is removed.
    if (std::fclose(out) != 0 || !written) {
        std::remove(path.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace kibmat
