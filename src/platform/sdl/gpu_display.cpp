// The picture on the graphics card: the indexed picture goes up through the colour table as a streaming
// texture, and the scaler's own coverage maps say where each source row and column lands. Each source row
// is drawn whole onto its output rows, then the rows that straddle two source rows get the next one laid
// over at their share; the same again across the columns. The result is the software scaler's picture
// (a whole-factor enlargement with a linear filter where pixels straddle), up to the rounding of a blend.
#include "platform/sdl/gpu_display.h"

#include "platform/sdl/status_strip.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace sdl {
namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER

SDL_Renderer* renderer = nullptr;
SDL_Texture* picture = nullptr;  // the source picture in its colours
int pictureW = 0, pictureH = 0;
SDL_Texture* rows = nullptr;   // the source's columns at the output's rows
SDL_Texture* mask = nullptr;   // crt: scanlines and the shadow mask, multiplied over the picture
SDL_Texture* strip = nullptr;  // the status strip at the bottom
int stripRows = 0;
std::uint32_t stripVersion = 0;
int outW = 0, outH = 0;
pc::Filter laidOutFilter = pc::Filter::Sharp;
pc::PictureRect box{};
pc::Scaler scaler;
bool drawn = false;

// SDL's OpenGL renderer on window, or null.
SDL_Renderer* CreateGlRenderer(SDL_Window* window) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    SDL_RendererInfo info{};
    if (r != nullptr && (SDL_GetRendererInfo(r, &info) != 0 || std::string_view(info.name).substr(0, 6) != "opengl")) {
        SDL_DestroyRenderer(r);
        return nullptr;
    }
    return r;
}

// The OpenGL driver's name for the context the renderer made current.
const char* GlRendererName() {
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    return getString == nullptr ? nullptr : reinterpret_cast<const char*>(getString(kGlRenderer));
}

// The crt filter's multipliers: each column keeps its own channel of the mask's three and three quarters of
// the others; the last output row of each source row is a scanline at five eighths.
void MakeMask(int rowsPerSource) {
    if (mask != nullptr) SDL_DestroyTexture(mask);
    mask = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, box.w, box.h);
    if (mask == nullptr) return;
    SDL_SetTextureBlendMode(mask, SDL_BLENDMODE_MOD);
    constexpr std::uint32_t kDim = 191, kScan = 159;  // 3/4 and 5/8 of 255
    std::vector<std::uint32_t> m(static_cast<std::size_t>(box.w) * static_cast<std::size_t>(box.h));
    for (int y = 0; y < box.h; ++y) {
        const bool scan = rowsPerSource >= 2 && y % rowsPerSource == rowsPerSource - 1;
        for (int x = 0; x < box.w; ++x) {
            std::array<std::uint32_t, 3> c{kDim, kDim, kDim};
            c[static_cast<std::size_t>(x % 3)] = 255;
            for (auto& v : c) v = scan ? (v * kScan + 127) / 255 : v;
            m[static_cast<std::size_t>(y) * static_cast<std::size_t>(box.w) + static_cast<std::size_t>(x)] =
                0xFF000000u | c[0] << 16 | c[1] << 8 | c[2];
        }
    }
    SDL_UpdateTexture(mask, nullptr, m.data(), box.w * 4);
}

// The status strip as a texture the window's width, drawn as the software display draws it.
void MakeStrip(int w, int h) {
    if (strip != nullptr) SDL_DestroyTexture(strip);
    strip = nullptr;
    stripVersion = StatusVersion();
    stripRows = StatusStripHeight(w, h);
    if (stripRows == 0) return;
    strip = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, stripRows);
    SDL_PixelFormat* format = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
    if (strip != nullptr && format != nullptr) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(stripRows) * 4);
        DrawStatusStrip(pixels.data(), w, stripRows, w * 4, format);
        SDL_UpdateTexture(strip, nullptr, pixels.data(), w * 4);
    }
    if (format != nullptr) SDL_FreeFormat(format);
}

bool LayOut(int width, int height, pc::Filter filter) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
    if (picture != nullptr && w == outW && h == outH && width == pictureW && height == pictureH &&
        filter == laidOutFilter && stripVersion == StatusVersion())
        return true;
    MakeStrip(w, h);
    if (width != pictureW || height != pictureH || picture == nullptr) {
        if (picture != nullptr) SDL_DestroyTexture(picture);
        picture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        pictureW = width;
        pictureH = height;
    }
    outW = w;
    outH = h;
    laidOutFilter = filter;
    box = pc::FitPictureFor(filter, w, h - stripRows, height);
    pc::ScalerResize(scaler, box.w, box.h, width, height, filter);
    if (rows != nullptr) SDL_DestroyTexture(rows);
    rows = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, box.h);
    if (mask != nullptr) SDL_DestroyTexture(mask);
    mask = nullptr;
    if (filter == pc::Filter::Crt) MakeMask(scaler.rowsPerSource);
    return picture != nullptr && rows != nullptr;
}

// A blend's share of 256 as an alpha of 255.
std::uint8_t Alpha(std::uint16_t share) { return static_cast<std::uint8_t>((share * 255u + 128u) / 256u); }

// Copies the source's lines (rows when across, else columns) of from onto the output's along one axis: each
// whole over the output lines that start in it, then the straddling ones' next line at its share. offset is
// where the output lines start; length the lines' other extent.
void DrawAxis(SDL_Texture* from, const pc::ScaleAxis& axis, bool across, int offset, int length, int otherOffset) {
    const auto line = [&](int source, int start, int count) {
        const SDL_Rect s = across ? SDL_Rect{0, source, length, 1} : SDL_Rect{source, 0, 1, length};
        const SDL_Rect d = across ? SDL_Rect{otherOffset, offset + start, length, count}
                                  : SDL_Rect{offset + start, otherOffset, count, length};
        SDL_RenderCopy(renderer, from, &s, &d);
    };
    const int n = static_cast<int>(axis.first.size());
    SDL_SetTextureBlendMode(from, SDL_BLENDMODE_NONE);
    SDL_SetTextureAlphaMod(from, 255);
    for (int start = 0; start < n;) {
        int end = start + 1;
        while (end < n && axis.first[static_cast<std::size_t>(end)] == axis.first[static_cast<std::size_t>(start)])
            ++end;
        line(axis.first[static_cast<std::size_t>(start)], start, end - start);
        start = end;
    }
    SDL_SetTextureBlendMode(from, SDL_BLENDMODE_BLEND);
    for (int i = 0; i < n; ++i) {
        const std::uint16_t share = axis.share[static_cast<std::size_t>(i)];
        if (share == 0) continue;
        SDL_SetTextureAlphaMod(from, Alpha(share));
        line(axis.first[static_cast<std::size_t>(i)] + 1, i, 1);
    }
}

bool Draw() {
    if (renderer == nullptr || !drawn) return false;
    // The rows first, at the source's width, then across into the box.
    SDL_SetRenderTarget(renderer, rows);
    DrawAxis(picture, scaler.rows, true, 0, pictureW, 0);
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    DrawAxis(rows, scaler.columns, false, box.x, box.h, box.y);
    if (mask != nullptr) {
        const SDL_Rect d{box.x, box.y, box.w, box.h};
        SDL_RenderCopy(renderer, mask, nullptr, &d);
    }
    if (strip != nullptr) {
        const SDL_Rect d{0, outH - stripRows, outW, stripRows};
        SDL_RenderCopy(renderer, strip, nullptr, &d);
    }
    return true;
}

}  // namespace

bool GpuNameIsSoftware(const char* name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software"}) {
        if (lower.find(soft) != std::string::npos) return true;
    }
    return false;
}

bool GpuIsHardware() {
    static int known = -1;
    if (known >= 0) return known != 0;
    known = 0;
    // Without a graphics device node there is no hardware driver to find, and the probe's OpenGL context would
    // load a software rasteriser into memory for nothing.
    std::error_code error;
    if (!std::filesystem::exists("/dev/dri", error) && !std::filesystem::exists("/dev/nvidiactl", error)) return false;
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (probe == nullptr) return false;
    if (SDL_Renderer* r = CreateGlRenderer(probe)) {
        const char* name = GlRendererName();
        known = name != nullptr && !GpuNameIsSoftware(name) ? 1 : 0;
        SDL_DestroyRenderer(r);
    }
    SDL_DestroyWindow(probe);
    return known != 0;
}

bool GpuStart(SDL_Window* window) {
    renderer = CreateGlRenderer(window);
    return renderer != nullptr;
}

std::string GpuName() {
    const char* name = renderer != nullptr ? GlRendererName() : nullptr;
    return name != nullptr ? name : "";
}

void GpuStop() {
    for (SDL_Texture** t : {&picture, &rows, &mask, &strip}) {
        if (*t != nullptr) SDL_DestroyTexture(*t);
        *t = nullptr;
    }
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    pictureW = pictureH = outW = outH = 0;
    drawn = false;
}

void GpuPresent(const std::uint8_t* pixels, int width, int height, const std::uint32_t* colours, pc::Filter filter) {
    if (renderer == nullptr || !LayOut(width, height, filter)) return;
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(picture, nullptr, &texels, &pitch) != 0) return;
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(texels) + y * pitch);
        const std::uint8_t* in = pixels + y * width;
        for (int x = 0; x < width; ++x) out[x] = colours[in[x]];
    }
    SDL_UnlockTexture(picture);
    drawn = true;
    if (Draw()) SDL_RenderPresent(renderer);
}

bool GpuPictureRgb(std::vector<std::uint8_t>& rgb, int& width, int& height) {
    if (!Draw()) return false;
    width = box.w;
    height = box.h;
    rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    const SDL_Rect r{box.x, box.y, box.w, box.h};
    return SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3) == 0;
}

}  // namespace sdl
