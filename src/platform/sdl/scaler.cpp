// Coverage maps and row rendering of the 4:3 picture: whole pixels, blends only where rows or columns straddle.
#include "platform/sdl/scaler.h"

#include <algorithm>
#include <cstring>

#include "platform/vga.h"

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

void ScalerResize(Scaler& scaler, int width, int height) {
    scaler.width = std::max(width, 1);
    scaler.height = std::max(height, 1);
    BuildScaleAxis(pc::kScreenWidth, scaler.width, scaler.columns);
    BuildScaleAxis(pc::kScreenHeight, scaler.height, scaler.rows);
    for (auto& line : scaler.line) line.assign(static_cast<std::size_t>(scaler.width), 0);
    ScalerBeginFrame(scaler);
}

void ScalerBeginFrame(Scaler& scaler) { scaler.lineSource[0] = scaler.lineSource[1] = -1; }

namespace {

// Source row y scaled horizontally; rows y and y + 1 never share a slot, so a blend has both at hand.
const std::uint32_t* Line(Scaler& scaler, const std::uint8_t* pixels, const std::uint32_t* colours, int y) {
    const int slot = y & 1;
    std::uint32_t* line = scaler.line[slot].data();
    if (scaler.lineSource[slot] == y) return line;
    std::uint32_t converted[pc::kScreenWidth];
    const std::uint8_t* src = pixels + y * pc::kScreenWidth;
    for (int x = 0; x < pc::kScreenWidth; ++x) converted[x] = colours[src[x]];
    const std::uint16_t* first = scaler.columns.first.data();
    const std::uint16_t* share = scaler.columns.share.data();
    for (int x = 0; x < scaler.width; ++x) {
        const std::uint32_t a = converted[first[x]];
        line[x] = share[x] == 0 ? a : BlendPixels(a, converted[first[x] + 1], share[x]);
    }
    scaler.lineSource[slot] = y;
    return line;
}

}  // namespace

void ScalerRenderRow(Scaler& scaler, const std::uint8_t* pixels, const std::uint32_t* colours, int row,
                     std::uint32_t* out) {
    const int y = scaler.rows.first[row];
    const std::uint32_t share = scaler.rows.share[row];
    const std::uint32_t* a = Line(scaler, pixels, colours, y);
    if (share == 0) {
        std::memcpy(out, a, static_cast<std::size_t>(scaler.width) * sizeof *out);
        return;
    }
    const std::uint32_t* b = Line(scaler, pixels, colours, y + 1);
    for (int x = 0; x < scaler.width; ++x) out[x] = BlendPixels(a[x], b[x], share);
}

}  // namespace sdlpc
