// The mouse and touch: a click or a tap on the picture turns into the keys a player would press there.
// On the board it walks the cursor to the cell by the shortest way round the wrap, one arrow each time the
// game has read the one before, and presses Enter; on the title and during "Paina ENTER" it is a key; at
// the replay question it answers with the letter clicked. The game sees only keys. A finger covers more
// than a cell, so a tap on the board only walks the cursor there, and a tap on the cursor's cell places.
#pragma once

#include <cstdint>
#include <optional>

#include "computer/game_view.h"
#include "platform/keyboard.h"

namespace pointer {

// A cell of the board, 1-based as the game counts them.
struct Cell {
    int col, row;
};

// The cell under a point of the 320 x 200 picture, or none off the board.
std::optional<Cell> CellAtPoint(int x, int y);

// The answer a click at a point of the results screen gives: on the question's yes letter yes, on its no
// letter no (in Finnish "K" and "e", in English "Y" and "n"), none elsewhere.
std::optional<pc::BiosKey> AnswerAtPoint(int x, int y);

// How a walk on the board ends: with the mark placed (a click), or with the cursor on the cell unless it
// stood there already (a tap).
enum class Placing : std::uint8_t { AtOnce, OnTheCursor };

// A click's keys, frame by frame, on copies of the game's state.
class Walker {
  public:
    // A click at a point of the picture on the screen the view shows: the key to type at once, if any. On
    // the board it starts a walk to the cell (from wherever the cursor stands, a walk under way too).
    std::optional<pc::BiosKey> Click(const computer::GameView& view, int x, int y, Placing placing = Placing::AtOnce);

    // The next key of the walk: an arrow or the closing Enter, once the game has read every key before it
    // (keysWaiting false). A walk ends at its Enter, when the board no longer waits for a move, or when the
    // turn has passed meanwhile (an Enter from the keyboard), so that it never places the other's mark.
    std::optional<pc::BiosKey> OnFrame(const computer::GameView& view, bool keysWaiting);

    // True while a walk is under way.
    bool Walking() const { return target_.has_value(); }

  private:
    std::optional<Cell> target_;
    int mover_ = 0;      // whose move the walk is for
    bool place_ = true;  // the walk ends with Enter
};

// Installs the pointer as a typist that takes the backends' clicks.
void Start();

// A tap of a finger at a point of the 320 x 200 picture (the backends' clicks are the mouse's).
void Tap(int x, int y);

// Removes it.
void Stop();

}  // namespace pointer
