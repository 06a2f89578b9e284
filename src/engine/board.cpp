#include "engine/board.h"

#include <algorithm>
#include <cstddef>

#include "engine/mix.h"

namespace engine {

namespace {

constexpr std::array<int, 9> kPower{1, 3, 9, 27, 81, 243, 729, 2187, 6561};

// Digit of a neighbour at offset k (-4..-1, 1..4) in a line code.
constexpr int DigitOf(int k) { return k < 0 ? k + 4 : k + 3; }

// A line of nine cells, the stone in question at 4: 0 empty, 1 own, 2 blocked.
using Nine = std::array<int, 9>;

// Length of the run of own stones through cell 4.
int RunThroughCentre(const Nine& line) {
    int run = 1;
    for (int i = 3; i >= 0 && line[static_cast<std::size_t>(i)] == 1; --i) ++run;
    for (int i = 5; i <= 8 && line[static_cast<std::size_t>(i)] == 1; ++i) ++run;
    return run;
}

// Empty cells that would make five or more through cell 4.
int FivePoints(Nine& line) {
    int points = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        if (line[i] != 0) continue;
        line[i] = 1;
        if (RunThroughCentre(line) >= 5) ++points;
        line[i] = 0;
    }
    return points;
}

// The best shape one more stone can turn the line into: kFour when some stone makes a four, and so on.
LineShape Classify(Nine& line, int depth) {
    if (RunThroughCentre(line) >= 5) return kFive;
    const int points = FivePoints(line);
    if (points >= 2) return kOpenFour;
    if (points == 1) return kFour;
    if (depth == 0) return kNone;
    LineShape best = kNone;
    for (std::size_t i = 0; i < 9; ++i) {
        if (line[i] != 0) continue;
        line[i] = 1;
        const LineShape next = Classify(line, depth - 1);
        line[i] = 0;
        // One stone short of each shape: a four is one short of five, and so on down.
        LineShape made = kNone;
        if (next == kOpenFour)
            made = kOpenThree;
        else if (next == kFour)
            made = kClosedThree;
        else if (next == kOpenThree)
            made = kOpenTwo;
        else if (next == kClosedThree)
            made = kClosedTwo;
        if (made > best) best = made;
    }
    return best;
}

std::array<std::uint8_t, 6561> BuildLineShapes() {
    std::array<std::uint8_t, 6561> table{};
    for (int code = 0; code < 6561; ++code) {
        Nine line{};
        int rest = code;
        for (int k = -4; k <= 4; ++k) {
            if (k == 0) continue;
            line[static_cast<std::size_t>(k + 4)] = rest % 3;
            rest /= 3;
        }
        line[4] = 1;
        table[static_cast<std::size_t>(code)] = Classify(line, 2);
    }
    return table;
}

std::array<std::uint64_t, Board::kCells * 2> BuildKeys() {
    std::array<std::uint64_t, Board::kCells * 2> keys{};
    std::uint64_t state = 0x5649495641525554ULL;
    for (std::uint64_t& key : keys) key = SplitMix(state);
    return keys;
}

// What a cell's four lines make together, and its worth to move ordering and evaluation.
// clang-format off
constexpr std::array<int, 8> kLineValue{
//  none  closed2  open2  closed3  open3  four  open4  five
    0,    2,       10,    12,      50,    60,   400,   3000};
// clang-format on

CellShape Combine(const std::array<std::uint8_t, 4>& lines) {
    int fours = 0, threes = 0;
    for (std::uint8_t shape : lines) {
        if (shape == kFive) return kCellFive;
        if (shape == kOpenFour) return kCellOpenFour;
        if (shape == kFour) ++fours;
        if (shape == kOpenThree) ++threes;
    }
    if (fours >= 2) return kCellOpenFour;
    if (fours == 1) return threes > 0 ? kCellFourThree : kCellFour;
    if (threes >= 2) return kCellThreeThree;
    return threes == 1 ? kCellThree : kCellNone;
}

int Worth(const std::array<std::uint8_t, 4>& lines, CellShape shape) {
    int value = 0;
    for (std::uint8_t line : lines) value += kLineValue[line];
    if (shape == kCellOpenFour) value += 1000;
    if (shape == kCellFourThree) value += 500;
    if (shape == kCellThreeThree) value += 200;
    return value;
}

std::array<Board::Cell, 4096> BuildCellShapes() {
    std::array<Board::Cell, 4096> table{};
    for (std::size_t key = 0; key < table.size(); ++key) {
        const std::array<std::uint8_t, 4> lines{
            static_cast<std::uint8_t>(key & 7), static_cast<std::uint8_t>((key >> 3) & 7),
            static_cast<std::uint8_t>((key >> 6) & 7), static_cast<std::uint8_t>((key >> 9) & 7)};
        const CellShape shape = Combine(lines);
        std::uint8_t best = 0;
        for (std::uint8_t line : lines) best = line > best ? line : best;
        table[key] = Board::Cell{shape, best, static_cast<std::int16_t>(Worth(lines, shape))};
    }
    return table;
}

const std::array<Board::Cell, 4096>& CellShapes() {
    static const std::array<Board::Cell, 4096> table = BuildCellShapes();
    return table;
}

}  // namespace

const std::array<std::uint8_t, 6561>& LineShapes() {
    static const std::array<std::uint8_t, 6561> table = BuildLineShapes();
    return table;
}

std::uint64_t StoneKey(int index, int player) {
    static const std::array<std::uint64_t, Board::kCells* 2> keys = BuildKeys();
    return keys[static_cast<std::size_t>(index * 2 + player - 1)];
}

Board::Board(int width, int height)
    : width_(width), height_(height), lineShapes_(&LineShapes()), cellShapes_(&CellShapes()) {
    saved_.reserve(32 * 64);
    listed_.fill(-1);
    stone_.fill(kWall);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            inside_[static_cast<std::size_t>(y * width + x)] = Index(x, y);
            stone_[Us(Index(x, y))] = 0;
        }
    }
    // Each cell's line codes see the walls around it as blocked for both sides.
    for (int i = 0; i < CellCount(); ++i) {
        const int index = inside_[static_cast<std::size_t>(i)];
        std::array<std::uint16_t, 8>& codes = cells_[Us(index)].code;
        for (int d = 0; d < 4; ++d) {
            for (int k = -4; k <= 4; ++k) {
                if (k == 0 || stone_[Us(index + k * kDirections[static_cast<std::size_t>(d)])] != kWall) continue;
                const int add = 2 * kPower[static_cast<std::size_t>(DigitOf(k))];
                for (std::size_t slot = static_cast<std::size_t>(d) * 2; slot < static_cast<std::size_t>(d) * 2 + 2;
                     ++slot)
                    codes[slot] = static_cast<std::uint16_t>(codes[slot] + add);
            }
        }
    }
    for (int i = 0; i < CellCount(); ++i) {
        const int index = inside_[static_cast<std::size_t>(i)];
        Refresh(index);
        Remember(index);
    }
}

void Board::Refresh(int index) {
    Lines& cell = cells_[Us(index)];
    for (std::size_t slot = 0; slot < 8; ++slot) cell.line[slot] = (*lineShapes_)[cell.code[slot]];
    for (std::size_t p = 0; p < 2; ++p) {
        const Cell& made = (*cellShapes_)[CellKey(cell.line[p], cell.line[2 + p], cell.line[4 + p], cell.line[6 + p])];
        cell.best[p] = made.best;
        cell.shape[p] = made.shape;
        cell.value[p] = made.value;
    }
}

void Board::Reshape(int index, std::size_t slot, std::uint8_t shape) {
    Lines& cell = cells_[Us(index)];
    cell.line[slot] = shape;
    const std::size_t p = slot & 1;
    --count_[p][cell.shape[p]];
    sum_[p] -= cell.value[p];
    const Cell& made = (*cellShapes_)[CellKey(cell.line[p], cell.line[2 + p], cell.line[4 + p], cell.line[6 + p])];
    cell.best[p] = made.best;
    cell.shape[p] = made.shape;
    cell.value[p] = made.value;
    ++count_[p][made.shape];
    sum_[p] += made.value;
}

// Takes an empty cell out of the counts and sums, or puts it back.
void Board::Forget(int index) {
    const Lines& cell = cells_[Us(index)];
    for (std::size_t p = 0; p < 2; ++p) {
        --count_[p][cell.shape[p]];
        sum_[p] -= cell.value[p];
    }
}

void Board::Remember(int index) {
    const Lines& cell = cells_[Us(index)];
    for (std::size_t p = 0; p < 2; ++p) {
        ++count_[p][cell.shape[p]];
        sum_[p] += cell.value[p];
    }
}

void Board::Place(int index, int player) {
    const int x = X(index), y = Y(index);
    const Span& last = spans_[static_cast<std::size_t>(stones_)];
    spans_[static_cast<std::size_t>(stones_ + 1)] =
        stones_ == 0 ? Span{x, y, x, y}
                     : Span{std::min(last.x0, x), std::min(last.y0, y), std::max(last.x1, x), std::max(last.y1, y)};
    undo_[static_cast<std::size_t>(stones_)] = Undo{count_, sum_, saved_.size()};
    Forget(index);
    stone_[Us(index)] = static_cast<std::uint8_t>(player);
    ++stones_;
    hash_ ^= StoneKey(index, player);
    ShiftLines(index, player);
    if (listed_[Us(index)] >= 0) Delist(index);
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const int cell = index + dy * kStride + dx;
            if (++near_[Us(cell)] == 1 && stone_[Us(cell)] == 0) Enlist(cell);
        }
    }
}

void Board::Enlist(int index) {
    listed_[Us(index)] = static_cast<std::int16_t>(candidateCount_);
    candidates_[static_cast<std::size_t>(candidateCount_++)] = static_cast<std::int16_t>(index);
}

void Board::Delist(int index) {
    // The last candidate takes the place of the one that goes.
    const std::int16_t at = listed_[Us(index)];
    const std::int16_t last = candidates_[static_cast<std::size_t>(--candidateCount_)];
    candidates_[static_cast<std::size_t>(at)] = last;
    listed_[Us(last)] = at;
    listed_[Us(index)] = -1;
}

// Adds a stone of `player` at index to the line codes of the cells up to four away on its four lines, and
// refreshes what those cells would make; each cell's record is saved first, for Remove.
void Board::ShiftLines(int index, int player) {
    const std::size_t own = static_cast<std::size_t>(player - 1), other = 1 - own;
    for (int d = 0; d < 4; ++d) {
        const int step = kDirections[static_cast<std::size_t>(d)];
        const std::size_t mine = static_cast<std::size_t>(d) * 2 + own,
                          theirs = static_cast<std::size_t>(d) * 2 + other;
        for (int k = -4; k <= 4; ++k) {
            const int cell = index - k * step;
            if (k == 0 || stone_[Us(cell)] == kWall) continue;
            saved_.push_back(cells_[Us(cell)]);
            const int power = kPower[static_cast<std::size_t>(DigitOf(k))];
            std::array<std::uint16_t, 8>& codes = cells_[Us(cell)].code;
            codes[mine] = static_cast<std::uint16_t>(codes[mine] + power);
            codes[theirs] = static_cast<std::uint16_t>(codes[theirs] + 2 * power);
            // A stone's own cell keeps only its codes; its shapes are as they were when it is emptied.
            if (stone_[Us(cell)] != 0) continue;
            // Most stones four cells away change a line's code but not what one more stone makes of it.
            const std::uint8_t made = (*lineShapes_)[codes[mine]], blocked = (*lineShapes_)[codes[theirs]];
            const std::array<std::uint8_t, 8>& lines = cells_[Us(cell)].line;
            if (lines[mine] != made) Reshape(cell, mine, made);
            if (lines[theirs] != blocked) Reshape(cell, theirs, blocked);
        }
    }
}

void Board::Remove(int index) {
    const int player = stone_[Us(index)];
    const Undo& undo = undo_[static_cast<std::size_t>(stones_ - 1)];
    // The cells come back in the order Place saved them; the stone's own cell never changed meanwhile.
    std::size_t at = undo.from;
    for (int d = 0; d < 4; ++d) {
        const int step = kDirections[static_cast<std::size_t>(d)];
        for (int k = -4; k <= 4; ++k) {
            const int cell = index - k * step;
            if (k == 0 || stone_[Us(cell)] == kWall) continue;
            cells_[Us(cell)] = saved_[at++];
        }
    }
    saved_.resize(undo.from);
    count_ = undo.count;
    sum_ = undo.sum;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const int cell = index + dy * kStride + dx;
            if (--near_[Us(cell)] == 0 && stone_[Us(cell)] == 0) Delist(cell);
        }
    }
    stone_[Us(index)] = 0;
    if (near_[Us(index)] > 0) Enlist(index);
    --stones_;
    hash_ ^= StoneKey(index, player);
}

Board::Span Board::Around(int margin) const {
    if (stones_ == 0) return Span{0, 0, width_ - 1, height_ - 1};
    const Span& s = spans_[static_cast<std::size_t>(stones_)];
    return Span{std::max(s.x0 - margin, 0), std::max(s.y0 - margin, 0), std::min(s.x1 + margin, width_ - 1),
                std::min(s.y1 + margin, height_ - 1)};
}

int Board::Find(int player, CellShape shape) const {
    const std::size_t p = static_cast<std::size_t>(player - 1);
    // A cell has a shape of its own only with a stone within four cells.
    const Span span = Around(4);
    for (int y = span.y0; y <= span.y1; ++y) {
        for (int x = span.x0; x <= span.x1; ++x) {
            const int index = Index(x, y);
            if (stone_[Us(index)] == 0 && cells_[Us(index)].shape[p] >= shape) return index;
        }
    }
    return -1;
}

}  // namespace engine
