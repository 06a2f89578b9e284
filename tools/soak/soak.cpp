// The soak driver: random key streams over the headless backend, with a model of the game checked at every key.
#include "soak/soak.h"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

#include "engine/mix.h"
#include "game/match.h"
#include "game/state.h"
#include "platform/bios_keys.h"
#include "platform/headless/headless.h"
#include "platform/key_queue.h"
#include "platform/terminal.h"
#include "platform/vga.h"
#include "runtime/runtime.h"
#include "screen/palette.h"

namespace soak {
namespace {
constexpr int kCells = game::kBoardColumns * game::kBoardRows;
// The visible picture, 320 by 200 pixels of one byte each, so 64000 bytes. The video window is
// larger, and CheckPastThePicture watches the bytes that follow.
constexpr std::uint32_t kPictureBytes = pc::kScreenWidth * pc::kScreenHeight;

// Frames without a key read after which a match counts as hung (about 24 minutes of virtual time; the
// longest pause of the stream is 10 seconds).
constexpr std::uint64_t kHangFrames = 100000;
// Wall-clock seconds after which a match process is stopped as hung.
constexpr unsigned kHangSeconds = 300;

// SplitMix64: small, fast and good enough to spread key streams.
struct Random {
    std::uint64_t state = 0;
    std::uint64_t Next() { return engine::SplitMix(state); }
    // n must not be zero, since the value is the remainder of a division by it.
    std::uint64_t Below(std::uint64_t n) { return Next() % n; }
    // Both ends are included: Between(5, 40) draws Below(36), 0 to 35, and adds 5. lo must not
    // exceed hi.
    std::uint64_t Between(std::uint64_t lo, std::uint64_t hi) { return lo + Below(hi - lo + 1); }
};

// Depends on nothing but the two numbers, so match 7 of a seed gets the same keys whether it runs
// alone, in sequence or in a forked process. The + 1 keeps match 0 from losing the index term to a
// multiplication by zero.
std::uint64_t MatchSeed(std::uint64_t seed, std::uint64_t index) {
    Random r{seed * 0x100000001B3ull ^ (index + 1) * engine::kGoldenGamma};
    return r.Next();
}

// What a match process sends back: plain bytes through a pipe.
struct Report {
    // Plain fields only: RunMatch clears the Checker that holds a Report with memset, and
    // ChildMain writes its bytes raw to the pipe, so a string or a heap pointer would not survive.
    // wins is indexed by player, 1 or 2; entry 0 stays unused because games ended by Esc go to
    // draws.
    std::uint64_t keysTyped, keysDropped, keysRead, games, wins[3], draws, checks, failed, frames, virtualMs;
    long rssStartKb, rssEndKb, residentEndKb;
    long long heapEndBytes;
    int exitCode;  // the program's, or -1 when it did not end through pc::Exit
    int failures;  // entries used in failure
    char failure[4][200];
};

// Thrown by Observe from inside the running game, to unwind out of game::MainSequence when no key
// has been read for too long; RunMatch catches it and records a failure.
struct Hang {};

constexpr pc::BiosKey kUp = pc::kKeyUp, kDown = pc::kKeyDown, kLeft = pc::kKeyLeft, kRight = pc::kKeyRight;
constexpr pc::BiosKey kEnter = pc::kKeyEnter, kEsc = pc::kKeyEsc;

pc::BiosKey KeyOf(char c) {
    pc::BiosKey key{};
    (void)formats::KeyForToken(std::string_view(&c, 1), key);
    return key;
}

// ---- The key stream -------------------------------------------------------------------------------

struct Stream {
    // The one source of chance for a match: the time of day, the steps and the keys all draw from
    // it in order. One draw more or less anywhere shifts everything after it, so a recorded seed,
    // index and budget then no longer repeat the same match.
    Random random;
    std::uint64_t budget = 0;      // keys to type before steering the match to its end
    std::uint64_t generated = 0;   // keys handed to the backend
    std::uint64_t steering = 0;    // Esc steps given after the budget ran out
    std::size_t lastStepKeys = 0;  // keys of the step handed out last, the one typed next
    pc::BiosKey queued[256];       // a motif or a held key, handed out one step at a time
    int queuedCount = 0, queuedNext = 0;
} stream;

// w is drawn once from 0 to 999 and each test takes off the share of the kinds before it: arrows
// 440, Enter 230, Esc 4, the seven chosen letters 30, any letter 150, digits 60, and 86 left for
// signs. For example 675 becomes 235, then 5, then 1, which picks the 'k' of "KkEeHPM". Esc is
// kept rare because it ends a game, and games should run long enough to be won.
pc::BiosKey RandomKey() {
    Random& r = stream.random;
    std::uint64_t w = r.Below(1000);
    if (w < 440) {
        const pc::BiosKey arrows[4] = {kUp, kDown, kLeft, kRight};
        return arrows[w % 4];
    }
    if ((w -= 440) < 230) return kEnter;
    if ((w -= 230) < 4) return kEsc;
    if ((w -= 4) < 30) return KeyOf("KkEeHPM"[w % 7]);
    if ((w -= 30) < 150) return KeyOf(static_cast<char>(w % 2 ? 'a' + r.Below(26) : 'A' + r.Below(26)));
    if ((w -= 150) < 60) return KeyOf(static_cast<char>('0' + r.Below(10)));
    static const char kOthers[] = "!\"#$%&'()*+,-./:;<=>?@\\^_`{|}~";
    // The - 1 leaves out the string's closing zero.
    return KeyOf(kOthers[r.Below(sizeof kOthers - 1)]);
}

// Keys past the 256th are dropped silently. The callers stay far below that: a motif is 21 keys
// and a held key at most 40.
void Queue(pc::BiosKey key) {
    if (stream.queuedCount < 256) stream.queued[stream.queuedCount++] = key;
}

// Moves that make a line of five for the player who moves first in them, if the cells are free: along a
// row, a column and both diagonals; the arrows are sometimes typed as the letters with their codes.
void QueueMotif() {
    // Each round places one mark for the first player and one for the second, then moves to the
    // first player's next cell. In case 0, from column c and row r, the first player gets (c, r),
    // the second (c, r + 1), and up and right lead to (c + 1, r). Case 1 does the same down a
    // column, case 2 down to the right and case 3 down to the left.
    Random& r = stream.random;
    const bool letters = r.Below(2) == 0;
    const pc::BiosKey up = letters ? KeyOf('H') : kUp, down = letters ? KeyOf('P') : kDown;
    const pc::BiosKey left = letters ? KeyOf('K') : kLeft, right = letters ? KeyOf('M') : kRight;
    const std::uint64_t kind = r.Below(4);
    for (int i = 0; i < 4; ++i) {
        Queue(kEnter);
        switch (kind) {
            case 0:
                Queue(down);
                Queue(kEnter);
                Queue(up);
                Queue(right);
                break;
            case 1:
                Queue(right);
                Queue(kEnter);
                Queue(left);
                Queue(down);
                break;
            case 2:
                Queue(right);
                Queue(kEnter);
                Queue(down);
                break;
            default:
                Queue(left);
                Queue(kEnter);
                Queue(down);
                break;
        }
    }
    // Four rounds leave each player with four marks; this Enter places the first player's fifth,
    // before the other can reach five.
    Queue(kEnter);
}

void RandomGroup(formats::ScriptStep& step, std::uint64_t lo, std::uint64_t hi) {
    const std::uint64_t n = stream.random.Between(lo, hi);
    for (std::uint64_t i = 0; i < n; ++i) step.keys.push_back(RandomKey());
}

// The key source that RunMatch gives to the backend, asked for one step at a time. Returning false
// means there are no more keys, which ends the match with ScriptEnded and counts as a failure.
bool NextStep(formats::ScriptStep& step) {
    Random& r = stream.random;
    step = formats::ScriptStep();
    // Tested before the queue, so a motif or held key is cut short when the budget runs out. The
    // total can still pass the budget, as a step is never split: with 499 of 500 keys given, a
    // group of 80 brings it to 579.
    if (stream.generated >= stream.budget) {
        // Esc ends the title, a game, the pulse's wait and the match at the question.
        if (++stream.steering > 64) return false;
        step.keys.push_back(kEsc);
    } else if (stream.queuedNext < stream.queuedCount) {
        step.keys.push_back(stream.queued[stream.queuedNext++]);
    } else {
        // Both go back to zero before a refill, because Queue appends at queuedCount; without this
        // the array would fill up over the match and later motifs would be lost.
        stream.queuedCount = stream.queuedNext = 0;
        // In thousandths: 640 single keys, 100 groups, 90 single keys at a set time, 50 groups at
        // a set time, 20 with no wait, 30 after a pause, 40 motifs, 20 held keys and 10 floods.
        const std::uint64_t kind = r.Below(1000);
        if (kind < 640) {
            step.keys.push_back(RandomKey());
        } else if (kind < 740) {
            RandomGroup(step, 2, 6);  // typed in one instant
        } else if (kind < 830) {
            step.timed = true;  // lands in whatever the game is doing: a fade, the pulse, a screen being built
            step.waitMs = r.Below(400);
            step.keys.push_back(RandomKey());
        } else if (kind < 880) {
            step.timed = true;
            step.waitMs = r.Below(1500);
            RandomGroup(step, 2, 10);
        } else if (kind < 900) {
            step.timed = true;  // the very next platform call
            RandomGroup(step, 1, 3);
        } else if (kind < 930) {
            step.timed = true;  // a pause
            step.waitMs = r.Between(1000, 10000);
            step.keys.push_back(RandomKey());
        } else if (kind < 970) {
            QueueMotif();
            // The first queued key goes out in this step; the branch above hands out the others,
            // one a call.
            step.keys.push_back(stream.queued[stream.queuedNext++]);
        } else if (kind < 990) {
            const pc::BiosKey held = RandomKey();  // a held key repeating
            for (std::uint64_t n = r.Between(5, 40); n > 0; --n) Queue(held);
            step.keys.push_back(stream.queued[stream.queuedNext++]);
        } else {
            step.timed = r.Below(2) == 0;  // more than the buffer holds
            step.waitMs = step.timed ? r.Below(2000) : 0;
            // At least 17 keys, one more than the buffer's 16, so that even an empty buffer must
            // drop some when they arrive together.
            RandomGroup(step, 17, 80);
        }
    }
    // OnTyped takes the step's size from lastStepKeys, so this relies on each step being typed
    // before the next one is asked for.
    stream.generated += step.keys.size();
    stream.lastStepKeys = step.keys.size();
    return true;
}

// ---- The model and the checks -----------------------------------------------------------------------

struct Model {
    // Laid out like game::Board, column after column, because BoardAsModelled compares the two
    // byte by byte.
    game::CellState board[kCells];
    int marks;
    int col, row;
    game::PlayerId mover;
    std::int16_t score[3];
    game::PlayerId lastWinner;  // of the last game that ended
    bool betweenGames;          // no game running: before the first, or since one ended
    bool anyGameEnded;
    // The model scores a win as soon as the key is read, while the game announces it some time
    // later. Until then the game's score may stand one behind, and ScoresAsModelled allows for it
    // where told to.
    bool winPending;  // a move completed a line whose announcement has not been seen yet
    game::PlayerId pendingWinner;
};

struct Checker {
    // Cleared with memset at the start of each match, so all members must be plain data. It is
    // global because the observer is handed just an event and a key.
    Model model;
    // The game's board as it was at the last key read, for the check that a set cell keeps its
    // mark.
    game::CellState previous[kCells];
    std::size_t queueShadow;  // keys in the buffer after the last event
    std::uint64_t framesSinceRead;
    bool sawGameOver;
    std::uint64_t announcements;
    std::uint64_t seed, index, budget;
    Report report;
} check;

// Each kind of failure is described once a match, at its first occurrence; all are counted.
void Failed(const char* what) {
    ++check.report.failed;
    // A match keeps at most four descriptions; further failures still count in failed.
    if (check.report.failures >= 4) return;
    for (int i = 0; i < check.report.failures; ++i) {
        // A stored entry begins with its description and goes on with the place, so comparing the
        // length of the description alone finds a repeat whatever the key or frame.
        if (std::strncmp(check.report.failure[i], what, std::strlen(what)) == 0) return;
    }
    std::snprintf(check.report.failure[check.report.failures++], sizeof check.report.failure[0],
                  "%s (match %llu of seed %llu, key budget %llu; at key read %llu, frame %llu)", what,
                  static_cast<unsigned long long>(check.index), static_cast<unsigned long long>(check.seed),
                  static_cast<unsigned long long>(check.budget), static_cast<unsigned long long>(check.report.keysRead),
                  static_cast<unsigned long long>(headless::Frames()));
}

void Check(bool ok, const char* what) {
    ++check.report.checks;
    if (!ok) Failed(what);
}

bool BoardEmpty() {
    for (game::CellState c : game::Board) {
        if (c != 0) return false;
    }
    return true;
}

// Columns and rows count from 1, and a whole column lies together: (1, 1) is 0 and (2, 1) is
// kBoardRows. Check InRange first, as column 0 would give a negative index.
int Index(int c, int r) { return (c - 1) * game::kBoardRows + (r - 1); }

bool InRange(int c, int r) { return c >= 1 && c <= game::kBoardColumns && r >= 1 && r <= game::kBoardRows; }

// Our own test of five in a row through a newly placed mark, independent of the game's scan.
bool CompletesLine(int c, int r, game::PlayerId p) {
    // Walks from the new mark up to four cells each way along every axis and stops at the first
    // cell that is not p's. With marks in columns 3, 4, 6 and 7 and the new one in column 5, the
    // run is 1 + 2 + 2 = 5. Longer runs count too. InRange comes before the board access, so a
    // line neither wraps round an edge nor reads outside the array.
    static const int kAxes[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    for (const auto& axis : kAxes) {
        int run = 1;
        for (int sign = -1; sign <= 1; sign += 2) {
            for (int k = 1; k < 5; ++k) {
                const int ck = c + sign * k * axis[0], rk = r + sign * k * axis[1];
                if (!InRange(ck, rk) || check.model.board[Index(ck, rk)] != p) break;
                ++run;
            }
        }
        if (run >= 5) return true;
    }
    return false;
}

bool DacIs(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    std::uint8_t r, g, b;
    pc::DacRead(index, r, g, b);
    return r == red && g == green && b == blue;
}

// With announcementMayLag, the pending winner's expected score is one lower: if the model says 3
// and the line has not been announced, the game must still say 2. The other player's score must
// match exactly in either case.
bool ScoresAsModelled(bool announcementMayLag) {
    for (game::PlayerId p = 1; p <= 2; ++p) {
        int expected = check.model.score[p];
        if (announcementMayLag && check.model.winPending && check.model.pendingWinner == p) --expected;
        if (game::Match.score[p] != expected) return false;
    }
    return true;
}

// Called at each retrace and each key read. It acts on the flag's change from 0 to 1, so the
// sequence 0, 1, 1, 0, 1 counts two announcements. The winner and the raised score are checked at
// the first sight of the flag, so the game must have set all three before its next retrace or key
// read.
void TrackAnnouncement() {
    Model& m = check.model;
    Check(game::GameOver <= 1, "the game-over flag is 0 or 1");
    if (game::GameOver == 1 && !check.sawGameOver) {
        check.sawGameOver = true;
        ++check.announcements;
        Check(m.winPending, "a line is announced only when a move completes one");
        Check(game::Match.winner == m.pendingWinner, "the winner announced is the player who completed the line");
        m.winPending = false;
        Check(ScoresAsModelled(false), "the winner's score rises by one with the announcement");
    }
    if (game::GameOver == 0) check.sawGameOver = false;
}

// Nothing in the game writes past the visible picture, so the rest of the window stays as the mode set
// left it; a stray write there shows up at the next frame or key.
void CheckPastThePicture() {
    // 65536 - 64000 = 1536 zero bytes to compare with.
    static const std::uint8_t kZero[pc::kVideoWindowSize - kPictureBytes] = {};
    Check(std::memcmp(pc::videoWindow + kPictureBytes, kZero, sizeof kZero) == 0,
          "nothing is written past the picture (offsets 64000 to 65535 of the window)");
}

void GeneralChecks() {
    bool cells = true;
    for (game::CellState c : game::Board) cells = cells && c <= 2;
    Check(cells, "every cell is 0, 1 or 2");
    CheckPastThePicture();
    Check(game::Match.winner <= 2, "the winner field is 0, 1 or 2");
    Check(game::Match.score[1] >= 0 && game::Match.score[2] >= 0, "the scores are never negative");

    // A mark may vanish only when the whole board is empty and the model has no game running; a
    // single cell cleared, or a mark turned into the other player's, fails even between games.
    const bool cleared = BoardEmpty();
    bool kept = true;
    for (int i = 0; i < kCells; ++i) kept = kept && (check.previous[i] == 0 || game::Board[i] == check.previous[i]);
    Check(kept || (cleared && check.model.betweenGames), "a cell never changes once set during a game");
    // Copied last, since the comparison above needs the board of the previous key read.
    std::memcpy(check.previous, game::Board, sizeof game::Board);
}

void StartModelGame() {
    Model& m = check.model;
    std::memset(m.board, 0, sizeof m.board);
    m.marks = 0;
    m.col = 15;
    m.row = 9;
    // Taken from the game, not predicted: the model does not know who begins, and OnKeyRead has
    // just checked that it is player 1 or 2. The scores and the last winner carry over from game
    // to game.
    m.mover = game::CurrentPlayer;
    m.betweenGames = false;
}

// A winner of 0 stands for a game ended by Esc: it counts as a draw, leaves the scores alone and
// makes 0 the value expected in the game's winner field.
void EndModelGame(game::PlayerId winner) {
    Model& m = check.model;
    m.betweenGames = true;
    m.anyGameEnded = true;
    m.lastWinner = winner;
    ++check.report.games;
    if (winner == 0) {
        ++check.report.draws;
    } else {
        m.winPending = true;
        m.pendingWinner = winner;
        ++m.score[winner];
        ++check.report.wins[winner];
    }
}

void ModelPlace() {
    Model& m = check.model;
    game::CellState& cell = m.board[Index(m.col, m.row)];
    if (cell != 0) return;  // Enter on a taken cell changes nothing
    cell = m.mover;
    ++m.marks;
    // Kept before the turn passes, because the line test needs the player who has just placed the
    // mark. The turn passes on a winning move too.
    const game::PlayerId mover = m.mover;
    m.mover = mover == 1 ? 2 : 1;
    if (CompletesLine(m.col, m.row, mover)) EndModelGame(mover);
}

// What the key loop does with one key, both codes of an extended key in turn.
void ModelKey(pc::BiosKey key) {
    // An extended key has character 0 and delivers two codes, 0 and then its scan code; a plain
    // key delivers its character alone. An 'H' therefore moves the cursor up just as the up arrow
    // does, the letter's code being the arrow's scan code. The loop stops once a code ends the
    // game, so that no second code acts on a finished board.
    Model& m = check.model;
    const std::uint8_t codes[2] = {key.character, key.scan};
    const int count = key.character == 0 ? 2 : 1;
    for (int i = 0; i < count && !m.betweenGames; ++i) {
        switch (codes[i]) {
            case kScanUp:
                --m.row;
                break;
            case kScanDown:
                ++m.row;
                break;
            case kScanLeft:
                --m.col;
                break;
            case kScanRight:
                ++m.col;
                break;
            case kKeyEnter:
                ModelPlace();
                break;
            case kKeyEsc:
                EndModelGame(0);
                break;
            default:
                break;
        }
        // A code moves the cursor by at most one cell, so testing one past each edge is enough:
        // column 0 becomes the last column and the column after the last becomes 1.
        if (m.col > game::kBoardColumns) m.col = 1;
        if (m.col == 0) m.col = game::kBoardColumns;
        if (m.row > game::kBoardRows) m.row = 1;
        if (m.row == 0) m.row = game::kBoardRows;
    }
}

bool BoardAsModelled() { return std::memcmp(game::Board, check.model.board, sizeof game::Board) == 0; }

int MarksOnBoard() {
    int n = 0;
    for (game::CellState c : game::Board) n += c != 0;
    return n;
}

// The game has dealt with all earlier keys but not yet with this one, so its state is compared
// with the model first, and the key is applied to the model at the end.
void OnKeyRead(pc::BiosKey key) {
    Model& m = check.model;
    ++check.report.keysRead;
    check.framesSinceRead = 0;
    check.queueShadow = pc::KeyQueueSize();
    TrackAnnouncement();
    GeneralChecks();

    if (BoardKeyLoopWaiting()) {
        // The first read by the key loop after the start or after a finished game is the sign that
        // a new game has begun. The model is started from here, after the opening position has
        // been checked.
        if (m.betweenGames) {
            Check(BoardEmpty(), "a new game starts on an empty board");
            Check(game::CursorCol == 15 && game::CursorRow == 9,
                  "a new game starts with the cursor at column 15, row 9");
            Check(game::CurrentPlayer == 1 || game::CurrentPlayer == 2, "the first mover is player 1 or 2");
            Check(!m.winPending, "a completed line is announced before the next game starts");
            Check(ScoresAsModelled(false), "the scores equal the wins announced, and Esc never changes them");
            if (m.anyGameEnded)
                Check(game::Match.winner == m.lastWinner, "the winner field names the last game's winner");
            StartModelGame();
        } else {
            Check(BoardAsModelled(), "the board holds the marks of the Enters on empty cells, in the movers' marks");
            Check(MarksOnBoard() == m.marks, "the marks on the board equal the Enters on empty cells");
            Check(game::CursorCol == m.col && game::CursorRow == m.row,
                  "the cursor moves with the arrows and wraps at the edges");
            Check(game::CurrentPlayer == m.mover, "the turn passes with each mark placed, and only then");
            Check(ScoresAsModelled(false), "the scores equal the wins announced, and Esc never changes them");
        }
        // Only keys read by the board's key loop reach the model; those read by the title, the
        // flushes or the question must leave board and scores as they are.
        ModelKey(key);
    } else {
        Check(m.betweenGames, "during a game every key is read with the cursor showing on the board");
        Check(BoardAsModelled() || BoardEmpty(), "between games the board is as the game left it, or cleared");
        Check(ScoresAsModelled(true), "the scores equal the wins announced, and Esc never changes them");
    }
}

void OnTyped() {
    const std::size_t n = stream.lastStepKeys;
    const std::size_t size = pc::KeyQueueSize();
    // With 10 keys in the buffer and 20 typed, room is 6, so taken must be 6 and 14 count as
    // dropped. queueShadow has to be refreshed at each read as well as here, or the difference
    // would mix keys read with keys typed.
    const std::size_t room = pc::kKeyQueueCapacity - check.queueShadow;
    const std::size_t taken = size - check.queueShadow;
    Check(taken == std::min(n, room), "the keyboard buffer takes keys up to 16 and drops the rest");
    check.report.keysTyped += n;
    check.report.keysDropped += n - taken;
    check.queueShadow = size;
}

void Observe(headless::Event event, pc::BiosKey key) {
    switch (event) {
        case headless::Event::Retrace:
            // OnKeyRead sets the count back to zero, so this measures frames since the last key
            // and not the length of the match.
            if (++check.framesSinceRead > kHangFrames) throw Hang{};
            TrackAnnouncement();
            CheckPastThePicture();
            break;
        case headless::Event::Typed:
            OnTyped();
            break;
        case headless::Event::KeyRead:
            OnKeyRead(key);
            break;
    }
}

// Returns the field's number, in kB for the files used here, or -1 when the file cannot be opened
// or has no such field. The name must start the line and be followed by a colon, so that a longer
// name with the same beginning does not match.
long ProcKb(const char* path, const char* field) {
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return -1;
    char line[256];
    long value = -1;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
            value = std::strtol(line + n + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return value;
}

// The console goes into a buffer, so that the farewell can be checked and standard output stays clean.
char consoleText[16384];

std::FILE* CaptureConsole() {
    // Cleared for each match, or an earlier match's farewell would satisfy the check of this one.
    // The stream gets one byte less than the buffer, so the text always ends in a zero and strlen
    // can be used on it.
    std::memset(consoleText, 0, sizeof consoleText);
    std::FILE* f = fmemopen(consoleText, sizeof consoleText - 1, "w");
    if (f != nullptr) pc::TerminalConfigure(f, {true, true});
    return f;
}

void ReleaseConsole(std::FILE* f) {
    // The terminal is pointed back to standard output before the stream is closed, so that it
    // never holds a closed one.
    pc::TerminalConfigure(stdout, {true, true});
    if (f != nullptr) std::fclose(f);
}

bool EndsWith(const char* text, std::size_t length, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return length >= n && std::memcmp(text + length - n, tail, n) == 0;
}

void RunMatch(std::uint64_t seed, std::uint64_t index, std::uint64_t budget, Report& out) {
    // The order matters: the game and backend are reset first, then the checker and the stream are
    // set up, and only then are the callbacks that use them installed.
    ResetGame();
    std::memset(&check, 0, sizeof check);
    check.model.betweenGames = true;
    check.seed = seed;
    check.index = index;
    check.budget = budget;
    check.report.exitCode = -1;
    stream = Stream();
    stream.random.state = MatchSeed(seed, index);
    stream.budget = budget;

    std::FILE* console = CaptureConsole();
    Random& r = stream.random;
    // Values in braces are evaluated from left to right, so hour, minute, second and hundredth
    // take their draws in a fixed order and a seed always gives the same clock.
    headless::SetTimeOfDay({static_cast<std::uint8_t>(r.Below(24)), static_cast<std::uint8_t>(r.Below(60)),
                            static_cast<std::uint8_t>(r.Below(60)), static_cast<std::uint8_t>(r.Below(100))});
    headless::SetKeySource(NextStep);
    headless::SetObserver(Observe);
    check.report.rssStartKb = PeakRssKb();

    bool exited = false;
    // The game leaves its main sequence by an exception: ProgramExit for its own end, ScriptEnded
    // when NextStep refuses more keys, Hang from the observer. The last two leave exitCode at -1,
    // which Add counts as an abnormal end.
    try {
        game::MainSequence();
    } catch (const headless::ProgramExit& e) {
        exited = true;
        check.report.exitCode = e.code;
    } catch (const headless::ScriptEnded&) {
        Failed("the match did not end: the keys ran out");
    } catch (const Hang&) {
        Failed("no key was read for 100000 frames");
    }
    headless::SetObserver(nullptr);
    // The stream is buffered; without the flush the end of the farewell might not be in
    // consoleText yet when its length is taken.
    if (console != nullptr) std::fflush(console);
    const std::size_t length = std::strlen(consoleText);

    Check(exited && check.report.exitCode == 0, "the program ends through the farewell with exit code 0");
    if (exited) {
        const Model& m = check.model;
        Check(pc::VgaMode() == pc::kModeText, "the program ends in text mode");
        Check(m.anyGameEnded && m.betweenGames, "the match ends only after a game has ended");
        Check(ScoresAsModelled(false), "the scores equal the wins announced, and Esc never changes them");
        Check(game::Match.winner == m.lastWinner, "the winner field names the last game's winner");
        // Catches a last win whose announcement never came, since no later game would start and
        // reveal it.
        Check(check.announcements == check.report.wins[1] + check.report.wins[2],
              "every line completed is announced once, and nothing else is");
        Check(BoardEmpty(), "the board is cleared after the last results screen");
        Check(std::strstr(consoleText, "Suosi Suomalaista!") != nullptr, "the farewell is written");
        Check(EndsWith(consoleText, length, "\x1b[0m"), "the console is left in the terminal's default colours");
    }
    ReleaseConsole(console);
    check.report.frames = headless::Frames();
    check.report.virtualMs = headless::VirtualNs() / 1000000;
    check.report.rssEndKb = PeakRssKb();
    check.report.residentEndKb = ResidentKb();
    check.report.heapEndBytes = HeapInUseBytes();
    out = check.report;
}

void Add(Figures& f, const Report& r) {
    ++f.matches;
    f.keysTyped += r.keysTyped;
    f.keysDropped += r.keysDropped;
    f.keysRead += r.keysRead;
    f.games += r.games;
    f.wins[1] += r.wins[1];
    f.wins[2] += r.wins[2];
    f.draws += r.draws;
    f.checks += r.checks;
    f.failed += r.failed;
    f.frames += r.frames;
    f.virtualMs += r.virtualMs;
    if (r.exitCode != 0) ++f.abnormalEnds;
    if (r.rssEndKb > 0) {  // a match process that died reported nothing of its memory
        // Zero means no match has been recorded yet. With several jobs, matches are added as they
        // finish, so the first here is the first to finish and not always match 0; the end figures
        // are those of the last one added.
        if (f.peakRssAfterFirstKb == 0) {
            f.peakRssStartKb = r.rssStartKb;
            f.peakRssAfterFirstKb = r.rssEndKb;
            f.residentAfterFirstKb = r.residentEndKb;
            f.heapAfterFirstBytes = r.heapEndBytes;
        }
        f.residentEndKb = r.residentEndKb;
        f.heapEndBytes = r.heapEndBytes;
        f.peakRssEndKb = r.rssEndKb;
        f.peakRssHighestEndKb = std::max(f.peakRssHighestEndKb, r.rssEndKb);
    }
    for (int i = 0; i < r.failures && f.failures.size() < 20; ++i) f.failures.emplace_back(r.failure[i]);
}

struct Child {
    std::uint64_t index, budget;
    int fd;
};

void ChildMain(std::uint64_t seed, std::uint64_t index, std::uint64_t budget, int fd) {
    // Stops a match that loops without a retrace or a key read, which the frame count in Observe
    // cannot notice. The alarm's signal kills the process, and Run reports it as a match that
    // died.
    alarm(kHangSeconds);
    Report report{};
    RunMatch(seed, index, budget, report);
    const char* p = reinterpret_cast<const char*>(&report);
    std::size_t left = sizeof report;
    while (left > 0) {
        // A write may take just part of the bytes, so the loop goes on from where it stopped.
        const ssize_t n = write(fd, p, left);
        if (n <= 0) _exit(2);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // _exit and not exit, so that the child neither flushes stdio buffers copied from the parent
    // nor runs the parent's exit handlers.
    _exit(0);
}

bool ReadReport(int fd, Report& report) {
    char* p = reinterpret_cast<char*>(&report);
    std::size_t got = 0;
    while (got < sizeof report) {
        const ssize_t n = read(fd, p + got, sizeof report - got);
        // End of file before the full size means the child ended without sending its report; the
        // part already read must then not be used.
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// ---- Long runs --------------------------------------------------------------------------------------

struct LongWatch {
    int typedSteps = 0;       // steps typed so far
    int armAfter = 0;         // the stripes are compared after this many steps have been typed...
    std::uint64_t armAt = 0;  // ...and this virtual time has passed after the last of them
    bool armed = false, finished = false;
    DacColor first[17][17];  // the first cycle, frame by frame
    int recorded = 0;
    std::uint64_t frameInCycle = 0;
    LongRun* result = nullptr;
} watch;

void ReadStripes(DacColor (&into)[17]) {
    // Entries 120 to 136, the 17 colours of the moving stripes.
    for (int k = 0; k < 17; ++k)
        pc::DacRead(static_cast<std::uint8_t>(120 + k), into[k].red, into[k].green, into[k].blue);
}

bool SameColour(const DacColor& a, const DacColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

void WatchLong(headless::Event event, pc::BiosKey) {
    if (event == headless::Event::Typed) {
        ++watch.typedSteps;
        // For the question, armAfter is 2: the second step typed ends the game, and the comparison
        // starts five virtual seconds later. For the title it is 0, which no typed step can equal,
        // so RunLong sets armAt itself.
        if (watch.typedSteps == watch.armAfter) watch.armAt = headless::VirtualNs() + 5000000000ull;
        // The next step is the key that follows the long wait, so the end figures are taken here,
        // before the screen changes.
        if (watch.typedSteps == watch.armAfter + 1) {
            watch.finished = true;
            watch.result->peakRssEndKb = PeakRssKb();
            watch.result->residentEndKb = ResidentKb();
            watch.result->heapEndBytes = HeapInUseBytes();
        }
        return;
    }
    if (event != headless::Event::Retrace) return;
    ++watch.result->frames;
    if (watch.finished || watch.typedSteps < watch.armAfter || headless::VirtualNs() < watch.armAt) return;
    DacColor now[17];
    ReadStripes(now);
    if (watch.recorded < 17) {
        std::memcpy(watch.first[watch.recorded++], now, sizeof now);
        if (watch.recorded == 17) {
            // Measured once the recording is full, so that the start and end figures both belong
            // to the steady cycle and not to building up the screen.
            watch.result->peakRssStartKb = PeakRssKb();
            watch.result->residentStartKb = ResidentKb();
            watch.result->heapStartBytes = HeapInUseBytes();
        }
        return;
    }
    ++watch.result->cycleFrames;
    // Each later frame is held against the recorded frame at the same place in the cycle: the 18th
    // against the first, the 19th against the second. A frame counts as one mismatch however many
    // colours differ.
    const DacColor(&then)[17] = watch.first[watch.frameInCycle];
    watch.frameInCycle = (watch.frameInCycle + 1) % 17;
    for (int k = 0; k < 17; ++k) {
        if (!SameColour(now[k], then[k])) {
            ++watch.result->cycleMismatches;
            return;
        }
    }
}

// The first cycle moves every colour one entry up per frame, the colour of 136 coming round to 120,
// and is a turn of the blue-green ramp.
bool FirstCycleRotates() {
    if (watch.recorded < 17) return false;
    for (int f = 0; f < 17; ++f) {
        const DacColor(&a)[17] = watch.first[f];
        const DacColor(&b)[17] = watch.first[(f + 1) % 17];
        // Entry k must take the colour entry k - 1 had a frame before: k = 5 looks at 4, and k = 0
        // looks at 16, which is the wrap from 136 to 120. The last frame is compared with the
        // first, so the cycle must also close.
        for (int k = 0; k < 17; ++k) {
            if (!SameColour(b[k], a[(k + 16) % 17])) return false;
        }
    }
    int greens = 0;
    for (int k = 0; k < 17; ++k) greens += watch.first[0][k].red == 0 && watch.first[0][k].green >= 20;
    return greens == 17;
}

}  // namespace

// The white cursor stands on its cell only while the key loop waits; every other read (title, flushes,
// the question) happens with the cursor hidden or off screen.
bool BoardKeyLoopWaiting() {
    if (pc::VgaMode() != pc::kModeGraphics || game::GameOver != 0) return false;
    // Must come before CellX and CellY are read, as the cursor's position is their index.
    if (!InRange(game::CursorCol, game::CursorRow)) return false;
    if (!DacIs(255, 63, 5, 63) || !DacIs(250, 10, 0, 20)) return false;
    const int x = game::CellX[game::CursorCol], y = game::CellY[game::CursorRow];
    // The cursor is a cross in a square of 7 by 7 pixels: its upright is column x + 3 and its bar
    // is row y + 3, all in colour 15. One pixel of another colour means it is not showing.
    for (int k = 0; k < 7; ++k) {
        if (pc::videoWindow[(y + k) * 320 + x + 3] != 15) return false;
        if (pc::videoWindow[(y + 3) * 320 + x + k] != 15) return false;
    }
    return true;
}

// The high-water mark of the process: it never falls, so in one process it shows growth but not
// memory given back.
long PeakRssKb() { return ProcKb("/proc/self/status", "VmHWM"); }

long ResidentKb() { return ProcKb("/proc/self/smaps_rollup", "Rss"); }

long long HeapInUseBytes() {
    // Blocks in use from the heap plus those mapped separately, which the first figure leaves out.
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
}

void ResetGame() {
    // The first reset empties the backend, so that the loop below finds at most the pending code;
    // the second undoes what reading it may have changed there.
    headless::Reset();
    // An arrow's scan code still pending from a run that was cut short.
    while (KeyWaiting()) (void)ReadKeyCode();
    headless::Reset();
    game::ResetGameState();
}

// Repeats one match in this process. A failure's text names the seed, index and key budget to pass
// here.
Figures RunOneMatch(std::uint64_t seed, std::uint64_t index, std::uint64_t keyBudget) {
    Figures f;
    Report r{};
    RunMatch(seed, index, keyBudget, r);
    Add(f, r);
    return f;
}

Figures Run(const Options& options) {
    Figures total;
    // Matches often end before their budget; what they leave goes to the next ones.
    const std::uint64_t minimumBudget = std::min<std::uint64_t>(500, options.keys);
    std::uint64_t done = 0, outstanding = 0, nextIndex = 0;
    // Zero means that the keys typed and those promised to running matches cover the request; this
    // test also keeps the subtraction below from wrapping. With 1200 keys wanted, 1000 a match and
    // 990 typed, 210 are left, but the next match gets 500 so that it is long enough to be useful.
    auto nextBudget = [&]() -> std::uint64_t {
        if (done + outstanding >= options.keys) return 0;
        return std::min(options.keysPerMatch, std::max(minimumBudget, options.keys - done - outstanding));
    };
    auto progress = [&]() {
        if (options.progress != nullptr && total.matches % 50 == 0) {
            std::fprintf(options.progress, "soak: %llu matches, %llu keys, %llu checks failed\n",
                         static_cast<unsigned long long>(total.matches), static_cast<unsigned long long>(done),
                         static_cast<unsigned long long>(total.failed));
            std::fflush(options.progress);
        }
    };

    if (options.inProcess) {
        for (std::uint64_t budget; (budget = nextBudget()) != 0;) {
            Report r{};
            RunMatch(options.seed, nextIndex++, budget, r);
            Add(total, r);
            done += r.keysTyped;
            progress();
        }
        return total;
    }

    std::map<pid_t, Child> running;
    // Empties the stdio buffers before the first fork, so that the children do not start with
    // copies of unwritten text.
    std::fflush(nullptr);
    for (;;) {
        // Fills the free places, then waits below for any one match to end; a job count under 1 is
        // treated as 1.
        while (static_cast<int>(running.size()) < std::max(1, options.jobs)) {
            const std::uint64_t budget = nextBudget();
            if (budget == 0) break;
            int fds[2];
            if (pipe(fds) != 0) break;
            const std::uint64_t index = nextIndex++;
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                ChildMain(options.seed, index, budget, fds[1]);
            }
            // Closed before the next fork, so that no other child inherits the writing end. If one
            // stayed open, ReadReport would wait for ever for a child that died without a report.
            close(fds[1]);
            if (pid < 0) {
                close(fds[0]);
                break;
            }
            running[pid] = Child{index, budget, fds[0]};
            outstanding += budget;
        }
        if (running.empty()) break;
        int status = 0;
        // The child is waited for before its report is read. That works because a Report is under
        // a thousand bytes and fits in the pipe; one larger than the pipe would block the child in
        // write and the parent here.
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) break;
        const auto it = running.find(pid);
        if (it == running.end()) continue;
        const Child child = it->second;
        running.erase(it);
        // The promised budget is taken back, and the keys really typed are added to done below;
        // what was not used becomes available to nextBudget.
        outstanding -= child.budget;
        Report r{};
        if (ReadReport(child.fd, r) && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            Add(total, r);
            done += r.keysTyped;
        } else {
            // The match process died: counted as a failed check and an abnormal end, with what repeats it.
            Report dead{};
            dead.exitCode = -1;
            dead.failed = 1;
            dead.checks = 1;
            dead.failures = 1;
            std::snprintf(dead.failure[0], sizeof dead.failure[0],
                          "the match process died (%s %d) (match %llu of seed %llu, key budget %llu)",
                          WIFSIGNALED(status) ? "signal" : "exit status",
                          WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status),
                          static_cast<unsigned long long>(child.index), static_cast<unsigned long long>(options.seed),
                          static_cast<unsigned long long>(child.budget));
            Add(total, dead);
            // How many keys were typed is unknown, so the whole budget counts as done; otherwise a
            // run whose matches all die would never end.
            done += child.budget;
        }
        close(child.fd);
        progress();
    }
    return total;
}

// ---- Long runs --------------------------------------------------------------------------------------

LongRun RunLong(Screen screen, std::uint64_t ms) {
    LongRun result;
    ResetGame();
    std::FILE* console = CaptureConsole();
    std::string wait;  // in tokens of at most a day each
    // Runs at least once, so a time of 0 still gives "wait:0". For 25 hours it gives one token of
    // a full day and one of 3600000.
    for (std::uint64_t left = ms; left > 0 || wait.empty();) {
        const std::uint64_t part = std::min(left, formats::kMaxWaitMs);
        wait += (wait.empty() ? "wait:" : " wait:") + std::to_string(part);
        left -= part;
    }
    // The title: the key comes after the wait and the match ends with Esc on the board and at the question.
    // The question: any key ends the title, Esc ends the game, and Esc answers the question after the wait.
    const std::string script = screen == Screen::Title ? wait + " x Esc Esc" : ". Esc " + wait + " Esc";
    std::vector<formats::ScriptStep> steps;
    std::string bad;
    (void)formats::ParseKeyScript(script, steps, bad);
    headless::SetScript(std::move(steps));
    watch = LongWatch();
    watch.armAfter = screen == Screen::Title ? 0 : 2;
    watch.armAt = 5000000000ull;  // the title's cycle has long begun after five seconds
    // Points at a local variable, so the observer must be removed before this function returns.
    watch.result = &result;
    // Takes the place of Observe, whose limit of frames without a key would end so long a wait as
    // a hang.
    headless::SetObserver(WatchLong);

    const auto start = std::chrono::steady_clock::now();
    try {
        game::MainSequence();
    } catch (const headless::ProgramExit& e) {
        // An exit code of 0 is not enough: the key after the wait must have been typed, or the
        // program ended too early.
        result.endedCleanly = e.code == 0 && watch.finished;
    } catch (const headless::ScriptEnded&) {
    }
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.rotates = FirstCycleRotates();
    headless::SetObserver(nullptr);
    ReleaseConsole(console);
    return result;
}

void Print(std::FILE* out, const Figures& f) {
    // %llu needs unsigned long long, which std::uint64_t is not on every platform.
    auto u = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
    std::fprintf(out,
                 "keys driven:      %llu typed (%llu dropped by the full keyboard buffer), %llu read by the game\n",
                 u(f.keysTyped), u(f.keysDropped), u(f.keysRead));
    std::fprintf(
        out, "games played:     %llu in %llu matches (lines won: player 1 %llu, player 2 %llu; drawn by Esc %llu)\n",
        u(f.games), u(f.matches), u(f.wins[1]), u(f.wins[2]), u(f.draws));
    std::fprintf(out, "invariant checks: %llu made, %llu failed\n", u(f.checks), u(f.failed));
    std::fprintf(out, "match endings:    %llu through the farewell with exit code 0, %llu otherwise\n",
                 u(f.matches - f.abnormalEnds), u(f.abnormalEnds));
    std::fprintf(out,
                 "peak memory:      %ld kB at the start, %ld kB after the first match, %ld kB at the end "
                 "(at most %ld kB at the end of any match)\n",
                 f.peakRssStartKb, f.peakRssAfterFirstKb, f.peakRssEndKb, f.peakRssHighestEndKb);
    std::fprintf(out, "resident memory:  %ld kB after the first match, %ld kB at the end (counted page by page)\n",
                 f.residentAfterFirstKb, f.residentEndKb);
    std::fprintf(out, "heap in use:      %lld bytes after the first match, %lld bytes at the end\n",
                 f.heapAfterFirstBytes, f.heapEndBytes);
    std::fprintf(out, "virtual time:     %llu frames, %.1f hours\n", u(f.frames),
                 static_cast<double>(f.virtualMs) / 3.6e6);
    for (const std::string& failure : f.failures) std::fprintf(out, "FAILED: %s\n", failure.c_str());
}

}  // namespace soak
