// The 320 x 200 picture (or the 720 x 400 text screen) scaled to a window in the 4:3 shape of a VGA monitor, crisp and
// cheap in software.
//
// Each output pixel takes its source pixel whole when it lies inside one, and a blend of the two by the
// share of each when it straddles a boundary: the result of a whole-factor nearest-neighbour upscale
// followed by a linear filter, without the blur of filtering the small picture directly.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace pc {

struct PictureRect {
    int x, y, w, h;
};

// How the picture is enlarged: sharp (whole pixels, blended only where they straddle), nearest (square-edged
// pixels at any size), crt (a whole number of rows a source row, the last of them a darker scanline, and a
// soft shadow mask of red, green and blue columns).
enum class Filter : std::uint8_t { Sharp, Nearest, Crt };

// The filter a word names (sharp, nearest, crt); false for any other.
bool FilterNamed(std::string_view word, Filter& filter);

// The largest 4:3 rectangle that fits a drawable of width x height, centred (the rest is black border).
PictureRect FitPicture(int width, int height);

// The pixel of a width x height source picture shown at (x, y) of the drawable when the picture fills rect;
// false for a point outside it (the border).
bool SourcePixelAt(const PictureRect& rect, int width, int height, int x, int y, int& sourceX, int& sourceY);

// The picture's rectangle for a filter and a source of sourceHeight rows: the crt filter's is the largest
// 4:3 one whose height is a whole multiple of the source's (where one fits), the others' FitPicture's.
PictureRect FitPictureFor(Filter filter, int width, int height, int sourceHeight);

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

// The maps for one picture size and the horizontally scaled rows that the output rows are made of.
struct Scaler {
    int sourceWidth = 320, sourceHeight = 200;
    int width = 0, height = 0;
    ScaleAxis columns, rows;
    int factor = 0;                             // the width's whole multiple of the source's, or 0
    std::vector<std::uint16_t> blendedColumns;  // the output columns that straddle two source columns
    std::vector<std::uint32_t> line;            // a source row scaled horizontally
    std::vector<std::uint32_t> converted;       // a source row's colours
    int lineSource = -1;                        // the source row that line shows, -1 for none
    Filter filter = Filter::Sharp;
    int rowsPerSource = 0;           // crt: output rows a source row has (the height is a whole multiple)
    std::uint32_t maskDims[3] = {};  // crt: for each column of the mask's three, the quarter of the other channels
    // crt: the colour table under each column of the mask, made once a frame, and a source row's colours
    // under each column of the mask.
    std::vector<std::uint32_t> crtColours;  // [column % 3][256]
    bool crtColoursMade = false;
    std::vector<std::uint32_t> crtConverted;  // [column % 3][source column]
    std::vector<std::uint32_t> crtScan;       // the kept line as its scanline
    bool crtScanMade = false;
};

// Sets the picture's output size (at least 1 x 1), its source's size and the filter.
void ScalerResize(Scaler& scaler, int width, int height, int sourceWidth = 320, int sourceHeight = 200,
                  Filter filter = Filter::Sharp);

// The bits of red, green and blue in an output pixel (one byte each), for the crt filter's shadow mask.
void ScalerSetChannels(Scaler& scaler, std::uint32_t red, std::uint32_t green, std::uint32_t blue);

// Forgets the kept row: call when the picture or the colour table has changed.
void ScalerBeginFrame(Scaler& scaler);

// Writes output row row (width pixels) from the indexed source picture through the 256-entry colour table.
void ScalerRenderRow(Scaler& scaler, const std::uint8_t* pixels, const std::uint32_t* colours, int row,
                     std::uint32_t* out);

}  // namespace pc
