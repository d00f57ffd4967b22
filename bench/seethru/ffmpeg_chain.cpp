/*
 * Decodes the first suitable video stream and pushes each frame through a scale, key, despill and
 * premultiply filter graph, counting what comes out. Packets go to the decoder, its frames to the
 * graph's buffer source, and results are pulled from the sink at once, so frames do not pile up.
 * At the end of the file the decoder is flushed first and the graph second, because the decoder's
 * last frames still have to pass through the filters. One local object owns the FFmpeg handles and
 * frees them on each return path.
 */
#include "ffmpeg_chain.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <memory>

namespace seethru_bench {

namespace {

// Pointers start as null and the FFmpeg free functions accept that, so a return halfway through
// the setup frees just what exists. The source and sink filters are absent here because the graph
// owns them.
struct Objects {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFilterGraph* graph = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* filtered = nullptr;
    ~Objects() {
        av_frame_free(&filtered);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avfilter_graph_free(&graph);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

ChainResult Fail(const std::string& what) {
    ChainResult r;
    r.error = what;
    return r;
}

}  // namespace

// Both the run and the printed report take the text from here, so they cannot drift apart. An edge
// of 480 starts it with scale=480:480. inplace=1 makes premultiply use the frame's own alpha
// instead of a second input.
std::string FfmpegChainFilters(std::uint32_t edge) {
    const std::string e = std::to_string(edge);
    // Key colour pure green; similarity and blend close to the pipeline's inner and outer
    // distances (the work per pixel is what is compared, not the look).
    return "scale=" + e + ":" + e +
           ":flags=neighbor,chromakey=color=0x00FF00:similarity=0.28:blend=0.17,"
           "despill=type=green,premultiply=inplace=1";
}

ChainResult RunFfmpegChain(const std::string& path, std::uint32_t edge) {
    Objects o;
    if (avformat_open_input(&o.format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(o.format, nullptr) < 0) {
        return Fail("cannot open " + path);
    }
    const int index = av_find_best_stream(o.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        return Fail("no video stream");
    }
    AVStream* stream = o.format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    o.codec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(o.codec, stream->codecpar);
    // The thread count has to be set before avcodec_open2, which starts the decoder's threads.
    o.codec->thread_count = 1;
    o.codec->pkt_timebase = stream->time_base;
    if (avcodec_open2(o.codec, codec, nullptr) < 0) {
        return Fail("cannot open decoder");
    }

    o.graph = avfilter_graph_alloc();
    // Set before any filter is added, as the graph's threading is settled at that point.
    o.graph->nb_threads = 1;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    char arguments[512];
    // The buffer source cannot work out the frame format itself. Size and pixel format come from
    // the opened decoder, the time base from the stream whose timestamps the frames carry.
    snprintf(arguments, sizeof arguments,
             "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=1/1", o.codec->width,
             o.codec->height, o.codec->pix_fmt, stream->time_base.num, stream->time_base.den);
    if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", arguments,
                                     nullptr, o.graph) < 0 ||
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                     nullptr, o.graph) < 0) {
        return Fail("cannot create buffer filters");
    }
    // The names are seen from outside the parsed text: outputs is the source's open output, which
    // feeds the first filter, and inputs is the sink's open input, which takes the last filter's
    // result.
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    const std::string filters = FfmpegChainFilters(edge);
    const int parsed =
        avfilter_graph_parse_ptr(o.graph, filters.c_str(), &inputs, &outputs, nullptr);
    // The parser leaves unconnected ends in these lists, so they are freed before the result is
    // checked, on success and failure alike.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (parsed < 0 || avfilter_graph_config(o.graph, nullptr) < 0) {
        return Fail("cannot configure " + filters);
    }

    o.packet = av_packet_alloc();
    o.frame = av_frame_alloc();
    o.filtered = av_frame_alloc();
    ChainResult result;
    auto pull = [&]() {
        while (av_buffersink_get_frame(sink, o.filtered) >= 0) {
            ++result.frames;
            av_frame_unref(o.filtered);
        }
    };
    // One packet can yield no frame or several, so this loops until the decoder asks for more
    // input (EAGAIN) or is fully flushed (EOF); both count as success.
    auto drain = [&]() -> bool {
        for (;;) {
            const int r = avcodec_receive_frame(o.codec, o.frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
                return true;
            }
            // With flags 0 the source takes over the frame's reference and resets o.frame, which
            // is then ready for the next receive.
            if (r < 0 || av_buffersrc_add_frame_flags(source, o.frame, 0) < 0) {
                return false;
            }
            pull();
        }
    };
    while (av_read_frame(o.format, o.packet) >= 0) {
        if (o.packet->stream_index == index) {
            if (avcodec_send_packet(o.codec, o.packet) < 0) {
                av_packet_unref(o.packet);
                return Fail("decode error");
            }
        }
        av_packet_unref(o.packet);
        if (!drain()) {
            return Fail("decode or filter error");
        }
    }
    // A null packet puts the decoder into draining mode, which releases frames it held back for
    // reordering.
    avcodec_send_packet(o.codec, nullptr);
    if (!drain()) {
        return Fail("decode or filter error");
    }
    // A null frame marks the end of the input, so the filters give up what they still buffer for
    // the last pull.
    if (av_buffersrc_add_frame_flags(source, nullptr, 0) < 0) {
        return Fail("cannot end the filter input");
    }
    pull();
    result.ok = true;
    return result;
}

}  // namespace seethru_bench
