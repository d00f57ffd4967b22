/*
 * Stores packed frames under one key and unpacks them into an image the caller supplies. A caller
 * sets the key with use(), reports frames through shown() or loops(), and offers them to keep(),
 * which takes nothing until a repeat has been noticed. Both keep() and restore() insist on the
 * key's target size, so packed rows and image rows line up.
 */
#include "ui/kept_frames.h"

#include <lz4.h>

#include <cstring>
#include <utility>

namespace kibbo::ui {

void KeptFrames::use(const Key& key) {
    if (_key != key) {
        clear();
        _key = key;
    }
}

void KeptFrames::clear() {
    // With the key gone, nothing is wanted or restored until use() sets one again.
    _key.reset();
    _frames.clear();
    _seen.clear();
    _last.reset();
    _cameRound = false;
    _bytes = 0;
    _scratch = {};
}

void KeptFrames::shown(std::uint32_t index) {
    // Showing 0, 1, 1, 2, 0 sets the flag only at the last 0: the second 1 equals `_last` and is
    // skipped, while 0 is already in `_seen`. Redrawing a paused frame therefore does not count as
    // a round.
    if (index != _last && !_seen.insert(index).second) {
        _cameRound = true;
    }
    _last = index;
}

bool KeptFrames::wanted(std::uint32_t index) const {
    // The budget is tested before the frame's packed size is known, so the frame that crosses it
    // is still kept and later ones are refused.
    return _key && _cameRound && _bytes < _budget && !_frames.contains(index);
}

void KeptFrames::keep(std::uint32_t index, const QImage& image, const QRect& rect) {
    if (!wanted(index) || image.size() != _key->target ||
        image.format() != QImage::Format_ARGB32_Premultiplied ||
        (!rect.isEmpty() && !image.rect().contains(rect))) {
        return;
    }
    Frame frame{rect.isEmpty() ? QRect() : rect, {}};
    if (!frame.rect.isEmpty()) {
        const qsizetype rowBytes = qsizetype{image.width()} * 4;
        const qsizetype rawBytes = rowBytes * frame.rect.height();
        // The size limit keeps the casts to int below in range, and rows without padding are what
        // restore() needs to unpack in place.
        if (rawBytes > LZ4_MAX_INPUT_SIZE || image.bytesPerLine() != rowBytes) {
            return;
        }
        // Only the rectangle is the frame: the rest of its rows is packed as zeros, not as
        // whatever the image held there.
        _scratch.assign(static_cast<std::size_t>(rawBytes), 0);
        const qsizetype left = qsizetype{frame.rect.x()} * 4;
        const auto width = static_cast<std::size_t>(frame.rect.width()) * 4;
        for (int row = 0; row < frame.rect.height(); ++row) {
            std::memcpy(_scratch.data() + row * rowBytes + left,
                        image.constScanLine(frame.rect.y() + row) + left, width);
        }
        frame.packed.resize(
            static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(rawBytes))));
        const int packed =
            LZ4_compress_default(_scratch.data(), frame.packed.data(), static_cast<int>(rawBytes),
                                 static_cast<int>(frame.packed.size()));
        _scratch = {};
        if (packed <= 0) {
            return;
        }
        frame.packed.resize(static_cast<std::size_t>(packed));
        frame.packed.shrink_to_fit();
    }
    // Reached only for a frame not yet held, so its bytes are counted once.
    _bytes += static_cast<qsizetype>(frame.packed.size());
    _frames.emplace(index, std::move(frame));
}

std::optional<QRect> KeptFrames::restore(std::uint32_t index, QImage& image) {
    const auto it = _frames.find(index);
    if (it == _frames.end() || !_key || image.size() != _key->target ||
        image.format() != QImage::Format_ARGB32_Premultiplied) {
        return std::nullopt;
    }
    const Frame& frame = it->second;
    if (frame.rect.isEmpty()) {
        // A kept frame that draws nothing: the image is untouched, and the empty rectangle differs
        // from the missing result that means "not kept".
        return QRect();
    }
    // Whole rows of a 32-bit image are one block: they unpack in place.
    const qsizetype rowBytes = image.bytesPerLine();
    const qsizetype rawBytes = rowBytes * frame.rect.height();
    if (rowBytes != qsizetype{image.width()} * 4 || frame.rect.bottom() >= image.height()) {
        return std::nullopt;
    }
    char* rows = reinterpret_cast<char*>(image.bits() + frame.rect.y() * rowBytes);
    const int unpacked =
        LZ4_decompress_safe(frame.packed.data(), rows, static_cast<int>(frame.packed.size()),
                            static_cast<int>(rawBytes));
    if (unpacked != rawBytes) {
        return std::nullopt;
    }
    return frame.rect;
}

}  // namespace kibbo::ui
