// The pointer: where the board's cells and the question's letters lie on the picture, the walk of the
// cursor, and its place among the typists.
#include "pointer/pointer.h"

#include <string_view>

#include "computer/computer.h"
#include "game/screens.h"
#include "game/state.h"
#include "game/texts.h"
#include "platform/bios_keys.h"
#include "platform/key_queue.h"
#include "platform/typist.h"
#include "text/medium_font.h"

namespace pointer {
namespace {

// A cell's square reaches from the grid line left of (above) its 7 x 7 mark area to the next line.
constexpr int kCellPitch = 10;
constexpr int kLineBeforeMark = 2;

// The medium font's glyphs are 8 pixels high; a letter is hit across its advance and a few pixels above
// and below (the letters beside it reach the edges of their own advances).
constexpr int kGlyphHeight = 8;
constexpr int kLetterMargin = 3;

// The index of the square along one axis that holds p, given the mark areas' first pixels, or 0.
int SquareAt(const std::uint16_t* firstPixels, int count, int p) {
    for (int i = 1; i <= count; ++i) {
        const int start = firstPixels[i] - kLineBeforeMark;
        if (p >= start && p < start + kCellPitch) return i;
    }
    return 0;
}

// Whether a point lies on the letter at index at of the question, with its margin.
bool OnQuestionLetter(std::string_view question, std::size_t at, int x, int y) {
    int left = game::kReplayQuestionX;
    for (std::size_t i = 0; i < at; ++i) left += MediumAdvance(static_cast<std::uint8_t>(question[i]));
    const int right = left + MediumAdvance(static_cast<std::uint8_t>(question[at]));
    return x >= left && x < right && y >= game::kReplayQuestionY - kLetterMargin &&
           y < game::kReplayQuestionY + kGlyphHeight + kLetterMargin;
}

// The process's one walker, installed as a typist by Start.
Walker walker;

// The person's clicks and taps: turned away, as the person's keys are, while another typist holds the turn.
void Press(int x, int y, Placing placing) {
    if (pc::TypistHoldsTurn()) return;
    if (const auto key = walker.Click(computer::ViewGame(), x, y, placing)) (void)pc::KeyQueuePush(*key);
}

void OnClick(int x, int y) { Press(x, y, Placing::AtOnce); }

void OnFrame(std::uint64_t) {
    if (!walker.Walking()) return;
    if (const auto key = walker.OnFrame(computer::ViewGame(), pc::KeyQueueSize() > 0)) (void)pc::KeyQueuePush(*key);
}

bool Busy() { return walker.Walking(); }

constexpr pc::Typist kTypist{
    .holdsTurn = nullptr, .onFrame = OnFrame, .busy = Busy, .onClick = OnClick, .everyFrame = false};

}  // namespace

std::optional<Cell> CellAtPoint(int x, int y) {
    const int col = SquareAt(game::CellX, game::kBoardColumns, x), row = SquareAt(game::CellY, game::kBoardRows, y);
    if (col == 0 || row == 0) return std::nullopt;
    return Cell{col, row};
}

std::optional<pc::BiosKey> AnswerAtPoint(int x, int y) {
    // The question ends with its answers, the yes letter a capital and the no letter a small one.
    const std::string_view question = game::Text(game::TextId::ReplayQuestion);
    const char yes = static_cast<char>(game::YesLetter()), no = static_cast<char>(game::NoLetter() - 'A' + 'a');
    if (OnQuestionLetter(question, question.rfind(yes), x, y)) return computer::AnswerKey(true);
    if (OnQuestionLetter(question, question.rfind(no), x, y)) return computer::AnswerKey(false);
    return std::nullopt;
}

std::optional<pc::BiosKey> Walker::Click(const computer::GameView& view, int x, int y, Placing placing) {
    switch (view.screen) {
        case computer::Screen::Title:
        case computer::Screen::WinPrompt:
            return pc::kKeyEnter;
        case computer::Screen::Question:
            return AnswerAtPoint(x, y);
        case computer::Screen::Move:
            if (const auto cell = CellAtPoint(x, y)) {
                target_ = cell;
                mover_ = view.mover;
                place_ = placing == Placing::AtOnce || (cell->col == view.cursorCol && cell->row == view.cursorRow);
            }
            break;
        case computer::Screen::Other:
            break;
    }
    return std::nullopt;
}

std::optional<pc::BiosKey> Walker::OnFrame(const computer::GameView& view, bool keysWaiting) {
    if (!target_) return std::nullopt;
    if (view.screen != computer::Screen::Move || view.mover != mover_) {
        target_.reset();
        return std::nullopt;
    }
    if (keysWaiting) return std::nullopt;
    const pc::BiosKey key = computer::StepTowards(view.cursorCol, view.cursorRow, target_->col, target_->row);
    if (key.character == pc::kCharEnter) {
        target_.reset();
        if (!place_) return std::nullopt;
    }
    return key;
}

void Start() {
    walker = Walker();
    pc::AddTypist(&kTypist);
}

void Tap(int x, int y) { Press(x, y, Placing::OnTheCursor); }

void Stop() {
    pc::RemoveTypist(&kTypist);
    walker = Walker();
}

}  // namespace pointer
