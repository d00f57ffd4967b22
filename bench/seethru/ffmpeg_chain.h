#pragma once

// FFmpeg's own chain for the work of pet_matte_prepare, for comparison: decode the first
// video stream and run the filter graph
//   scale=E:E:flags=neighbor,chromakey=...,despill=type=green,premultiply=inplace=1
// to a sink that drops the frames. Decoder and filter graph each on one thread.

#include <cstdint>
#include <string>

namespace seethru_bench {

struct ChainResult {
    bool ok = false;
    std::string error;
    std::uint32_t frames = 0;
};

// The filter graph text used for an edge.
std::string FfmpegChainFilters(std::uint32_t edge);

ChainResult RunFfmpegChain(const std::string& path, std::uint32_t edge);

}  // namespace seethru_bench
