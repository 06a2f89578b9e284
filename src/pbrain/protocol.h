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

// The brain's move on `position` (own stones 1, the manager's other player 2) within `budget` (0: no clock).
using Chooser = std::function<engine::Move(const engine::Position& position, std::chrono::milliseconds budget)>;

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

    Chooser chooser_;
    std::string about_;
    engine::Position position_;
    engine::Position draft_;  // the stones of a BOARD command until DONE
    bool started_ = false, inBoard_ = false, ended_ = false;
    std::int64_t timeoutTurn_ = -1, timeoutMatch_ = -1, timeLeft_ = -1;  // milliseconds; -1 not given
};

// Reads "a,b" of two whole numbers within [0, limit]; spaces around the numbers are allowed.
bool ParsePair(std::string_view text, std::int64_t limit, std::int64_t& a, std::int64_t& b);

}  // namespace pbrain
