// Where the window opens: the size and place asked for or remembered, kept on a display that is there.
#pragma once

#include <vector>

namespace sdl {

struct Area {
    int x, y, w, h;
};

// The window's place and size. A size of 0 gives the default, three times 320 x 240 (less when the first
// display is smaller); a size larger than the display is made to fit it. A remembered place whose middle lies
// on no display (one unplugged since) is dropped: centred is false when x and y are to be used as they are.
struct Placement {
    Area area;
    bool centred;
};
Placement PlaceWindow(int width, int height, bool placed, int x, int y, const std::vector<Area>& usableDisplays);

}  // namespace sdl
