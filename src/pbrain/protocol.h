// The gomoku tournament protocol ("pbrain") of a brain: commands in, answers out, one line each. A board,
// the stones of both sides, and the time rules the manager gives; the move itself comes from a chooser.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace pbrain {

// What the manager allows a move: its time (0: no clock), threads (0: the brain's own choice) and memory in
// bytes (0: no limit).
struct Allowance {
    std::chrono::milliseconds budget{0};
    int threads = 0;
    std::uint64_t memory = 0;
};

// The brain's move on `position` (own stones 1, the manager's other player 2) within `allowance`.
using Chooser = std::function<engine::Move(const engine::Position& position, const Allowance& allowance)>;

inline constexpr std::size_t kMaxLine = 4096;  // longer input lines are refused

class Brain {
  public:
    // `about` is the answer to ABOUT.
    Brain(Chooser chooser, std::string about);

    // Takes one input line (without its line end) and appends the answer lines, if any, to `out`.
    void Feed(std::string_view line, std::vector<std::string>& out);
    // True after END.
    bool Ended() const { return ended_; }
    // The board as the brain knows it.
    const engine::Position& Board() const { return position_; }

  private:
    void Command(std::string_view word, std::string_view rest, std::vector<std::string>& out);
    void BoardLine(std::string_view line, std::vector<std::string>& out);
    void Info(std::string_view rest, std::vector<std::string>& out);
    void Start(int width, int height, std::vector<std::string>& out);
    // Plays the brain's move and answers it.
    void Move(std::vector<std::string>& out);
    std::chrono::milliseconds Budget() const;
    // Puts a stone on the board and at the end of the moves, which TAKEBACK takes back from the end.
    void Put(int x, int y, std::uint8_t stone);

    Chooser chooser_;
    std::string about_;
    engine::Position position_;
    engine::Position draft_;               // the stones of a BOARD command until DONE
    std::vector<int> order_, draftOrder_;  // the cells (y * width + x) in the order their stones came
    bool started_ = false, inBoard_ = false, ended_ = false;
    std::int64_t timeoutTurn_ = -1, timeoutMatch_ = -1, timeLeft_ = -1;  // milliseconds; -1 not given
    std::int64_t threads_ = 0, memory_ = 0;
};

// Reads "a,b" of two whole numbers within [0, limit]; spaces around the numbers are allowed.
bool ParsePair(std::string_view text, std::int64_t limit, std::int64_t& a, std::int64_t& b);

}  // namespace pbrain
