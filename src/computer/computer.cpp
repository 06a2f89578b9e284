// The computer player: its decisions on copies of the game's state, and its place as the second typist.
#include "computer/computer.h"

#include <memory>

#include "engine/mix.h"
#include "game/texts.h"
#include "platform/bios_keys.h"
#include "platform/key_queue.h"
#include "platform/typist.h"

namespace computer {
namespace {

constexpr pc::BiosKey kEnter = pc::kKeyEnter, kEsc = pc::kKeyEsc;
constexpr pc::BiosKey kUp = pc::kKeyUp, kDown = pc::kKeyDown, kLeft = pc::kKeyLeft, kRight = pc::kKeyRight;

// An Enter that changed nothing (a full buffer dropped it) is typed again after a second.
constexpr std::uint64_t kRetryFrames = 70;

// Steps from one coordinate to another on a ring of n cells: +1, -1 or 0, the shorter way (forward on a tie).
int RingStep(int from, int to, int n) {
    const int forward = ((to - from) % n + n) % n;
    if (forward == 0) return 0;
    return forward <= n - forward ? 1 : -1;
}

// True when the move names a cell of the board that is empty in the view.
bool EmptyCell(const GameView& view, engine::Move move) {
    if (move.x < 0 || move.y < 0 || move.x >= kColumns || move.y >= kRows) return false;
    return view.position.cells[static_cast<std::size_t>(move.y * kColumns + move.x)] == 0;
}

// An answer that is no empty cell is not played: the first empty cell row by row instead, so that the
// computer's turn always ends; none when the board is full.
engine::Move FirstEmptyCell(const GameView& view) {
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            if (EmptyCell(view, {x, y})) return {x, y};
        }
    }
    return {};
}

// The process's one computer player, installed as a typist by Start.
std::unique_ptr<Player> player;

bool HoldsTurnNow() { return player->HoldsTurn(ViewGame()); }

void TypeAtFrame(std::uint64_t frame) {
    if (const auto key = player->OnFrame(ViewGame(), frame, pc::KeyQueueSize() > 0)) {
        (void)pc::KeyQueuePushFromTypist(*key);
    }
}

constexpr pc::Typist kTypist{HoldsTurnNow, TypeAtFrame};

}  // namespace

bool ParseSide(std::string_view text, Side& side) {
    constexpr struct {
        std::string_view name;
        Side side;
    } kSides[] = {{"1", Side::Player1}, {"2", Side::Player2}, {"both", Side::Both}};
    for (const auto& s : kSides) {
        if (text == s.name) {
            side = s.side;
            return true;
        }
    }
    return false;
}

bool ParseLevel(std::string_view text, int& level) {
    if (text.size() != 1 || text[0] < '1' || text[0] > '0' + engine::kHighestLevel) return false;
    level = text[0] - '0';
    return true;
}

pc::BiosKey AnswerKey(bool yes) {
    const char code[] = {'K', 'e', 'y', static_cast<char>(yes ? game::YesLetter() : game::NoLetter()), '\0'};
    return pc::BiosKeyFor(*pc::PcKeyByCode(code), {.shift = yes});
}

pc::BiosKey StepTowards(int col, int row, int toCol, int toRow) {
    switch (RingStep(col, toCol, kColumns)) {
        case 1:
            return kRight;
        case -1:
            return kLeft;
        default:
            break;
    }
    switch (RingStep(row, toRow, kRows)) {
        case 1:
            return kDown;
        case -1:
            return kUp;
        default:
            break;
    }
    return kEnter;
}

Player::Player(const Options& options, std::uint64_t seed) : options_(options), seed_(seed) {}

Player::~Player() {
    if (toldThinking_) options_.thinking(false);
}

bool Player::HoldsTurn(const GameView& view) const {
    if (view.screen != Screen::Move) return false;
    switch (options_.side) {
        case Side::Player1:
            return view.mover == 1;
        case Side::Player2:
            return view.mover == 2;
        case Side::Both:
            return true;
        case Side::None:
            break;
    }
    return false;
}

std::optional<pc::BiosKey> Player::OnFrame(const GameView& view, std::uint64_t frame, bool keysWaiting) {
    const std::optional<pc::BiosKey> key = Decide(view, frame, keysWaiting);
    const bool thinking = stage_ == Stage::Thinking;
    if (options_.thinking != nullptr && thinking != toldThinking_) {
        toldThinking_ = thinking;
        options_.thinking(thinking);
    }
    return key;
}

std::optional<pc::BiosKey> Player::Decide(const GameView& view, std::uint64_t frame, bool keysWaiting) {
    if (view.screen != screen_) {
        if (screen_ == Screen::Move) ++games_;
        screen_ = view.screen;
        screenFrame_ = frame;
        answered_ = false;
    }
    if (HoldsTurn(view)) return OnBoard(view, frame, keysWaiting);
    if (stage_ != Stage::Idle) {
        thinker_.Cancel();
        stage_ = Stage::Idle;
    }
    if (options_.side == Side::Both) return Demonstrate(frame);
    return std::nullopt;
}

std::optional<pc::BiosKey> Player::OnBoard(const GameView& view, std::uint64_t frame, bool keysWaiting) {
    const bool samePosition = view.marks == planMarks_ && view.mover == planMover_;
    if (stage_ == Stage::Idle || !samePosition) {
        engine::Settings settings;
        settings.level = options_.level;
        if (options_.lockstep) settings.threads = 1;
        // The seed, the game's number and the move's number, spread over 64 bits.
        settings.seed =
            engine::Mix(seed_ ^ engine::Mix(view.gameSeed ^ (games_ << 32) ^ static_cast<std::uint64_t>(view.marks)));
        thinker_.Start(view.position, view.mover, settings);
        stage_ = Stage::Thinking;
        planMarks_ = view.marks;
        planMover_ = view.mover;
        stageFrame_ = frame;
    }
    switch (stage_) {
        case Stage::Thinking: {
            if (frame - stageFrame_ < kPauseFrames) return std::nullopt;
            if (!thinker_.Done() && !options_.lockstep) return std::nullopt;
            engine::Move move = thinker_.Wait();
            lastKeyFrame_ = frame;
            if (!EmptyCell(view, move)) move = FirstEmptyCell(view);
            if (move.x < 0) {
                // No cell left: the game can only end as a draw.
                stage_ = Stage::Entered;
                return kEsc;
            }
            targetCol_ = move.x + 1;
            targetRow_ = move.y + 1;
            stage_ = Stage::Walking;
            return std::nullopt;
        }
        case Stage::Walking: {
            if (keysWaiting || frame - lastKeyFrame_ < kStepFrames) return std::nullopt;
            const pc::BiosKey key = StepTowards(view.cursorCol, view.cursorRow, targetCol_, targetRow_);
            if (key.character == kEnter.character) stage_ = Stage::Entered;
            lastKeyFrame_ = frame;
            return key;
        }
        case Stage::Entered:
            if (frame - lastKeyFrame_ >= kRetryFrames) stage_ = Stage::Idle;
            return std::nullopt;
        case Stage::Idle:
            break;
    }
    return std::nullopt;
}

std::optional<pc::BiosKey> Player::Demonstrate(std::uint64_t frame) {
    if (answered_ || frame - screenFrame_ < kDemoFrames) return std::nullopt;
    switch (screen_) {
        case Screen::Title:
        case Screen::WinPrompt:
            answered_ = true;
            return kEnter;
        case Screen::Question:
            answered_ = true;
            return AnswerKey(true);
        case Screen::Move:
        case Screen::Other:
            break;
    }
    return std::nullopt;
}

void Start(const Options& options) {
    Stop();
    if (options.side == Side::None) return;
    player = std::make_unique<Player>(options, 0);
    pc::AddTypist(&kTypist);
}

void Stop() {
    pc::RemoveTypist(&kTypist);
    player.reset();
}

}  // namespace computer
