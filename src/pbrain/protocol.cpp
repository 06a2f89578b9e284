/*
 * Turns each input line into board changes and answer lines, without doing any input or output
 * itself. A line is checked and trimmed, then goes either to the command dispatcher or, between
 * BOARD and DONE, to the reader of stone lines, which fills a draft that replaces the real board
 * at DONE. BEGIN, TURN and DONE all end in the same step, which works out the time budget, asks
 * the chooser for a move, places it and answers it. The board and the order of its stones must
 * change together, since TAKEBACK relies on both.
 */
#include "pbrain/protocol.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <utility>

namespace pbrain {

namespace {

// The result is a view into the caller's text, so it lives no longer than that text. The casts
// matter: std::isspace is undefined for negative char values.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::string Upper(std::string_view text) {
    std::string word(text);
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

// A whole number within [0, limit], digits only.
bool ParseNumber(std::string_view text, std::int64_t limit, std::int64_t& out) {
    text = Trim(text);
    if (text.empty()) return false;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // The limit is tested after every digit, so value is at most limit before the next
        // multiplication and a long run of digits cannot overflow. With limit 30, "305" goes 3,
        // 30, 305 and is refused.
        value = value * 10 + (c - '0');
        if (value > limit) return false;
    }
    // Written only on success, so a refused number leaves the caller's variable as it was.
    out = value;
    return true;
}

// Cuts text at the first comma.
bool Split(std::string_view text, std::string_view& head, std::string_view& tail) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    head = text.substr(0, comma);
    tail = text.substr(comma + 1);
    return true;
}

// Cells lie row after row with the board's own width as the stride: on a board 15 wide, x 3 and y
// 2 give cell 33. There is no range check, so callers test x and y first.
std::uint8_t& Cell(engine::Position& position, std::int64_t x, std::int64_t y) {
    return position.cells[static_cast<std::size_t>(y * position.width + x)];
}

// The upper limit for the numbers INFO accepts, and in Budget the turn time when only the match
// clock is known.
constexpr std::int64_t kMaxMs = std::int64_t{1} << 40;

}  // namespace

// When the second number fails, a may already be written, so both are to be used only after true.
bool ParsePair(std::string_view text, std::int64_t limit, std::int64_t& a, std::int64_t& b) {
    std::string_view head, tail;
    return Split(text, head, tail) && ParseNumber(head, limit, a) && ParseNumber(tail, limit, b);
}

Brain::Brain(Chooser chooser, std::string about) : chooser_(std::move(chooser)), about_(std::move(about)) {}

void Brain::Feed(std::string_view line, std::vector<std::string>& out) {
    if (ended_) return;
    if (line.size() > kMaxLine) {
        out.push_back("ERROR line too long");
        return;
    }
    // An answer must stay one line, and an unknown command is echoed back. A carriage return
    // passes here and is trimmed as white space when it ends the line.
    for (char c : line) {
        if (c == '\0' || c == '\n') {
            out.push_back("ERROR control character in line");
            return;
        }
    }
    line = Trim(line);
    if (line.empty()) return;
    // While a BOARD is open no line reaches Command, so even ABOUT or TURN is read as a stone line
    // and refused.
    if (inBoard_) {
        BoardLine(line, out);
        return;
    }
    const std::size_t space = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view{} : Trim(line.substr(space));
    Command(word, rest, out);
}

void Brain::Command(std::string_view word, std::string_view rest, std::vector<std::string>& out) {
    const std::string command = Upper(word);
    std::int64_t a = 0, b = 0;
    if (command == "START") {
        // ParseNumber sets only the upper bound, so the lower one is tested here, after the parse
        // has filled a.
        if (!ParseNumber(rest, engine::kMaxSide, a) || a < 5) {
            out.push_back("ERROR START takes a board size from 5 to 30");
            return;
        }
        Start(static_cast<int>(a), static_cast<int>(a), out);
    } else if (command == "RECTSTART") {
        if (!ParsePair(rest, engine::kMaxSide, a, b) || a < 5 || b < 5) {
            out.push_back("ERROR RECTSTART takes width,height from 5 to 30");
            return;
        }
        Start(static_cast<int>(a), static_cast<int>(b), out);
    } else if (command == "ABOUT") {
        out.push_back(about_);
    } else if (command == "END") {
        ended_ = true;
    } else if (command == "INFO") {
        Info(rest, out);
    } else if (!started_ && (command == "RESTART" || command == "BEGIN" || command == "TURN" || command == "BOARD" ||
                             command == "TAKEBACK")) {
        out.push_back("ERROR " + command + " before START");
    } else if (command == "RESTART") {
        // The sides are passed by value, so they survive Start replacing position_.
        Start(position_.width, position_.height, out);
    } else if (command == "BEGIN") {
        if (std::any_of(position_.cells.begin(), position_.cells.end(), [](std::uint8_t c) { return c != 0; })) {
            out.push_back("ERROR BEGIN on a board with stones");
            return;
        }
        Move(out);
    } else if (command == "TURN" || command == "TAKEBACK") {
        if (!ParsePair(rest, engine::kMaxSide - 1, a, b) || a >= position_.width || b >= position_.height) {
            out.push_back("ERROR " + command + " takes x,y on the board");
            return;
        }
        std::uint8_t& cell = Cell(position_, a, b);
        if (command == "TAKEBACK") {
            if (cell == 0) {
                out.push_back("ERROR TAKEBACK of an empty cell");
                return;
            }
            // Only the last stone comes back: taking an earlier one would leave a game no one played.
            if (order_.empty() || order_.back() != static_cast<int>(b * position_.width + a)) {
                out.push_back("ERROR TAKEBACK of a stone that is not the last one");
                return;
            }
            // One stone per command: undoing a full exchange takes two TAKEBACKs, the brain's
            // reply first and then the stone it answered.
            cell = 0;
            order_.pop_back();
            out.push_back("OK");
            return;
        }
        if (cell != 0) {
            out.push_back("ERROR TURN on a taken cell");
            return;
        }
        // The other player's stone goes down first so that the chooser sees it. It stays on the
        // board even if no move is found.
        Put(static_cast<int>(a), static_cast<int>(b), 2);
        Move(out);
    } else if (command == "BOARD") {
        // The copy is made for its width and height; the stones are cleared at once. position_
        // keeps the old game until DONE.
        draft_ = position_;
        draft_.cells.fill(0);
        draftOrder_.clear();
        inBoard_ = true;
    } else if (command == "DONE") {
        out.push_back("ERROR DONE without BOARD");
    } else {
        out.push_back("UNKNOWN command " + command.substr(0, 64));
    }
}

void Brain::BoardLine(std::string_view line, std::vector<std::string>& out) {
    const std::string word = Upper(line);
    if (word == "DONE") {
        inBoard_ = false;
        // The order is replaced along with the cells; otherwise TAKEBACK would compare against the
        // stones of the earlier game.
        position_ = draft_;
        order_ = draftOrder_;
        Move(out);
        return;
    }
    if (word == "END") {
        ended_ = true;
        return;
    }
    // Splitting at the last comma turns "7,8,1" into the pair "7,8" and the field "1". A refused
    // line adds no stone, but the draft stays open for the next one.
    const std::size_t last = line.rfind(',');
    std::int64_t x = 0, y = 0, f = 0;
    if (last == std::string_view::npos || !ParsePair(line.substr(0, last), engine::kMaxSide - 1, x, y) ||
        !ParseNumber(line.substr(last + 1), 3, f)) {
        out.push_back("ERROR BOARD takes x,y,field lines and DONE");
        return;
    }
    if (x >= draft_.width || y >= draft_.height || f < 1 || f > 2) {
        out.push_back("ERROR BOARD stone outside the board or of an unknown field");
        return;
    }
    std::uint8_t& cell = Cell(draft_, x, y);
    if (cell != 0) {
        out.push_back("ERROR BOARD stone on a taken cell");
        return;
    }
    cell = static_cast<std::uint8_t>(f);
    draftOrder_.push_back(static_cast<int>(y * draft_.width + x));
}

void Brain::Info(std::string_view rest, std::vector<std::string>& out) {
    const std::size_t space = rest.find_first_of(" \t");
    const std::string key = Upper(rest.substr(0, space));
    const std::string_view value = space == std::string_view::npos ? std::string_view{} : Trim(rest.substr(space));
    // The three clock keys share one parse and one error text; the pointer stays null for every
    // other key. An accepted value gets no answer.
    std::int64_t* target = nullptr;
    if (key == "TIMEOUT_TURN")
        target = &timeoutTurn_;
    else if (key == "TIMEOUT_MATCH")
        target = &timeoutMatch_;
    else if (key == "TIME_LEFT")
        target = &timeLeft_;
    std::int64_t number = 0;
    if (target != nullptr) {
        if (!ParseNumber(value, kMaxMs, number)) {
            out.push_back("ERROR INFO " + key + " takes milliseconds");
            return;
        }
        *target = number;
    } else if (key == "RULE") {
        if (!ParseNumber(value, kMaxMs, number) || number != 0)
            out.push_back("ERROR only freestyle (rule 0) is played");
    } else if (key == "MAX_MEMORY" || key == "THREAD_NUM" || key == "GAME_TYPE") {
        if (!ParseNumber(value, kMaxMs, number)) {
            out.push_back("ERROR INFO " + key + " takes a number");
            return;
        }
        if (key == "MAX_MEMORY") memory_ = number;
        // More threads than there could be cores is a mistake of the manager's, not a wish to honour.
        if (key == "THREAD_NUM") threads_ = std::min<std::int64_t>(number, 1024);
    }
    // Other keys (folder, evaluate, ...) are of no use here and pass without a word.
}

void Brain::Start(int width, int height, std::vector<std::string>& out) {
    // Only the board and its order are renewed. The limits given by INFO carry over into the next
    // game.
    position_ = engine::Position{};
    position_.width = width;
    position_.height = height;
    order_.clear();
    started_ = true;
    out.push_back("OK");
}

// Zero means no clock, so a known clock yields at least 1 ms. With 5000 ms a turn and 20000 ms
// left, the turn allows 5000 - 500 = 4500 and the match 20000 / 8 = 2500, so 2500 is used. A turn
// of 300 ms gives 250. A match time of 0 makes the time left count for nothing.
std::chrono::milliseconds Brain::Budget() const {
    if (timeoutTurn_ < 0 && timeLeft_ < 0) return std::chrono::milliseconds(0);
    // A tenth of the turn's time, and at least 50 ms, is left for the answer to reach the manager.
    std::int64_t budget = timeoutTurn_ >= 0 ? timeoutTurn_ - std::max<std::int64_t>(50, timeoutTurn_ / 10) : kMaxMs;
    if (timeLeft_ >= 0 && timeoutMatch_ != 0) budget = std::min(budget, timeLeft_ / 8);
    return std::chrono::milliseconds(std::max<std::int64_t>(budget, 1));
}

void Brain::Put(int x, int y, std::uint8_t stone) {
    Cell(position_, x, y) = stone;
    order_.push_back(y * position_.width + x);
}

void Brain::Move(std::vector<std::string>& out) {
    Allowance allowance;
    allowance.budget = Budget();
    allowance.threads = static_cast<int>(threads_);
    allowance.memory = static_cast<std::uint64_t>(memory_);
    const engine::Move move = chooser_(position_, allowance);
    // The bounds come before the cell lookup, which would otherwise index with coordinates off the
    // board.
    const bool legal = move.x >= 0 && move.y >= 0 && move.x < position_.width && move.y < position_.height &&
                       Cell(position_, move.x, move.y) == 0;
    if (!legal) {
        out.push_back("ERROR no move: the board is full");
        return;
    }
    // The reply is recorded like any other stone, so the next search sees it and TAKEBACK can
    // remove it.
    Put(move.x, move.y, 1);
    out.push_back(std::to_string(move.x) + "," + std::to_string(move.y));
}

}  // namespace pbrain
