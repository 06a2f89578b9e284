// The window's first place and size, from what was asked and the displays' usable areas.
#include "platform/sdl/window_place.h"

#include <algorithm>

namespace sdl {
namespace {

// Settles the size first, then looks for the display holding that window's middle, and last clamps
// the size to that display, or to the first when none holds it.
constexpr int kDefaultFactor = 3;

bool Holds(const Area& a, int x, int y) { return x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h; }

}  // namespace

Placement PlaceWindow(int width, int height, bool placed, int x, int y, const std::vector<Area>& usableDisplays) {
    const Area* first = usableDisplays.empty() || usableDisplays[0].w <= 0 ? nullptr : &usableDisplays[0];
    if (width <= 0 || height <= 0) {
        int factor = kDefaultFactor;
        // The smaller ratio wins so both sides fit: 800 x 600 gives min(2, 2), so 640 x 480.
        if (first != nullptr) factor = std::clamp(std::min(first->w / 320, first->h / 240), 1, kDefaultFactor);
        width = 320 * factor;
        height = 240 * factor;
        placed = false;
    }
    const Area* on = first;
    if (placed) {
        on = nullptr;
        for (const Area& d : usableDisplays) {
            if (Holds(d, x + width / 2, y + height / 2)) on = &d;
        }
        placed = on != nullptr;
        if (on == nullptr) on = first;
    }
    if (on != nullptr) {
        // The inner max keeps the upper bound from falling below 320, since std::clamp needs
        // ordered bounds.
        width = std::clamp(width, 320, std::max(on->w, 320));
        height = std::clamp(height, 240, std::max(on->h, 240));
    }
    return {{x, y, width, height}, !placed};
}

}  // namespace sdl
