// Coverage maps and row rendering of the 4:3 picture: whole pixels, blends only where rows or columns straddle.
#include "platform/scaler.h"

#include <algorithm>
#include <cstring>

namespace pc {

bool FilterNamed(std::string_view word, Filter& filter) {
    static constexpr struct {
        std::string_view name;
        Filter filter;
    } kNames[] = {{"sharp", Filter::Sharp}, {"nearest", Filter::Nearest}, {"crt", Filter::Crt}};
    for (const auto& n : kNames) {
        if (word == n.name) {
            filter = n.filter;
            return true;
        }
    }
    return false;
}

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

PictureRect FitPictureFor(Filter filter, int width, int height, int sourceHeight) {
    const PictureRect box = FitPicture(width, height);
    if (filter != Filter::Crt || sourceHeight <= 0 || box.h < sourceHeight) return box;
    PictureRect r{};
    r.h = box.h / sourceHeight * sourceHeight;
    r.w = std::min(box.w, static_cast<int>((static_cast<long long>(r.h) * 4 + 1) / 3));
    r.x = (width - r.w) / 2;
    r.y = (height - r.h) / 2;
    return r;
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

void ScalerResize(Scaler& scaler, int width, int height, int sourceWidth, int sourceHeight, Filter filter) {
    scaler.sourceWidth = std::max(sourceWidth, 1);
    scaler.sourceHeight = std::max(sourceHeight, 1);
    scaler.width = std::max(width, 1);
    scaler.height = std::max(height, 1);
    scaler.filter = filter;
    BuildScaleAxis(scaler.sourceWidth, scaler.width, scaler.columns);
    BuildScaleAxis(scaler.sourceHeight, scaler.height, scaler.rows);
    // Nearest takes each output pixel's first source pixel whole.
    if (filter == Filter::Nearest) {
        std::fill(scaler.columns.share.begin(), scaler.columns.share.end(), std::uint16_t{0});
        std::fill(scaler.rows.share.begin(), scaler.rows.share.end(), std::uint16_t{0});
    }
    scaler.rowsPerSource =
        filter == Filter::Crt && scaler.height % scaler.sourceHeight == 0 ? scaler.height / scaler.sourceHeight : 0;
    scaler.blendedColumns.clear();
    for (int x = 0; x < scaler.width; ++x) {
        if (scaler.columns.share[static_cast<std::size_t>(x)] != 0)
            scaler.blendedColumns.push_back(static_cast<std::uint16_t>(x));
    }
    scaler.factor = scaler.width % scaler.sourceWidth == 0 ? scaler.width / scaler.sourceWidth : 0;
    scaler.line.assign(static_cast<std::size_t>(scaler.width), 0);
    scaler.converted.assign(static_cast<std::size_t>(scaler.sourceWidth), 0);
    ScalerBeginFrame(scaler);
}

void ScalerSetChannels(Scaler& scaler, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    const std::uint32_t channels[3] = {red, green, blue};
    for (int k = 0; k < 3; ++k) {
        // A quarter of a channel is its value shifted right by two, kept within the channel's byte.
        std::uint32_t others = 0;
        for (int c = 0; c < 3; ++c) {
            if (c != k) others |= (channels[c] >> 2) & channels[c];
        }
        scaler.maskDims[k] = others;
    }
}

void ScalerBeginFrame(Scaler& scaler) {
    scaler.lineSource = -1;
    scaler.crtColoursMade = false;
    scaler.crtScanMade = false;
}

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
        case 1:
            return ScaleWhole<1>(sw, colourAt, line);
        case 2:
            return ScaleWhole<2>(sw, colourAt, line);
        case 3:
            return ScaleWhole<3>(sw, colourAt, line);
        case 4:
            return ScaleWhole<4>(sw, colourAt, line);
        case 5:
            return ScaleWhole<5>(sw, colourAt, line);
        case 6:
            return ScaleWhole<6>(sw, colourAt, line);
        default:
            break;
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
        ScaleLine(
            scaler, [src, colours](int x) { return colours[src[x]]; }, scaler.line.data());
    }
    scaler.lineSource = y;
    return scaler.line.data();
}

// The crt filter's effect on one colour: the mask column's quarter off the other channels, and for the
// scanline three eighths off the result.
std::uint32_t CrtColour(std::uint32_t c, std::uint32_t dim, bool scanline) {
    c -= (c >> 2) & dim;
    if (scanline) c -= ((c >> 2) & 0x3F3F3F3Fu) + ((c >> 3) & 0x1F1F1F1Fu);
    return c;
}

// The crt filter's rows when each source row has a whole number of output rows: the mask goes into the
// colour tables (three of 256 entries a frame) instead of onto every output pixel, so that a source row's
// bright line costs what a sharp one does; it is kept for the rows after it (and for the source rows that
// repeat it), and the scanline is that line darkened in one pass, kept alike.
void CrtRenderRow(Scaler& scaler, const std::uint8_t* pixels, const std::uint32_t* colours, int row,
                  std::uint32_t* out) {
    const int sw = scaler.sourceWidth, width = scaler.width, per = scaler.rowsPerSource;
    if (!scaler.crtColoursMade) {
        scaler.crtColours.resize(3 * 256);
        for (int k = 0; k < 3; ++k) {
            std::uint32_t* table = &scaler.crtColours[static_cast<std::size_t>(k * 256)];
            for (int i = 0; i < 256; ++i) table[i] = CrtColour(colours[i], scaler.maskDims[k], false);
        }
        scaler.crtColoursMade = true;
        scaler.lineSource = -1;
        scaler.crtScanMade = false;
    }
    const int y = row / per;
    const std::uint8_t* src = pixels + y * sw;
    const int kept = scaler.lineSource;
    if (kept != y && (kept < 0 || std::memcmp(pixels + kept * sw, src, static_cast<std::size_t>(sw)) != 0)) {
        scaler.crtScanMade = false;
        const std::uint32_t* tables = scaler.crtColours.data();
        scaler.crtConverted.resize(static_cast<std::size_t>(3 * sw));
        std::uint32_t* c0 = scaler.crtConverted.data();
        std::uint32_t* c1 = c0 + sw;
        std::uint32_t* c2 = c1 + sw;
        for (int x = 0; x < sw; ++x) {
            const std::uint8_t index = src[x];
            c0[x] = tables[index];
            c1[x] = tables[256 + index];
            c2[x] = tables[512 + index];
        }
        std::uint32_t* line = scaler.line.data();
        const std::uint16_t* first = scaler.columns.first.data();
        int x = 0;
        for (; x + 2 < width; x += 3) {
            line[x] = c0[first[x]];
            line[x + 1] = c1[first[x + 1]];
            line[x + 2] = c2[first[x + 2]];
        }
        const std::uint32_t* byColumn[3] = {c0, c1, c2};
        for (; x < width; ++x) line[x] = byColumn[x % 3][first[x]];
        const std::uint16_t* share = scaler.columns.share.data();
        for (const std::uint16_t b : scaler.blendedColumns) {
            const std::uint32_t* c = byColumn[b % 3];
            const std::uint32_t p = c[first[b]], q = c[first[b] + 1];
            if (p != q) line[b] = BlendPixels(p, q, share[b]);
        }
    }
    scaler.lineSource = y;
    const std::uint32_t* line = scaler.line.data();
    if (per >= 2 && row % per == per - 1) {
        if (!scaler.crtScanMade) {
            scaler.crtScan.resize(static_cast<std::size_t>(width));
            for (int x = 0; x < width; ++x) scaler.crtScan[static_cast<std::size_t>(x)] = CrtColour(line[x], 0, true);
            scaler.crtScanMade = true;
        }
        line = scaler.crtScan.data();
    }
    std::memcpy(out, line, static_cast<std::size_t>(width) * sizeof *out);
}

// The crt filter over one output row: each column keeps its own channel of the mask's three and loses a
// quarter of the others; the last row of a source row's keeps five eighths, the scanline between rows.
void CrtRow(const Scaler& scaler, int row, std::uint32_t* out) {
    const std::uint32_t* dims = scaler.maskDims;
    const int width = scaler.width;
    for (int x = 0; x + 2 < width; x += 3) {
        out[x] -= (out[x] >> 2) & dims[0];
        out[x + 1] -= (out[x + 1] >> 2) & dims[1];
        out[x + 2] -= (out[x + 2] >> 2) & dims[2];
    }
    for (int x = width - width % 3; x < width; ++x) out[x] -= (out[x] >> 2) & dims[x % 3];
    const int per = scaler.rowsPerSource;
    if (per >= 2 && row % per == per - 1) {
        for (int x = 0; x < width; ++x) out[x] -= ((out[x] >> 2) & 0x3F3F3F3Fu) + ((out[x] >> 3) & 0x1F1F1F1Fu);
    }
}

// One output row before any filter's effect.
void RenderRow(Scaler& scaler, const std::uint8_t* pixels, const std::uint32_t* colours, int row, std::uint32_t* out) {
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

}  // namespace

void ScalerRenderRow(Scaler& scaler, const std::uint8_t* pixels, const std::uint32_t* colours, int row,
                     std::uint32_t* out) {
    if (scaler.filter == Filter::Crt && scaler.rowsPerSource > 0)
        return CrtRenderRow(scaler, pixels, colours, row, out);
    RenderRow(scaler, pixels, colours, row, out);
    if (scaler.filter == Filter::Crt) CrtRow(scaler, row, out);
}

}  // namespace pc
