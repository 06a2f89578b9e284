// The page's canvas drawn by the module: the picture or the text screen at the canvas's own size (the
// device's pixels), by the window's sharp filter, into one buffer that the page puts on the canvas whole.
// The page asks at most once a frame; the module may be asleep meanwhile.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <vector>

#include "platform/scaler.h"
#include "platform/text_screen.h"
#include "platform/vga.h"
#include "platform/vga_copy.h"
#include "platform/web/web_internal.h"

namespace {

// Far beyond any screen's picture: a larger size from the page is refused rather than allocated.
constexpr int kMaxSide = 8192;
constexpr long long kMaxPixels = 16LL * 1024 * 1024;

pc::Scaler scaler;
std::vector<std::uint32_t> canvas;

// A picture from elsewhere (an online match's), as its video memory and DAC, and its colours.
pc::VgaCopy elsewhere{};
std::uint32_t elsewhereColours[256];

std::uint32_t* Draw(const std::uint8_t* pixels, int sourceWidth, int sourceHeight, const std::uint32_t* colours,
                    int width, int height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
        static_cast<long long>(width) * height > kMaxPixels) {
        return nullptr;
    }
    if (scaler.width != width || scaler.height != height || scaler.sourceWidth != sourceWidth ||
        scaler.sourceHeight != sourceHeight) {
        pc::ScalerResize(scaler, width, height, sourceWidth, sourceHeight);
        canvas.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    }
    pc::ScalerBeginFrame(scaler);
    std::uint32_t* out = canvas.data();
    for (int row = 0; row < height; ++row, out += width) pc::ScalerRenderRow(scaler, pixels, colours, row, out);
    return canvas.data();
}

}  // namespace

extern "C" {

// What the page shows, drawn at width x height as RGBA bytes: 0 the picture, 1 the text screen, 2 the picture
// from elsewhere (vv_elsewhere). Null for a size out of range; the buffer stays the same until the size does.
EMSCRIPTEN_KEEPALIVE std::uint32_t* vv_draw(int what, int width, int height) {
    switch (what) {
        case 0:
            return Draw(web::ShownPixels(), pc::kScreenWidth, pc::kScreenHeight, web::ShownColours(), width, height);
        case 1:
            return Draw(web::TextPixels(), pc::kTextPixelWidth, pc::kTextPixelHeight, web::TextColours(), width,
                        height);
        case 2:
            web::DacColours(pc::CopyDac(elsewhere), elsewhereColours);
            return Draw(elsewhere.data(), pc::kScreenWidth, pc::kScreenHeight, elsewhereColours, width, height);
        default:
            return nullptr;
    }
}

// Where the page writes a picture from elsewhere: 320 x 200 bytes of video memory, then the DAC's 768.
EMSCRIPTEN_KEEPALIVE std::uint8_t* vv_elsewhere() { return elsewhere.data(); }

// The picture as last shown, 320 x 200 RGBA bytes, for the page's PNG and its tests.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* vv_picture() { return web::ShownRgba(); }

}  // extern "C"
