// Coverage maps and row rendering of the 4:3 picture: whole pixels, blends only where rows or columns straddle.
#include "platform/sdl/scaler.h"

#include <algorithm>
#include <cstring>

#include "platform/vga.h"

namespace sdlpc {
namespace {

// Pixels a line holds beyond its width, for the whole-pixel stores that run past the end.
constexpr int kLineSlack = 8;

}  // namespace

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
    // At one output pixel or more per source pixel, each source column is a run of whole pixels and at most
    // one blend with its neighbour, in output order.
    scaler.runs.clear();
    if (scaler.width >= pc::kScreenWidth) {
        scaler.runs.assign(pc::kScreenWidth, ColumnRun{0, 0});
        for (int x = 0; x < scaler.width; ++x) {
            ColumnRun& run = scaler.runs[scaler.columns.first[x]];
            if (scaler.columns.share[x] == 0) {
                ++run.whole;
            } else {
                run.share = scaler.columns.share[x];
            }
        }
    }
    for (auto& b : scaler.buffer) b.assign(static_cast<std::size_t>(scaler.width + kLineSlack), 0);
    ScalerBeginFrame(scaler);
}

void ScalerBeginFrame(Scaler& scaler) { scaler.cache[0].source = scaler.cache[1].source = -1; }

namespace {

// Source row y scaled horizontally into line.
void ScaleLine(const Scaler& scaler, const std::uint8_t* src, const std::uint32_t* colours, std::uint32_t* line);

// Source row y scaled horizontally: from the cache when it holds y or a row of the same bytes (most rows of
// a picture repeat the one above), otherwise made in the buffer that the last answer did not use, so that
// the two rows of a blend are both at hand.
const std::uint32_t* Line(Scaler& scaler, const std::uint8_t* pixels, const std::uint32_t* colours, int y) {
    const std::uint8_t* src = pixels + y * pc::kScreenWidth;
    Scaler::Entry* cache = scaler.cache;
    for (int e = 0; e < 2; ++e) {
        if (cache[e].source == y) return scaler.buffer[scaler.lastBuffer = cache[e].buffer].data();
    }
    // The entry for the older row gives way.
    const int victim = cache[0].source <= cache[1].source ? 0 : 1;
    for (int e = 0; e < 2; ++e) {
        const int s = cache[e].source;
        if (s >= 0 && std::memcmp(pixels + s * pc::kScreenWidth, src, pc::kScreenWidth) == 0) {
            cache[victim] = {y, cache[e].buffer};
            return scaler.buffer[scaler.lastBuffer = cache[e].buffer].data();
        }
    }
    const int b = 1 - scaler.lastBuffer;
    int slot = victim;
    for (int e = 0; e < 2; ++e) {
        if (cache[e].buffer != b) continue;
        cache[e].source = -1;
        slot = e;
    }
    ScaleLine(scaler, src, colours, scaler.buffer[b].data());
    cache[slot] = {y, b};
    scaler.lastBuffer = b;
    return scaler.buffer[b].data();
}

void ScaleLine(const Scaler& scaler, const std::uint8_t* src, const std::uint32_t* colours, std::uint32_t* line) {
    if (!scaler.runs.empty()) {
        // Whole pixels go eight at a time; the stores past a run's end are overwritten by the next run, and
        // the line has room for those of the last one.
        using Pixels4 = std::uint32_t __attribute__((vector_size(16)));
        std::uint32_t* out = line;
        for (int x = 0; x < pc::kScreenWidth; ++x) {
            const ColumnRun run = scaler.runs[x];
            const std::uint32_t a = colours[src[x]];
            const Pixels4 four = {a, a, a, a};
            for (int k = 0; k < run.whole; k += kLineSlack) {
                std::memcpy(out + k, &four, sizeof four);
                std::memcpy(out + k + 4, &four, sizeof four);
            }
            out += run.whole;
            if (run.share != 0) {
                const std::uint32_t b = colours[src[x + 1]];
                *out++ = a == b ? a : BlendPixels(a, b, run.share);
            }
        }
    } else {
        const std::uint16_t* first = scaler.columns.first.data();
        const std::uint16_t* share = scaler.columns.share.data();
        for (int x = 0; x < scaler.width; ++x) {
            const std::uint32_t a = colours[src[first[x]]];
            line[x] = share[x] == 0 ? a : BlendPixels(a, colours[src[first[x] + 1]], share[x]);
        }
    }
}

// Blends two rows byte by byte, sixteen bytes at a time.
void BlendRow(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, std::uint32_t share, int width) {
    using Bytes = std::uint8_t __attribute__((vector_size(16)));
    using Words = std::uint16_t __attribute__((vector_size(32)));
    auto* o8 = reinterpret_cast<std::uint8_t*>(out);
    const auto* a8 = reinterpret_cast<const std::uint8_t*>(a);
    const auto* b8 = reinterpret_cast<const std::uint8_t*>(b);
    const int n = width * 4;
    const auto keep = static_cast<std::uint16_t>(256 - share), take = static_cast<std::uint16_t>(share);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        Bytes va, vb;
        std::memcpy(&va, a8 + i, 16);
        std::memcpy(&vb, b8 + i, 16);
        const Words mixed = (__builtin_convertvector(va, Words) * keep + __builtin_convertvector(vb, Words) * take) >> 8;
        const Bytes result = __builtin_convertvector(mixed, Bytes);
        std::memcpy(o8 + i, &result, 16);
    }
    for (; i < n; ++i) o8[i] = static_cast<std::uint8_t>((a8[i] * keep + b8[i] * take) >> 8);
}

}  // namespace

void ScalerRenderRow(Scaler& scaler, const std::uint8_t* pixels, const std::uint32_t* colours, int row,
                     std::uint32_t* out) {
    const int y = scaler.rows.first[row];
    const std::uint32_t share = scaler.rows.share[row];
    const std::uint32_t* a = Line(scaler, pixels, colours, y);
    // A row that straddles two equal source rows is the first of them: no blend needed.
    const std::uint8_t* src = pixels + y * pc::kScreenWidth;
    if (share == 0 || std::memcmp(src, src + pc::kScreenWidth, pc::kScreenWidth) == 0) {
        std::memcpy(out, a, static_cast<std::size_t>(scaler.width) * sizeof *out);
        return;
    }
    BlendRow(out, a, Line(scaler, pixels, colours, y + 1), share, scaler.width);
}

}  // namespace sdlpc
