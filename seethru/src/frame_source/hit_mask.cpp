#include "frame_source/hit_mask.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace frame_source {

void HitMask::Capture(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                      std::uint32_t step) {
    Capture(pixels, width, height, std::size_t{width} * 4, step, CanvasRect{0, 0, width, height});
}

void HitMask::Capture(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                      std::size_t bytesPerRow, std::uint32_t step, const CanvasRect& nonZero) {
    if (pixels == nullptr || width == 0 || height == 0 || step == 0) {
        _cells.clear();
        _columns = 0;
        _rows = 0;
        return;
    }
    _columns = (width - 1) / step + 1;
    _rows = (height - 1) / step + 1;
    _cells.assign(std::size_t{_columns} * _rows, 0);
    const CanvasRect inside = nonZero.intersected(CanvasRect{0, 0, width, height});
    if (inside.empty()) {
        return;
    }
    // The cells whose sample (the top-left pixel of their block) lies inside; 64-bit so
    // that a huge step cannot wrap the rounding up.
    const auto firstCell = [step](std::uint32_t from) {
        return static_cast<std::uint32_t>((std::uint64_t{from} + step - 1) / step);
    };
    const std::uint32_t firstRow = firstCell(inside.y);
    const std::uint32_t endRow = (inside.bottom() - 1) / step + 1;
    const std::uint32_t firstColumn = firstCell(inside.x);
    const std::uint32_t endColumn = (inside.right() - 1) / step + 1;
    for (std::uint32_t i = firstRow; i < endRow; ++i) {
        const std::uint8_t* row = pixels + std::size_t{i} * step * bytesPerRow + 3;
        std::uint8_t* out = _cells.data() + std::size_t{i} * _columns;
        for (std::uint32_t j = firstColumn; j < endColumn; ++j) {
            out[j] = row[std::size_t{j} * step * 4];
        }
    }
}

bool HitMask::OpaqueAt(double u, double v, double radius, std::uint8_t threshold) const {
    // Written so that NaN fails every comparison and lands in the false branch.
    if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1) || _cells.empty()) {
        return false;
    }
    const double columns = _columns;
    const double rows = _rows;
    const double r = std::max(radius, 0.0) * columns;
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

}  // namespace frame_source
