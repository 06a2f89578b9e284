// The runtime services over the platform layer: keys as BIOS codes, delays, random numbers, text.
#include "runtime/runtime.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/process.h"

namespace {

// The scan code of an extended key, handed out by the next ReadKeyCode after its 0.
std::uint8_t pendingScan = 0;
bool scanPending = false;

// A 32-bit linear congruential generator; the high half is the better-mixed one.
std::uint32_t randomState = 0;
std::uint32_t randomSeed = 0;

std::uint16_t NextRandom16() {
    randomState = randomState * 134775813u + 1u;
    return static_cast<std::uint16_t>(randomState >> 16);
}

}  // namespace

bool KeyWaiting() { return scanPending || pc::KeyAvailable(); }

std::uint8_t ReadKeyCode() {
    if (scanPending) {
        scanPending = false;
        return pendingScan;
    }
    pc::BiosKey key = pc::ReadKey();
    if (key.character == 0) {
        pendingScan = key.scan;
        scanPending = true;
    }
    return key.character;
}

void FlushKeys() {
    while (KeyWaiting()) (void)ReadKeyCode();
}

void DelayMs(std::uint16_t ms) {
    if (ms != 0) pc::Delay(ms);
}

void SeedRandom() {
    pc::TimeOfDay t = pc::Now();
    randomState = (static_cast<std::uint32_t>(t.hour) << 24) | (static_cast<std::uint32_t>(t.minute) << 16) |
                  (static_cast<std::uint32_t>(t.second) << 8) | t.hundredths;
    randomSeed = randomState;
}

std::uint32_t RandomSeed() { return randomSeed; }

std::uint16_t RandomBelow(std::uint16_t n) {
    if (n == 0) return 0;
    // Rejection keeps every value equally likely: 65536 is seldom a multiple of n.
    const std::uint32_t limit = 65536u - (65536u % n);
    std::uint32_t r;
    do {
        r = NextRandom16();
    } while (r >= limit);
    return static_cast<std::uint16_t>(r % n);
}

std::uint8_t UpperCase(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - ('a' - 'A')) : c;
}

ShortText IntToText(std::int32_t value, std::uint8_t width) {
    // Digits are collected from the right; the magnitude is taken unsigned so that INT32_MIN works.
    std::uint8_t digits[11];
    std::uint8_t n = 0;
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    do {
        digits[n++] = static_cast<std::uint8_t>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[n++] = '-';

    ShortText t;
    while (t.length + n < width) t.chars[t.length++] = ' ';
    while (n > 0) t.chars[t.length++] = digits[--n];
    return t;
}

void MoveBytes(const void* source, void* destination, std::uint16_t count) { std::memmove(destination, source, count); }

void FillBytes(void* destination, std::size_t count, std::uint8_t value) { std::memset(destination, value, count); }

void SetTextColour(std::uint8_t colour) { pc::ConsoleColour(colour & 15); }

void WriteText(const ShortText& text) { pc::ConsoleWrite(text.chars, text.length); }

void WriteLine() { pc::ConsoleNewLine(); }

void ExitProgram(int code) { pc::Exit(code); }
