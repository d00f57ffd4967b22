#include "frame_source/frame_source.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace frame_source {

bool FrameSource::Load(const std::string& path) {
    _reader = pcmat::Reader::Open(path);
    _region.clear();
    _canvas.clear();
    _rgba.clear();
    _canvasFrame = kNoFrame;
    _drawn = {};
    if (!_reader) {
        return false;
    }
    _canvas.assign(std::size_t{_reader->canvasWidth()} * _reader->canvasHeight() * 4, 0);
    return true;
}

std::uint64_t FrameSource::FrameDuration(std::uint32_t index) const {
    if (!_reader || index >= _reader->entries().size()) {
        return 0;
    }
    return _reader->entries()[index].duration;
}

void FrameSource::_clear(const CanvasRect& rect) {
    const std::size_t stride = std::size_t{canvasWidth()} * 4;
    for (std::uint32_t row = 0; row < rect.height; ++row) {
        std::memset(_canvas.data() + (rect.y + row) * stride + std::size_t{rect.x} * 4, 0,
                    std::size_t{rect.width} * 4);
    }
}

const std::uint8_t* FrameSource::FrameBgra(std::uint32_t index) {
    if (!_reader || index >= _reader->frameCount()) {
        return nullptr;
    }
    if (index == _canvasFrame) {
        return _canvas.data();
    }
    if (!_reader->ReadFrame(index, _region)) {
        return nullptr;
    }
    const pcmat::FrameIndex& entry = _reader->entries()[index];
    const CanvasRect region{entry.regionX, entry.regionY, entry.regionWidth, entry.regionHeight};
    // 64-bit sums: a 16-bit x plus a 16-bit width cannot wrap.
    if (std::uint64_t{region.x} + region.width > canvasWidth() ||
        std::uint64_t{region.y} + region.height > canvasHeight() ||
        _region.size() < std::size_t{region.width} * region.height * 4) {
        return nullptr;
    }
    // Everything outside _drawn is already zero, so clearing it is clearing the canvas.
    _clear(_drawn);
    const std::size_t stride = std::size_t{canvasWidth()} * 4;
    const std::size_t rowBytes = std::size_t{region.width} * 4;
    for (std::uint32_t row = 0; row < region.height; ++row) {
        std::memcpy(_canvas.data() + (region.y + row) * stride + std::size_t{region.x} * 4,
                    _region.data() + row * rowBytes, rowBytes);
    }
    _drawn = region.empty() ? CanvasRect{} : region;
    _canvasFrame = index;
    return _canvas.data();
}

const std::uint8_t* FrameSource::FrameRgba(std::uint32_t index) {
    const std::uint8_t* bgra = FrameBgra(index);
    if (bgra == nullptr) {
        return nullptr;
    }
    _rgba.resize(_canvas.size());
    for (std::size_t i = 0; i < _canvas.size(); i += 4) {
        _rgba[i] = bgra[i + 2];
        _rgba[i + 1] = bgra[i + 1];
        _rgba[i + 2] = bgra[i];
        _rgba[i + 3] = bgra[i + 3];
    }
    return _rgba.data();
}

}  // namespace frame_source
