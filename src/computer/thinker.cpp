// The engine's search on a thread of its own; the position is copied, so the game's state is never shared.
#include "computer/thinker.h"

namespace computer {

Thinker::~Thinker() { Cancel(); }

void Thinker::Start(const engine::Position& position, int player, const engine::Settings& settings) {
    Cancel();
    stop_ = false;
    done_ = false;
    thread_ = std::thread([this, position, player, settings] {
        answer_ = engine::ChooseMove(position, player, settings, &stop_);
        done_.store(true, std::memory_order_release);
    });
}

bool Thinker::Done() const { return done_.load(std::memory_order_acquire); }

engine::Move Thinker::Wait() {
    if (thread_.joinable()) thread_.join();
    return answer_;
}

void Thinker::Cancel() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    done_ = false;
}

}  // namespace computer
