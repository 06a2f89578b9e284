// The typists: the turn check on the person's keys, the once-per-frame call and the clicks.
#include "platform/typist.h"

#include <algorithm>
#include <array>
#include <span>

#include "platform/bios_keys.h"

namespace pc {
namespace {

std::array<const Typist*, kMaxTypists> typists{};
std::size_t count = 0;
bool anyFrame = false;
std::uint64_t lastFrame = 0;

// The installed typists, in the order they came.
auto Installed() { return std::span<const Typist* const>(typists.data(), count); }

// True when the test holds for one of them. (The web build's C++ library lacks the ranges algorithms.)
template <class Test>
bool AnyInstalled(Test test) {
    const auto installed = Installed();
    return std::any_of(installed.begin(), installed.end(), test);
}

}  // namespace

void AddTypist(const Typist* t) {
    if (t == nullptr || count == kMaxTypists ||
        std::find(Installed().begin(), Installed().end(), t) != Installed().end())
        return;
    typists[count++] = t;
}

void RemoveTypist(const Typist* t) {
    const auto at = std::find(Installed().begin(), Installed().end(), t);
    if (at == Installed().end()) return;
    std::copy(at + 1, Installed().end(), typists.begin() + (at - Installed().begin()));
    typists[--count] = nullptr;
}

void RemoveAllTypists() {
    typists.fill(nullptr);
    count = 0;
    anyFrame = false;
    lastFrame = 0;
}

bool TypistWantsFrames() {
    return AnyInstalled([](const Typist* t) { return t->everyFrame || (t->busy && t->busy()); });
}

bool TypistHoldsTurn() {
    return AnyInstalled([](const Typist* t) { return t->holdsTurn && t->holdsTurn(); });
}

bool TypistBusy() {
    return AnyInstalled([](const Typist* t) { return t->busy && t->busy(); });
}

void TypistFrame(std::uint64_t frame) {
    if (count == 0 || (anyFrame && frame <= lastFrame)) return;
    anyFrame = true;
    lastFrame = frame;
    // A copy: a typist may remove itself or another while it is called.
    const auto now = typists;
    const std::size_t n = count;
    for (std::size_t i = 0; i < n; ++i) now[i]->onFrame(frame);
}

void TypistClick(int x, int y) {
    const auto now = typists;
    const std::size_t n = count;
    for (std::size_t i = 0; i < n; ++i) {
        if (now[i]->onClick) now[i]->onClick(x, y);
    }
}

bool PersonMayType(BiosKey key) { return key.character == kCharEsc || !TypistHoldsTurn(); }

}  // namespace pc
