// A search of the engine that runs beside the game: started on a copy of the position, asked each frame
// whether it is done, and waited for or cut short when needed. Natively it runs on a thread of its own
// (thinker.cpp); in the web page, in a Web Worker (thinker_web.cpp).
#pragma once

#include <atomic>
#include <thread>

#include "engine/engine.h"

namespace computer {

class Thinker {
  public:
    Thinker() = default;
    Thinker(const Thinker&) = delete;
    Thinker& operator=(const Thinker&) = delete;
    ~Thinker();

    // Starts a search; a search still going is cut short and its answer dropped.
    void Start(const engine::Position& position, int player, const engine::Settings& settings);

    // True once the search has its answer.
    bool Done() const;

    // Waits for the answer and gives it.
    engine::Move Wait();

    // Cuts a search short and drops its answer.
    void Cancel();

    // Takes the answer of a search that ran elsewhere (the web page's worker).
    void Answer(engine::Move move) {
        answer_ = move;
        done_ = true;
    }

  private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    engine::Move answer_;
};

}  // namespace computer
