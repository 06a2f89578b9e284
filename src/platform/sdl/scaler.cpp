// Coverage maps and row rendering of the 4:3 picture: whole pixels, blends only where rows or columns straddle.
#include "platform/sdl/scaler.h"

#include <algorithm>
#include <cstring>

namespace sdlpc {

PictureRect FitPicture(int width, int height) {
    PictureRect r{};
    if (static_cast<long long>(width) * 3 >= static_cast<long long>(height) * 4) {
        r.h = height;
        r.w = static_cast<int>((static_cast<long long>(height) * 4 + 1) / 3);
    } else {
        r.w = width;
        r.h = static_cast<int>((static_cast<long long>(width) * 3 + 2) / 4);
    }
    r.w = std::clamp(r.w, 1, std::max(width, 1));
    r.h = std::clamp(r.h, 1, std::max(height, 1));
    r.x = (width - r.w) / 2;
    r.y = (height - r.h) / 2;
    return r;
}

bool SourcePixelAt(const PictureRect& rect, int width, int height, int x, int y, int& sourceX, int& sourceY) {
    if (rect.w <= 0 || rect.h <= 0 || x < rect.x || y < rect.y || x >= rect.x + rect.w || y >= rect.y + rect.h) {
        return false;
    }
    // Output pixel i shows the source pixel that covers its left (top) edge, as the scaler's coverage maps do.
    sourceX = static_cast<int>(static_cast<long long>(x - rect.x) * width / rect.w);
    sourceY = static_cast<int>(static_cast<long long>(y - rect.y) * height / rect.h);
    return true;
}

void BuildScaleAxis(int sourceCount, int outputCount, ScaleAxis& axis) {
    axis.first.assign(static_cast<std::size_t>(outputCount), 0);
    axis.share.assign(static_cast<std::size_t>(outputCount), 0);
    const long long s = sourceCount, d = outputCount;
    for (long long i = 0; i < d; ++i) {
        // Output pixel i covers [i * s / d, (i + 1) * s / d) in source pixels.
        const long long first = std::min(i * s / d, s - 1);
        const long long end = (i + 1) * s;
        const long long boundary = (first + 1) * d;
        long long share = 0;
        if (end > boundary && first + 1 < s) share = std::min(((end - boundary) * 256 + s / 2) / s, 256LL);
        axis.first[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(first);
        axis.share[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(share);
    }
}

void ScalerResize(Scaler& scaler, int width, int height, int sourceWidth, int sourceHeight) {
    scaler.sourceWidth = std::max(sourceWidth, 1);
    scaler.sourceHeight = std::max(sourceHeight, 1);
    scaler.width = std::max(width, 1);
    scaler.height = std::max(height, 1);
    BuildScaleAxis(scaler.sourceWidth, scaler.width, scaler.columns);
    BuildScaleAxis(scaler.sourceHeight, scaler.height, scaler.rows);
    scaler.blendedColumns.clear();
    for (int x = 0; x < scaler.width; ++x) {
        if (scaler.columns.share[static_cast<std::size_t>(x)] != 0) scaler.blendedColumns.push_back(static_cast<std::uint16_t>(x));
    }
    scaler.factor = scaler.width % scaler.sourceWidth == 0 ? scaler.width / scaler.sourceWidth : 0;
    scaler.line.assign(static_cast<std::size_t>(scaler.width), 0);
    scaler.converted.assign(static_cast<std::size_t>(scaler.sourceWidth), 0);
    ScalerBeginFrame(scaler);
}

void ScalerBeginFrame(Scaler& scaler) { scaler.lineSource = -1; }

namespace {

// A source row at a whole factor: each column becomes Factor equal pixels.
template <int Factor, typename ColourAt>
void ScaleWhole(int sourceWidth, ColourAt colourAt, std::uint32_t* out) {
    for (int x = 0; x < sourceWidth; ++x, out += Factor) {
        const std::uint32_t a = colourAt(x);
        for (int k = 0; k < Factor; ++k) out[k] = a;
    }
}

// One source row scaled horizontally into line (width pixels); colourAt(x) gives the colour of source
// column x.
template <typename ColourAt>
void ScaleLine(Scaler& scaler, ColourAt colourAt, std::uint32_t* line) {
    const int sw = scaler.sourceWidth;
    switch (scaler.factor) {
        case 1: return ScaleWhole<1>(sw, colourAt, line);
        case 2: return ScaleWhole<2>(sw, colourAt, line);
        case 3: return ScaleWhole<3>(sw, colourAt, line);
        case 4: return ScaleWhole<4>(sw, colourAt, line);
        case 5: return ScaleWhole<5>(sw, colourAt, line);
        case 6: return ScaleWhole<6>(sw, colourAt, line);
        default: break;
    }
    // Elsewhere: the row's colours once, each output pixel's whole colour, then the few blended pixels.
    std::uint32_t* converted = scaler.converted.data();
    for (int x = 0; x < sw; ++x) converted[x] = colourAt(x);
    const std::uint16_t* first = scaler.columns.first.data();
    for (int x = 0; x < scaler.width; ++x) line[x] = converted[first[x]];
    const std::uint16_t* share = scaler.columns.share.data();
    for (const std::uint16_t x : scaler.blendedColumns) {
        const std::uint32_t a = converted[first[x]], b = converted[first[x] + 1];
        if (a != b) line[x] = BlendPixels(a, b, share[x]);
    }
}

// Source row y scaled horizontally, kept for the rows after it: most output rows repeat the one above, and
// most source rows repeat theirs.
const std::uint32_t* Line(Scaler& scaler, const std::uint8_t* pixels, const std::uint32_t* colours, int y) {
    const int sw = scaler.sourceWidth;
    const std::uint8_t* src = pixels + y * sw;
    const int kept = scaler.lineSource;
    if (kept != y && (kept < 0 || std::memcmp(pixels + kept * sw, src, static_cast<std::size_t>(sw)) != 0)) {
        ScaleLine(scaler, [src, colours](int x) { return colours[src[x]]; }, scaler.line.data());
    }
    scaler.lineSource = y;
    return scaler.line.data();
}

}  // namespace

void ScalerRenderRow(Scaler& scaler, const std::uint8_t* pixels, const std::uint32_t* colours, int row,
                     std::uint32_t* out) {
    const int y = scaler.rows.first[static_cast<std::size_t>(row)];
    const std::uint32_t share = scaler.rows.share[static_cast<std::size_t>(row)];
    // A row that straddles two equal source rows is the first of them: no blend needed.
    const int sw = scaler.sourceWidth;
    const std::uint8_t* src = pixels + y * sw;
    if (share == 0 || std::memcmp(src, src + sw, static_cast<std::size_t>(sw)) == 0) {
        const std::uint32_t* a = Line(scaler, pixels, colours, y);
        std::memcpy(out, a, static_cast<std::size_t>(scaler.width) * sizeof *out);
        return;
    }
    // Blending the two source rows first and scaling the result gives the same picture with a third of the work.
    const std::uint8_t* next = src + sw;
    ScaleLine(
        scaler,
        [src, next, colours, share](int x) {
            const std::uint32_t c = colours[src[x]], d = colours[next[x]];
            return c == d ? c : BlendPixels(c, d, share);
        },
        out);
}

}  // namespace sdlpc
