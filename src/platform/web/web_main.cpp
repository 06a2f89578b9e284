// The web build: the page has loaded the module; the main sequence runs the whole program.
#include <emscripten/emscripten.h>

#include "computer/computer.h"
#include "game/match.h"
#include "game/state.h"
#include "platform/vga.h"
#include "platform/web/web_internal.h"
#include "pointer/pointer.h"

// The page's choice of opponent, at the start and whenever it changes: side 0 none, 1 or 2 that player,
// 3 both; level 1 to 3.
extern "C" EMSCRIPTEN_KEEPALIVE void vv_set_computer(int side, int level) {
    computer::Options options;
    constexpr computer::Side kSides[] = {computer::Side::None, computer::Side::Player1, computer::Side::Player2,
                                         computer::Side::Both};
    options.side = side >= 0 && side <= 3 ? kSides[side] : computer::Side::None;
    options.level = level >= 1 && level <= 3 ? level : 2;
    computer::Start(options);
}

// A tap of a finger on the picture, at a pixel of it (a click comes through vv_click).
extern "C" EMSCRIPTEN_KEEPALIVE void vv_tap(int x, int y) {
    if (x >= 0 && x < pc::kScreenWidth && y >= 0 && y < pc::kScreenHeight) pointer::Tap(x, y);
}

// Whether the title waits for a key (its fade-in done and the keys typed meanwhile dropped): the page says so.
extern "C" EMSCRIPTEN_KEEPALIVE int vv_title_waits() { return game::CurrentPhase == game::Phase::Title ? 1 : 0; }

int main() {
    web::StartRetraceClock();
    pointer::Start();
    game::MainSequence();
}
