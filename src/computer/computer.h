// The computer player: a second typist at the keyboard that plays one side, or both in a demonstration.
// When the board waits for its move it thinks on another thread while the frames go on, then walks the
// cursor there one cell every few frames by the shortest way round the board's wrap and presses Enter.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "computer/game_view.h"
#include "computer/thinker.h"
#include "platform/keyboard.h"

namespace computer {

enum class Side : std::uint8_t { None, Player1, Player2, Both };

struct Options {
    Side side = Side::None;
    int level = 2;                     // 1 helppo, 2 normaali, 3 vaikea, 4 mestari
    bool lockstep = false;             // a virtual clock: frames wait for the engine once the pause is over, and the
                                       // engine thinks on one thread, so that its moves repeat
    void (*thinking)(bool) = nullptr;  // told when the computer starts and stops thinking over a move, so
                                       // that a window can say so beside the game's picture
};

// Frames between two of the computer's keys on the board, and the least it pauses before the first.
inline constexpr std::uint64_t kStepFrames = 5;
inline constexpr std::uint64_t kPauseFrames = 21;
// The demonstration answers the title, "Paina ENTER" and the question after three seconds.
inline constexpr std::uint64_t kDemoFrames = 210;

// "1", "2" or "both"; false for anything else.
bool ParseSide(std::string_view text, Side& side);

// "1" to "4"; false for anything else.
bool ParseLevel(std::string_view text, int& level);

// The key that answers the replay question yes or no in the game's language: the yes letter as Shift types
// it (a capital, as the question shows it), the no letter as it is typed alone (a small one).
pc::BiosKey AnswerKey(bool yes);

// The key that moves the cursor one cell from (col, row) towards (toCol, toRow) by the shortest way with
// the wrap, columns first; Enter once it is there.
pc::BiosKey StepTowards(int col, int row, int toCol, int toRow);

// The player's decisions, frame by frame, on copies of the game's state.
class Player {
  public:
    // seed varies the engine's choices beside the game's own seed (0 leaves them to the game's).
    Player(const Options& options, std::uint64_t seed);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // True when the view is the board waiting for a side this player plays.
    bool HoldsTurn(const GameView& view) const;

    // The key to type at this frame, if any. keysWaiting tells whether the game has yet to read a key.
    std::optional<pc::BiosKey> OnFrame(const GameView& view, std::uint64_t frame, bool keysWaiting);

  private:
    enum class Stage : std::uint8_t { Idle, Thinking, Walking, Entered };

    Options options_;
    std::uint64_t seed_;
    Thinker thinker_;
    Stage stage_ = Stage::Idle;
    int planMarks_ = -1, planMover_ = 0;  // the position the current plan is for
    int targetCol_ = 0, targetRow_ = 0;
    std::uint64_t stageFrame_ = 0, lastKeyFrame_ = 0;
    Screen screen_ = Screen::Other;
    std::uint64_t screenFrame_ = 0;
    bool answered_ = false;  // the demonstration has answered the screen it is on
    std::uint64_t games_ = 0;

    bool toldThinking_ = false;  // what options_.thinking was last told

    std::optional<pc::BiosKey> Decide(const GameView& view, std::uint64_t frame, bool keysWaiting);
    std::optional<pc::BiosKey> OnBoard(const GameView& view, std::uint64_t frame, bool keysWaiting);
    std::optional<pc::BiosKey> Demonstrate(std::uint64_t frame);
};

// Installs the computer as the keyboard's second typist (Side::None installs nothing).
void Start(const Options& options);

// Removes it, ending a search that is still going.
void Stop();

}  // namespace computer
