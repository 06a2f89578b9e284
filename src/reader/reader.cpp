// The screen reader's words: the game's state compared wait by wait, said as one Finnish sentence after
// another.
#include "reader/reader.h"

#include <algorithm>

#include "game/lines.h"
#include "game/match.h"

namespace reader {
namespace {

// Every word said, in one table.
struct Words {
    const char* marks[3];       // a cell: empty, player 1's, player 2's
    const char* placed[3];      // the mark a player placed
    const char* directions[5];  // a line's, by lineDirection
    const char* around[8];      // the neighbours, clockwise from above
};

// Each row is picked by a number from elsewhere: the first two by a cell's value 0 to 2, the third
// by lineDirection, whose 0 means no line and so has a blank word. The last row must keep the
// order of kAround, since Cursor uses one index for both.
constexpr Words kFinnish{
    {"tyhjä", "risti", "nolla"},
    {"", "ristin", "nollan"},
    {"", "ylöspäin", "oikealle", "yläoikealle", "ylävasemmalle"},
    {"ylhäällä", "yläoikealla", "oikealla", "alaoikealla", "alhaalla", "alavasemmalla", "vasemmalla", "ylävasemmalla"},
};

// The neighbours in the order they are read.
constexpr int kAround[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};

// Cells lie column after column, so column 2, row 1 follows the last row of column 1. Nothing is
// checked here: c and r must be on the board.
int CellOf(const Sight& s, int c, int r) {
    return s.cells[static_cast<std::size_t>((c - 1) * game::kBoardRows + (r - 1))];
}

std::string Number(int n) { return std::to_string(n); }

std::string Scores(const Sight& s) {
    return "Pisteet: pelaaja 1: " + Number(s.score1) + ", pelaaja 2: " + Number(s.score2) + ".";
}

// The space goes in only between sentences, so an empty string still means that nothing has been
// said, which News tests.
void Add(std::string& said, const std::string& sentence) {
    if (!said.empty()) said += ' ';
    said += sentence;
}

}  // namespace

Sight Look() {
    Sight s;
    s.phase = game::CurrentPhase;
    s.mover = game::CurrentPlayer;
    s.col = game::CursorCol;
    s.row = game::CursorRow;
    s.winner = game::Match.winner;
    s.score1 = game::Match.score[1];
    s.score2 = game::Match.score[2];
    std::copy(std::begin(game::Board), std::end(game::Board), s.cells.begin());
    // The order fixes lineDirection (d + 1), and so must match the words in kFinnish.directions:
    // UpRight, at index 2, gives 3, "yläoikealle".
    constexpr game::LineDirection kDirections[] = {game::LineDirection::Up, game::LineDirection::Right,
                                                   game::LineDirection::UpRight, game::LineDirection::UpLeft};
    for (int c = 1; c <= game::kBoardColumns; ++c) {
        for (int r = 1; r <= game::kBoardRows; ++r) {
            const game::PlayerId player = game::CellAt(c, r);
            for (int d = 0; player != 0 && d < 4; ++d) {
                if (!game::LineAt(player, c, r, kDirections[d])) continue;
                s.linePlayer = player;
                s.lineCol = c;
                s.lineRow = r;
                s.lineDirection = d + 1;
                // The first line found in column order ends the search; without one, the line
                // fields keep their zeros.
                return s;
            }
        }
    }
    return s;
}

std::string News(const Sight& before, const Sight& now) {
    using game::Phase;
    const Words& w = kFinnish;
    std::string said;
    const bool empty = std::all_of(now.cells.begin(), now.cells.end(), [](game::CellState c) { return c == 0; });
    // The empty board tells a new game from a return to Move in the middle of one. With no marks
    // to compare, the greeting is the whole news.
    if (now.phase == Phase::Move && before.phase != Phase::Move && empty) {
        return "Uusi peli. " + Scores(now) + " Aloittaa pelaaja " + Number(now.mover) + ".";
    }
    // WinPrompt counts too, because the winning mark may first be seen there.
    if (now.phase == Phase::Move || now.phase == Phase::WinPrompt) {
        for (int c = 1; c <= game::kBoardColumns; ++c) {
            for (int r = 1; r <= game::kBoardRows; ++r) {
                const int mark = CellOf(now, c, r);
                // Only cells that were empty before are told. Several new marks get a sentence
                // each, in board order, not the order of play.
                if (mark == 0 || CellOf(before, c, r) != 0) continue;
                Add(said, "Pelaaja " + Number(mark) + " merkitsi " + w.placed[mark] + ": sarake " + Number(c) +
                              ", rivi " + Number(r) + ".");
            }
        }
        // A line already seen at the last wait is not told again. Its sentence takes the place of
        // the one about the turn.
        if (now.linePlayer != 0 && before.linePlayer == 0) {
            Add(said, "Viisi suorassa, sarakkeesta " + Number(now.lineCol) + " rivistä " + Number(now.lineRow) + " " +
                          w.directions[now.lineDirection] + ". Pelaaja " + Number(now.linePlayer) +
                          " voitti. Paina Enter.");
        } else if (!said.empty() && now.phase == Phase::Move) {
            Add(said, "Vuorossa pelaaja " + Number(now.mover) + ".");
        }
    } else if (now.phase == Phase::Question && before.phase != Phase::Question) {
        const std::string result = now.winner == 0 ? "Tasapeli." : "Voittaja on pelaaja " + Number(now.winner) + ".";
        said = result + " " + Scores(now) + " Haluatko uuden pelin? K tai E.";
    }
    return said;
}

std::string Cursor(const Sight& now) {
    if (now.phase != game::Phase::Move) return "";
    const Words& w = kFinnish;
    std::string around;
    for (int i = 0; i < 8; ++i) {
        const int c = now.col + kAround[i][0], r = now.row + kAround[i][1];
        // The board's edges do not wrap here: at column 1, row 1 only right, below right and below
        // remain.
        if (c < 1 || c > game::kBoardColumns || r < 1 || r > game::kBoardRows) continue;
        const int mark = CellOf(now, c, r);
        if (mark == 0) continue;
        if (!around.empty()) around += ", ";
        around += std::string(w.around[i]) + " " + w.marks[mark];
    }
    return "Kursori: sarake " + Number(now.col) + ", rivi " + Number(now.row) + ", " +
           w.marks[CellOf(now, now.col, now.row)] + ". " +
           (around.empty() ? std::string("Ympärillä ei merkkejä.") : "Ympärillä: " + around + ".") +
           " Vuorossa pelaaja " + Number(now.mover) + ".";
}

// The new sight replaces the old even when there is no news, so a change is told once. At first
// last_ is Busy with no marks, so a first wait in Move on an empty board announces a new game.
std::string Watcher::Wait() {
    const Sight now = Look();
    std::string said = News(last_, now);
    last_ = now;
    return said;
}

}  // namespace reader
