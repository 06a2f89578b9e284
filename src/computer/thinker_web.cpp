// The engine's search in the page's Web Worker (web/engine_worker.js runs the engine's own small module):
// the page's one thread keeps the picture going, and the worker's answer comes back through vv_computer_move.
// The page has no shared memory without cross-origin isolation, so a search cut short runs to its end in
// the worker and its answer is dropped by its number.
#include <emscripten/emscripten.h>

#include "computer/thinker.h"

namespace computer {
namespace {

// The search whose answer is awaited: its thinker and its number.
Thinker* waiting = nullptr;
int latest = 0;

}  // namespace

// Posts the position to the worker; the seed goes as two 32-bit halves.
EM_JS(void, vv_page_think,
      (int id, const void* cells, int width, int height, int player, int level, unsigned seedHigh, unsigned seedLow), {
          Module["host"].think(id, HEAPU8.slice(cells, cells + width * height), width, height, player, level, seedHigh,
                               seedLow);
      });

Thinker::~Thinker() { Cancel(); }

void Thinker::Start(const engine::Position& position, int player, const engine::Settings& settings) {
    Cancel();
    waiting = this;
    const int w = position.width, h = position.height;
    vv_page_think(++latest, position.cells.data(), w, h, player, settings.level,
                  static_cast<unsigned>(settings.seed >> 32), static_cast<unsigned>(settings.seed));
}

bool Thinker::Done() const { return done_.load(); }

engine::Move Thinker::Wait() { return answer_; }

void Thinker::Cancel() {
    if (waiting == this) waiting = nullptr;
    done_ = false;
}

// The worker's answer to search id, as the page hands it over.
extern "C" EMSCRIPTEN_KEEPALIVE void vv_computer_move(int id, int x, int y) {
    if (waiting == nullptr || id != latest) return;
    waiting->Answer({x, y});
}

}  // namespace computer
