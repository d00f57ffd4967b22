// libFuzzer target: any bytes as a matte cache file. The reader must refuse what is not
// a complete file and read every frame it accepts without touching memory outside the
// file image (AddressSanitizer watches). Also checks what a successful open promises.

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pcmat/reader.h"

// liblz4 is a system library that AddressSanitizer does not instrument, so a read past
// the file image inside LZ4 would go unseen. The target is linked with
// --wrap=LZ4_decompress_safe: every call the reader makes comes here first, and the
// source and destination ranges it hands to LZ4 must be addressable memory. LZ4's own
// guarantee (it reads at most srcSize bytes and writes at most dstCapacity) does the
// rest.
extern "C" int __real_LZ4_decompress_safe(const char* src, char* dst, int srcSize, int dstCapacity);
extern "C" int __wrap_LZ4_decompress_safe(const char* src, char* dst, int srcSize,
                                          int dstCapacity) {
    if (srcSize < 0 || dstCapacity < 0 ||
        __asan_region_is_poisoned(const_cast<char*>(src), static_cast<std::size_t>(srcSize)) !=
            nullptr ||
        __asan_region_is_poisoned(dst, static_cast<std::size_t>(dstCapacity)) != nullptr) {
        std::abort();
    }
    return __real_LZ4_decompress_safe(src, dst, srcSize, dstCapacity);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    const auto reader = seethru::pcmat::Reader::FromBytes(std::move(bytes));
    if (!reader) {
        return 0;
    }
    // What Open promises about an accepted file.
    if (reader->canvasWidth() < 1 || reader->canvasWidth() > 8192 || reader->canvasHeight() < 1 ||
        reader->canvasHeight() > 8192 || reader->entries().size() != reader->frameCount() ||
        reader->metadata().size() != reader->header().metadataLength) {
        std::abort();
    }
    std::vector<std::uint8_t> out;
    const std::uint64_t canvasBytes =
        static_cast<std::uint64_t>(reader->canvasWidth()) * reader->canvasHeight() * 4;
    // Every frame (bounded, so one input cannot take minutes), and one past the end.
    const std::uint32_t count = reader->frameCount() < 4096 ? reader->frameCount() : 4096;
    for (std::uint32_t i = 0; i <= count; ++i) {
        const bool ok = reader->ReadFrame(i, out);
        if (i == reader->frameCount() && ok) {
            std::abort();
        }
        if (ok && (out.size() != reader->entries()[i].rawSize || out.size() > canvasBytes)) {
            std::abort();
        }
    }
    return 0;
}
