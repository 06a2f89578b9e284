// The 320 x 200 picture scaled to a window in the 4:3 shape of a VGA monitor, crisp and cheap in software.
//
// Each output pixel takes its source pixel whole when it lies inside one, and a blend of the two by the
// share of each when it straddles a boundary: the result of a whole-factor nearest-neighbour upscale
// followed by a linear filter, without the blur of filtering the small picture directly.
#pragma once

#include <cstdint>
#include <vector>

namespace sdlpc {

struct PictureRect {
    int x, y, w, h;
};

// The largest 4:3 rectangle that fits a drawable of width x height, centred (the rest is black border).
PictureRect FitPicture(int width, int height);

// For each output pixel along one axis: its first source pixel and the share (0..256) of the next one.
struct ScaleAxis {
    std::vector<std::uint16_t> first;
    std::vector<std::uint16_t> share;
};

// Maps outputCount output pixels onto sourceCount source pixels by coverage.
void BuildScaleAxis(int sourceCount, int outputCount, ScaleAxis& axis);

// Mixes two 32-bit pixels byte by byte: share 0 gives a, 256 gives b.
inline std::uint32_t BlendPixels(std::uint32_t a, std::uint32_t b, std::uint32_t share) {
    const std::uint32_t keep = 256 - share;
    const std::uint32_t rb = (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * share) >> 8) & 0x00FF00FFu;
    const std::uint32_t ag = (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * share) & 0xFF00FF00u;
    return rb | ag;
}

// One source column's output: its whole pixels, then (share != 0) one pixel blended with the next column.
struct ColumnRun {
    std::uint16_t whole;
    std::uint16_t share;
};

// The maps for one picture size and the horizontally scaled source rows that the output rows are made of.
struct Scaler {
    int width = 0, height = 0;
    ScaleAxis columns, rows;
    std::vector<ColumnRun> runs;  // per source column; empty when the picture is narrower than the source
    // Two horizontally scaled rows; each cache entry names a source row and the buffer that holds it (rows with
    // the same bytes share one buffer).
    std::vector<std::uint32_t> buffer[2];
    struct Entry {
        int source, buffer;
    } cache[2] = {{-1, 0}, {-1, 1}};
    int lastBuffer = 0;
};

// Sets the picture's output size (at least 1 x 1).
void ScalerResize(Scaler& scaler, int width, int height);

// Forgets the cached rows: call when the picture or the colour table has changed.
void ScalerBeginFrame(Scaler& scaler);

// True when output row row shows source row sourceRow (whole or blended).
inline bool ScalerRowUses(const Scaler& scaler, int row, int sourceRow) {
    const int first = scaler.rows.first[row];
    return first == sourceRow || (scaler.rows.share[row] != 0 && first + 1 == sourceRow);
}

// Writes output row row (width pixels) from the 320 x 200 indexed picture through the 256-entry colour table.
void ScalerRenderRow(Scaler& scaler, const std::uint8_t* pixels, const std::uint32_t* colours, int row,
                     std::uint32_t* out);

}  // namespace sdlpc
