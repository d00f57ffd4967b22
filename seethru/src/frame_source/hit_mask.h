#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "seethru/canvas_rect.h"

namespace seethru::frame_source {

// A hit mask kept at one bit per cell (alpha at or above a threshold), for a player that
// keeps the masks of many frames: an eighth of the cells, and only those a capture wrote.
struct PackedHitMask {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::uint32_t step = 0;
    CanvasRect written;               // in cells; no bits outside it are set
    std::vector<std::uint64_t> bits;  // row-major over `written`

    std::size_t bytes() const { return bits.size() * sizeof(std::uint64_t); }
};

// A coarse copy of a frame's alpha, one byte per step x step block of canvas pixels, for
// hit tests that must not decode anything.
class HitMask {
  public:
    // Samples the alpha byte (byte 3 of each 4-byte pixel, so RGBA and BGRA alike) of the
    // top-left pixel of every block: columns = ceil(width / step), rows = ceil(height /
    // step). A null `pixels` or a zero size or step leaves the mask empty.
    void Capture(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                 std::uint32_t step);
    // The same mask for pixels in rows bytesPerRow apart (at least width * 4) that are
    // known to be zero outside `nonZero`: only the samples inside it are read, the other
    // cells are 0.
    void Capture(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                 std::size_t bytesPerRow, std::uint32_t step, const CanvasRect& nonZero);

    // The same capture row by row, for a caller that has each row at hand anyway (sampling
    // it then costs no memory traffic): BeginCapture sizes the mask and clears it (only the
    // cells the last capture wrote, when the size is unchanged), then each CaptureRow takes
    // the samples of canvas row y, whose `count` pixels from canvas column x are at
    // `pixels`; rows without samples are skipped. Cells of rows or columns never given are
    // 0, as for pixels zero outside them.
    void BeginCapture(std::uint32_t width, std::uint32_t height, std::uint32_t step);
    void CaptureRow(std::uint32_t y, const std::uint8_t* pixels, std::uint32_t x,
                    std::uint32_t count);

    // Whether a cell with alpha >= threshold lies within `radius` (a fraction of the canvas
    // width, the same number of cells vertically) of the point (u, v) in [0, 1] x [0, 1].
    // False outside that square, for NaN and for an empty mask. Radius 0 tests the cell
    // under the point.
    bool OpaqueAt(double u, double v, double radius, std::uint8_t threshold) const;

    // The mask at one bit per cell: set where the alpha is at least `threshold`.
    PackedHitMask Pack(std::uint8_t threshold) const;
    // Becomes a mask that OpaqueAt at the packing threshold answers exactly as the packed
    // one did: 255 where a bit is set, 0 elsewhere. The bits are copied and read where a
    // cell is asked for, not spread over the cells: a player puts a kept mask on show with
    // every frame and is asked about far fewer. Reuses the memory of a same-sized mask.
    void Unpack(const PackedHitMask& packed);

    bool empty() const { return _cells.empty(); }
    std::uint32_t columns() const { return _columns; }
    std::uint32_t rows() const { return _rows; }
    // The alpha of cell (row, column); both must be in range.
    std::uint8_t cell(std::uint32_t row, std::uint32_t column) const {
        if (_packed) {
            return _packedCell(row, column);
        }
        return _cells[std::size_t{row} * _columns + column];
    }

  private:
    // Sizes the mask and zeroes it: only the cells last written when the size is unchanged.
    void _reset(std::uint32_t columns, std::uint32_t rows, std::uint32_t step);
    std::uint8_t _packedCell(std::uint32_t row, std::uint32_t column) const;

    std::vector<std::uint8_t> _cells;  // row-major; all 0 while _packed
    bool _packed = false;              // the cells are _bits over _written
    std::vector<std::uint64_t> _bits;  // row-major over _written, as PackedHitMask::bits
    std::uint32_t _columns = 0;
    std::uint32_t _rows = 0;
    std::uint32_t _step = 0;
    CanvasRect _written;  // in cells: the only ones that may be non-zero
};

}  // namespace seethru::frame_source
