/*
 * Reduces a frame's alpha to one sampled byte per block and tells whether a sample near a point
 * reaches a threshold. Both Capture overloads end in BeginCapture followed by CaptureRow for the
 * sampled rows. Pack turns the cells into bits, and after Unpack cells are read from such bits
 * instead of the bytes. The rectangle _written ties these together: it bounds what the next reset
 * clears, what Pack stores and how packed bits are addressed.
 */
#include "frame_source/hit_mask.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace seethru::frame_source {

void HitMask::Capture(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                      std::uint32_t step) {
    Capture(pixels, width, height, std::size_t{width} * 4, step, CanvasRect{0, 0, width, height});
}

void HitMask::Capture(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                      std::size_t bytesPerRow, std::uint32_t step, const CanvasRect& nonZero) {
    if (pixels == nullptr) {
        // Clears the mask instead of just returning, so an earlier capture stops answering hit
        // tests.
        BeginCapture(0, 0, 0);
        return;
    }
    BeginCapture(width, height, step);
    const CanvasRect inside = nonZero.intersected(CanvasRect{0, 0, width, height});
    if (step == 0 || inside.empty()) {
        return;
    }
    // Only the rows at multiples of the step hold samples.
    for (std::uint64_t y = (std::uint64_t{inside.y} + step - 1) / step * step; y < inside.bottom();
         y += step) {
        // The pointer and the x argument both start at the left edge of `inside`. For inside.y = 5
        // and step 4, y begins at (5 + 3) / 4 * 4 = 8.
        CaptureRow(static_cast<std::uint32_t>(y),
                   pixels + y * bytesPerRow + std::size_t{inside.x} * 4, inside.x, inside.width);
    }
}

void HitMask::BeginCapture(std::uint32_t width, std::uint32_t height, std::uint32_t step) {
    if (width == 0 || height == 0 || step == 0) {
        _reset(0, 0, 0);
        return;
    }
    // A ceiling division that cannot overflow: width 10 at step 4 gives 9 / 4 + 1 = 3 columns,
    // sampled at pixels 0, 4 and 8. It needs a non-zero size, since 0 - 1 would wrap.
    _reset((width - 1) / step + 1, (height - 1) / step + 1, step);
}

// Leaves all cells 0. While _packed, the bytes are already 0 and _written describes the bits, so a
// reset to the same size has no bytes to clear.
void HitMask::_reset(std::uint32_t columns, std::uint32_t rows, std::uint32_t step) {
    if (columns != _columns || rows != _rows || step != _step) {
        _columns = columns;
        _rows = rows;
        _step = step;
        _cells.assign(std::size_t{columns} * rows, 0);
    } else if (!_packed) {
        for (std::uint32_t i = _written.y; i < _written.bottom(); ++i) {
            std::fill_n(_cells.data() + std::size_t{i} * _columns + _written.x, _written.width, 0);
        }
    }
    _written = {};
    _packed = false;
    _bits.clear();
}

void HitMask::CaptureRow(std::uint32_t y, const std::uint8_t* pixels, std::uint32_t x,
                         std::uint32_t count) {
    // The zero step of an empty mask must be tested first, or the modulo would divide by zero.
    if (_step == 0 || y % _step != 0 || y / _step >= _rows || count == 0) {
        return;
    }
    // The samples are the pixels at multiples of the step; 64-bit so that a huge step
    // cannot wrap the rounding up.
    const auto first = static_cast<std::uint32_t>((std::uint64_t{x} + _step - 1) / _step);
    // One past the last sampled cell. For x = 5, count = 8 and step 4, first is 8 / 4 = 2 and end
    // is 12 / 4 + 1 = 4: cells 2 and 3 take pixels 8 and 12.
    const auto end = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(_columns, (std::uint64_t{x} + count - 1) / _step + 1));
    // A short run can fall between samples: x = 5, count = 2 and step 4 give first = 2 and end =
    // 2.
    if (first >= end) {
        return;
    }
    const std::uint32_t i = y / _step;
    std::uint8_t* out = _cells.data() + std::size_t{i} * _columns;
    // Skips from the run's start to its first sample, then to the alpha byte: x = 5 and first = 2
    // at step 4 give 3 * 4 + 3 = 15.
    const std::uint8_t* alpha = pixels + (std::size_t{first} * _step - x) * 4 + 3;
    for (std::uint32_t j = first; j < end; ++j, alpha += std::size_t{_step} * 4) {
        out[j] = *alpha;
    }
    const CanvasRect row{first, i, end - first, 1};
    if (_written.empty()) {
        _written = row;
    } else {
        // Grows to the box around all rows so far. It may take in cells no row wrote, which are
        // still 0 from the reset.
        const std::uint32_t left = std::min(_written.x, row.x);
        const std::uint32_t top = std::min(_written.y, row.y);
        _written = {left, top, std::max(_written.right(), row.right()) - left,
                    std::max(_written.bottom(), row.bottom()) - top};
    }
}

PackedHitMask HitMask::Pack(std::uint8_t threshold) const {
    PackedHitMask packed{_columns, _rows, _step, _written, {}};
    const std::size_t count = std::size_t{_written.width} * _written.height;
    // Rounded up to whole words: 65 cells need (65 + 63) / 64 = 2.
    packed.bits.assign((count + 63) / 64, 0);
    std::size_t bit = 0;
    for (std::uint32_t i = _written.y; i < _written.bottom(); ++i) {
        for (std::uint32_t j = 0; j < _written.width; ++j, ++bit) {
            // Read through cell(), so a mask that is itself unpacked can be packed again. Bits run
            // on from row to row without padding.
            if (cell(i, _written.x + j) >= threshold) {
                packed.bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
            }
        }
    }
    return packed;
}

void HitMask::Unpack(const PackedHitMask& packed) {
    _reset(packed.columns, packed.rows, packed.step);
    // Checked before the bits are adopted because _packedCell indexes them without a bounds check
    // of its own.
    const CanvasRect cells = packed.written.intersected({0, 0, _columns, _rows});
    if (cells != packed.written ||
        packed.bits.size() * 64 < std::size_t{cells.width} * cells.height) {
        return;  // not a packing of a mask this size: nothing is opaque
    }
    _bits.assign(packed.bits.begin(), packed.bits.end());
    _written = cells;
    // _cells stays allocated and zero: OpaqueAt takes an empty _cells for an empty mask.
    _packed = true;
}

std::uint8_t HitMask::_packedCell(std::uint32_t row, std::uint32_t column) const {
    if (row < _written.y || row >= _written.bottom() || column < _written.x ||
        column >= _written.right()) {
        return 0;
    }
    // Counts within _written, in Pack's order: with _written at column 2, row 1 and 5 wide, row 3,
    // column 4 is bit 2 * 5 + 2 = 12.
    const std::size_t bit = std::size_t{row - _written.y} * _written.width + (column - _written.x);
    return (_bits[bit / 64] >> (bit % 64)) & 1 ? 255 : 0;
}

bool HitMask::OpaqueAt(double u, double v, double radius, std::uint8_t threshold) const {
    // Written so that NaN fails every comparison and lands in the false branch.
    if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1) || _cells.empty()) {
        return false;
    }
    const double columns = _columns;
    const double rows = _rows;
    const double r = std::max(radius, 0.0) * columns;
    // Keeps u = 1 inside the last cell: with 10 columns, 10 would floor to a column that does not
    // exist, while 9.999999 floors to 9.
    const double cx = std::min(columns - 0.000001, u * columns);
    const double cy = std::min(rows - 0.000001, v * rows);
    // Clamped in double before converting: a huge radius must not overflow an integer.
    const auto lowest = [](double value) { return std::max(0.0, std::floor(value)); };
    const auto highest = [](double value, double last) {
        return std::min(last, std::floor(value));
    };
    const double rowFrom = lowest(cy - r), rowTo = highest(cy + r, rows - 1);
    const double columnFrom = lowest(cx - r), columnTo = highest(cx + r, columns - 1);
    if (!(rowFrom <= rowTo) || !(columnFrom <= columnTo)) {
        return false;
    }
    // Distances run to cell centres, and a point lies at most 0.5 * 0.5 + 0.5 * 0.5 = 0.5
    // (squared) from the centre of its own cell, so radius 0 still reaches that cell. A NaN radius
    // makes the limit NaN, which no cell meets.
    const double limit = r * r + 0.5;
    for (auto row = static_cast<std::uint32_t>(rowFrom); row <= static_cast<std::uint32_t>(rowTo);
         ++row) {
        const double dy = row + 0.5 - cy;
        for (auto column = static_cast<std::uint32_t>(columnFrom);
             column <= static_cast<std::uint32_t>(columnTo); ++column) {
            const double dx = column + 0.5 - cx;
            if (cell(row, column) >= threshold && dx * dx + dy * dy <= limit) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace seethru::frame_source
