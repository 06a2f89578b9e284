// The DOS and BIOS services the game calls: keyboard, delay, random numbers, text and the console.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/bios_keys.h"
#include "runtime/short_text.h"

// Key codes the game acts on: the character codes of Enter and Esc, the scan codes of the arrows.
inline constexpr std::uint8_t kKeyEnter = pc::kCharEnter;
inline constexpr std::uint8_t kKeyEsc = pc::kCharEsc;
using pc::kScanDown;
using pc::kScanLeft;
using pc::kScanRight;
using pc::kScanUp;

// True when a code can be read without waiting (a key, or the second code of an extended key).
bool KeyWaiting();

// Waits for a key and gives its character code; after a 0 the next call gives the scan code.
std::uint8_t ReadKeyCode();

// Reads and discards every waiting key code.
void FlushKeys();

// Waits about ms milliseconds; 0 returns at once.
void DelayMs(std::uint16_t ms);

// Seeds the random generator from the time of day.
void SeedRandom();

// The value SeedRandom last started the generator from.
std::uint32_t RandomSeed();

// An evenly spread value in 0..n-1 (0 when n is 0).
std::uint16_t RandomBelow(std::uint16_t n);

// "a" to "z" become "A" to "Z"; every other code stays.
std::uint8_t UpperCase(std::uint8_t c);

// Decimal digits of value, "-" first when negative, blanks on the left up to width.
ShortText IntToText(std::int32_t value, std::uint8_t width);

// Copies count bytes; overlapping ranges are copied as if through a buffer.
void MoveBytes(const void* source, void* destination, std::uint16_t count);

// Sets count bytes to value.
void FillBytes(void* destination, std::size_t count, std::uint8_t value);

// Foreground colour 0..15 of later console output.
void SetTextColour(std::uint8_t colour);

// Writes text at the console cursor in the current colour.
void WriteText(const ShortText& text);

// Moves the console cursor to the start of the next line.
void WriteLine();

// Flushes the console and ends the program with an exit code.
[[noreturn]] void ExitProgram(int code);
