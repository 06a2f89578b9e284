// Mode 13h framebuffer primitives over the 64 KiB video window, with 16-bit offset arithmetic.
#include "screen/framebuffer.h"

#include "platform/display.h"
#include "platform/vga.h"
#include "runtime/runtime.h"

namespace {

// y * 320 + x modulo 65536 for every row: a row outside 0..199 lands where the 16-bit sum points, still
// inside the window. The sum is formed in 32 bits and wrapped once, so no row overflows a type.
inline std::uint16_t Offset(std::int16_t x, std::int16_t y) {
    const std::uint32_t ux = static_cast<std::uint16_t>(x);
    const std::uint32_t uy = static_cast<std::uint16_t>(y);
    return static_cast<std::uint16_t>(uy * 320u + ux);
}

}  // namespace

void PutPixel(std::int16_t x, std::int16_t y, std::uint8_t colour) { pc::videoWindow[Offset(x, y)] = colour; }

std::uint8_t GetPixel(std::int16_t x, std::int16_t y) { return pc::videoWindow[Offset(x, y)]; }

void DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t colour) {
    // A walk along the linear offset: only the start takes a multiplication, every step adds
    // +-1 or +-320 modulo 65536. Comparisons are unsigned, as the original's were.
    const std::uint16_t ux1 = static_cast<std::uint16_t>(x1), ux2 = static_cast<std::uint16_t>(x2);
    const std::uint16_t uy1 = static_cast<std::uint16_t>(y1), uy2 = static_cast<std::uint16_t>(y2);
    std::uint16_t offset = Offset(x1, y1);

    const std::uint16_t dx = ux2 >= ux1 ? static_cast<std::uint16_t>(ux2 - ux1) : static_cast<std::uint16_t>(ux1 - ux2);
    const std::uint16_t xStep = ux2 >= ux1 ? 1 : static_cast<std::uint16_t>(-1);
    const std::uint16_t dy = uy2 >= uy1 ? static_cast<std::uint16_t>(uy2 - uy1) : static_cast<std::uint16_t>(uy1 - uy2);
    const std::uint16_t yStep = uy2 >= uy1 ? 320 : static_cast<std::uint16_t>(-320);

    std::uint16_t major = dx, majorStep = xStep, minor = dy, minorStep = yStep;
    if (dy > dx) {
        major = dy;
        majorStep = yStep;
        minor = dx;
        minorStep = xStep;
    }

    std::uint16_t error = static_cast<std::uint16_t>(major / 2);
    for (std::uint32_t count = static_cast<std::uint32_t>(major) + 1; count > 0; --count) {
        pc::videoWindow[offset] = colour;
        offset = static_cast<std::uint16_t>(offset + majorStep);
        if (error < minor) {
            offset = static_cast<std::uint16_t>(offset + minorStep);
            error = static_cast<std::uint16_t>(error + major - minor);
        } else {
            error = static_cast<std::uint16_t>(error - minor);
        }
    }
}

void FillScreen(std::uint8_t colour) { FillBytes(pc::videoWindow, 64000, colour); }

void ClearVideoMemory() {
    // The original enabled all four planes first (Map Mask 0x0F) so that every store reached memory;
    // the linear window has no planes. 16383 stores of 32 bits leave the last four bytes alone.
    FillBytes(pc::videoWindow, 16383 * 4, 0);
}

void SetVideoMode(std::uint8_t mode) { pc::SetMode(mode); }
