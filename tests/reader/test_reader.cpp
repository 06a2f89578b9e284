// The screen reader's words from two sights of the game: what is news from one wait to the next, and the
// cursor's neighbours at the board's edge.
#include <gtest/gtest.h>

#include <string>

#include "reader/reader.h"

namespace {

using game::Phase;

// Gives a sight that waits for a move with the cursor on column 15, row 9; the cases change only
// what they need from it.
reader::Sight Board(int mover) {
    reader::Sight s;
    s.phase = Phase::Move;
    s.mover = mover;
    s.col = 15;
    s.row = 9;
    return s;
}

// Columns and rows count from 1 and the cells lie column after column, so (3, 4) is index 2 * 17 +
// 3 = 37. Nothing checks the range. The sight is changed in place.
reader::Sight& Mark(reader::Sight& s, int c, int r, int player) {
    s.cells[static_cast<std::size_t>((c - 1) * game::kBoardRows + (r - 1))] = static_cast<game::CellState>(player);
    return s;
}

TEST(Reader, SaysWhatChangedSinceTheLastWait) {
    reader::Sight title;
    title.phase = Phase::Title;
    reader::Sight one = Board(1);
    Mark(one, 15, 9, 2);
    // Copied from "one", so the nought at (15, 9) stands in both sights and is not news.
    reader::Sight two = one;
    two.mover = 2;
    Mark(two, 3, 4, 1);
    Mark(two, 30, 17, 1);  // two marks at one wait: both said, column by column
    reader::Sight won = one;
    won.phase = Phase::WinPrompt;
    Mark(won, 16, 9, 2);
    // Only columns 15 and 16 of row 9 are marked here, so the words about five in a row rest on
    // these line fields and not on a count of marks. The mover is still 1, yet player 2 is named
    // the winner.
    won.linePlayer = 2;
    won.lineCol = 12;
    won.lineRow = 9;
    won.lineDirection = 2;
    // Built afresh with an empty board: marks that vanish between "won" and this sight must add no
    // words.
    reader::Sight question;
    question.phase = Phase::Question;
    question.winner = 2;
    question.score2 = 1;
    reader::Sight draw = question;
    draw.winner = 0;
    reader::Sight busy = one;
    busy.phase = Phase::Busy;

    const struct {
        const char* what;
        reader::Sight before, now;
        std::string said;
    } kCases[] = {
        {"a new game", title, Board(2), "Uusi peli. Pisteet: pelaaja 1: 0, pelaaja 2: 0. Aloittaa pelaaja 2."},
        {"the cursor moved", Board(1),
         [] {
             // Only the cursor's column differs from the sight before, and that alone is not news.
             auto s = Board(1);
             s.col = 16;
             return s;
         }(),
         ""},
        {"a mark", Board(2), one, "Pelaaja 2 merkitsi nollan: sarake 15, rivi 9. Vuorossa pelaaja 1."},
        {"two marks", one, two,
         "Pelaaja 1 merkitsi ristin: sarake 3, rivi 4. Pelaaja 1 merkitsi ristin: sarake 30, rivi 17. Vuorossa "
         "pelaaja 2."},
        {"the mark that makes five", one, won,
         "Pelaaja 2 merkitsi nollan: sarake 16, rivi 9. Viisi suorassa, sarakkeesta 12 rivistä 9 oikealle. Pelaaja "
         "2 voitti. Paina Enter."},
        {"the line once only", won, won, ""},
        {"the results", won, question,
         "Voittaja on pelaaja 2. Pisteet: pelaaja 1: 0, pelaaja 2: 1. Haluatko uuden pelin? K tai E."},
        {"the results once only", question, question, ""},
        {"a draw", busy, draw, "Tasapeli. Pisteet: pelaaja 1: 0, pelaaja 2: 1. Haluatko uuden pelin? K tai E."},
        {"busy in between", one, busy, ""},
    };
    for (const auto& c : kCases) EXPECT_EQ(reader::News(c.before, c.now), c.said) << c.what;
}

// In the corner only the neighbours on the board are read; an empty cursor's cell says so.
TEST(Reader, ReadsTheCursorsCellAndTheMarksAroundIt) {
    reader::Sight s = Board(1);
    s.col = 30;
    s.row = 1;
    EXPECT_EQ(reader::Cursor(s), "Kursori: sarake 30, rivi 1, tyhjä. Ympärillä ei merkkejä. Vuorossa pelaaja 1.");
    Mark(s, 29, 2, 2);
    Mark(s, 29, 1, 1);
    // This mark is on the cursor's own cell: it turns "tyhjä" into "risti" and is not listed among
    // the neighbours.
    Mark(s, 30, 1, 1);
    EXPECT_EQ(
        reader::Cursor(s),
        "Kursori: sarake 30, rivi 1, risti. Ympärillä: alavasemmalla nolla, vasemmalla risti. Vuorossa pelaaja 1.");
    // The board and cursor stay as they were; the phase alone silences the answer.
    s.phase = Phase::Question;
    EXPECT_EQ(reader::Cursor(s), "");
}

}  // namespace
