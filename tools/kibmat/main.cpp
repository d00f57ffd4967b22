// kibmat: prepare, inspect and extract frames of matte cache files (".kibmat").
//
//   kibmat prepare SOURCE DESTINATION [--edge N]
//       Runs pet_matte_prepare (canvas edge N, default 0 = 720). Exit status 0 on success;
//       otherwise prints the result code and the last-error text on stderr and exits 1.
//   kibmat info FILE
//       Prints the header fields, the frame count, each frame's time stamps, region and
//       sizes, and the metadata text. Exits 1 when the reader refuses the file or any of
//       its frames.
//   kibmat frame FILE INDEX OUT.png
//       Writes frame INDEX composited on its transparent canvas as a PNG with alpha
//       (colour un-premultiplied, as PNG stores it).
//
// Usage errors exit with status 2.

extern "C" {
#include <libavutil/log.h>
}

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "pcmat/reader.h"
#include "png_writer.h"
#include "seethru/pet_matte.h"

namespace {

constexpr char kUsage[] =
    "usage: kibmat prepare SOURCE DESTINATION [--edge N]\n"
    "       kibmat info FILE\n"
    "       kibmat frame FILE INDEX OUT.png\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// A decimal unsigned 32-bit number, nothing else.
std::optional<std::uint32_t> ParseU32(const std::string& text) {
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (value > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

int Prepare(const std::vector<std::string>& args) {
    if (args.size() != 2 && !(args.size() == 4 && args[2] == "--edge")) {
        return Usage();
    }
    std::uint32_t edge = 0;
    if (args.size() == 4) {
        const auto parsed = ParseU32(args[3]);
        if (!parsed) {
            std::fprintf(stderr, "kibmat: --edge needs a whole number, not \"%s\"\n",
                         args[3].c_str());
            return 2;
        }
        edge = *parsed;
    }
    const int code = pet_matte_prepare(args[0].c_str(), args[1].c_str(), edge);
    if (code != 0) {
        std::fprintf(stderr, "kibmat: prepare failed: %d %s\n", code, pet_matte_last_error());
        return 1;
    }
    if (const auto reader = seethru::pcmat::Reader::Open(args[1])) {
        std::printf("%s: %u frames on a %u x %u canvas, %" PRIu64 " bytes\n", args[1].c_str(),
                    reader->frameCount(), reader->canvasWidth(), reader->canvasHeight(),
                    reader->fileSize());
    }
    return 0;
}

std::optional<seethru::pcmat::Reader> OpenOrComplain(const std::string& path) {
    auto reader = seethru::pcmat::Reader::Open(path);
    if (!reader) {
        std::fprintf(stderr, "kibmat: %s is not a complete matte cache file\n", path.c_str());
    }
    return reader;
}

int Info(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return Usage();
    }
    const auto reader = OpenOrComplain(args[0]);
    if (!reader) {
        return 1;
    }
    const seethru::pcmat::Header& h = reader->header();
    std::printf("file: %s (%" PRIu64 " bytes)\n", args[0].c_str(), reader->fileSize());
    std::printf("magic: KIBMAT1\n");
    std::printf("version: %u\n", h.version);
    std::printf("header size: %u\n", h.headerSize);
    std::printf("constant: %u\n", h.constantOne);
    std::printf("canvas: %u x %u\n", h.canvasWidth, h.canvasHeight);
    std::printf("ticks per second: %u\n", h.ticksPerSecond);
    std::printf("frame count: %u\n", h.frameCount);
    std::printf("index: offset %" PRIu64 ", length %" PRIu64 "\n",
                static_cast<std::uint64_t>(h.indexOffset),
                static_cast<std::uint64_t>(h.indexLength));
    std::printf("metadata: offset %" PRIu64 ", length %" PRIu64 "\n",
                static_cast<std::uint64_t>(h.metadataOffset),
                static_cast<std::uint64_t>(h.metadataLength));
    std::printf("frames:\n");
    std::printf("  %6s %14s %10s %10s %s %10s %10s %s\n", "index", "time", "seconds", "duration",
                "region (x y w h)     ", "compressed", "raw", "state");
    bool allReadable = true;
    std::vector<std::uint8_t> raw;
    const double perSecond = h.ticksPerSecond > 0 ? h.ticksPerSecond : 1.0;
    for (std::uint32_t i = 0; i < h.frameCount; ++i) {
        const seethru::pcmat::FrameIndex& e = reader->entries()[i];
        const bool readable = reader->ReadFrame(i, raw);
        allReadable = allReadable && readable;
        char region[64];
        std::snprintf(region, sizeof region, "%u %u %u %u", e.regionX, e.regionY, e.regionWidth,
                      e.regionHeight);
        std::printf("  %6u %14" PRIu64 " %10.4f %10" PRIu64 " %-21s %10u %10u %s\n", i,
                    static_cast<std::uint64_t>(e.presentationTime),
                    static_cast<double>(e.presentationTime) / perSecond,
                    static_cast<std::uint64_t>(e.duration), region, e.compressedSize, e.rawSize,
                    readable ? "ok" : "UNREADABLE");
    }
    std::printf("metadata text: %s\n", reader->metadata().c_str());
    if (!allReadable) {
        std::fprintf(stderr, "kibmat: %s has frames the reader refuses\n", args[0].c_str());
        return 1;
    }
    return 0;
}

int Frame(const std::vector<std::string>& args) {
    if (args.size() != 3) {
        return Usage();
    }
    const auto index = ParseU32(args[1]);
    if (!index) {
        std::fprintf(stderr, "kibmat: INDEX must be a whole number, not \"%s\"\n", args[1].c_str());
        return 2;
    }
    const auto reader = OpenOrComplain(args[0]);
    if (!reader) {
        return 1;
    }
    std::vector<std::uint8_t> raw;
    if (!reader->ReadFrame(*index, raw)) {
        std::fprintf(stderr, "kibmat: frame %u of %s cannot be read (the file has %u frames)\n",
                     *index, args[0].c_str(), reader->frameCount());
        return 1;
    }
    const seethru::pcmat::FrameIndex& e = reader->entries()[*index];
    const std::uint32_t width = reader->canvasWidth(), height = reader->canvasHeight();
    // The region must lie inside the canvas: the reader leaves that check to its consumer.
    if (static_cast<std::uint32_t>(e.regionX) + e.regionWidth > width ||
        static_cast<std::uint32_t>(e.regionY) + e.regionHeight > height ||
        raw.size() != static_cast<std::size_t>(e.regionWidth) * e.regionHeight * 4) {
        std::fprintf(stderr, "kibmat: frame %u of %s has a region outside its canvas\n", *index,
                     args[0].c_str());
        return 1;
    }
    // Canvas pixels outside the region are fully transparent. Stored colour is
    // premultiplied BGRA; PNG holds straight RGBA.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0);
    for (std::uint32_t y = 0; y < e.regionHeight; ++y) {
        for (std::uint32_t x = 0; x < e.regionWidth; ++x) {
            const std::uint8_t* in = &raw[(static_cast<std::size_t>(y) * e.regionWidth + x) * 4];
            std::uint8_t* out =
                &rgba[((static_cast<std::size_t>(e.regionY) + y) * width + e.regionX + x) * 4];
            const unsigned a = in[3];
            if (a == 0) {
                continue;
            }
            const auto straight = [a](unsigned c) {
                const unsigned v = (c * 255 + a / 2) / a;
                return static_cast<std::uint8_t>(v > 255 ? 255 : v);
            };
            out[0] = straight(in[2]);
            out[1] = straight(in[1]);
            out[2] = straight(in[0]);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    std::string error;
    if (!kibmat::WritePng(args[2], rgba, static_cast<int>(width), static_cast<int>(height),
                          error)) {
        std::fprintf(stderr, "kibmat: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // FFmpeg's own diagnostics would mix with the tool's output; its failures reach the
    // user through the result code and the last-error text.
    av_log_set_level(AV_LOG_QUIET);
    if (argc < 2) {
        return Usage();
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "prepare") {
        return Prepare(args);
    }
    if (command == "info") {
        return Info(args);
    }
    if (command == "frame") {
        return Frame(args);
    }
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return Usage();
}
