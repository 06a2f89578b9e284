// The screens around the games: the striped title, the results with the replay question, the farewell.
#pragma once

#include <cstdint>

#include "screen/palette.h"

namespace game {

// Where the replay question (TextId::ReplayQuestion) starts on the results screen, in the medium font.
inline constexpr std::int16_t kReplayQuestionX = 10, kReplayQuestionY = 170;

// The colours that the stripe rotation writes to entries 120 to 136.
extern DacColor RampTable[17];

// Sets entries 120 to 136 to the blue-green ramp and reads them back into RampTable.
void PrepareRamp();

// Moves every ramp colour one entry up (136 wraps to 120) and writes the 17 entries.
void RotateRamp();

// The colour of stripe n (1, 2, 3, ...): bouncing between 120 and 136.
std::uint8_t StripeColour(int n);

// The common start of the board and results screens: clear, start palette, the screens' own entries.
void PrepareScreen();

// The title until a key, then a fade to black.
void ShowTitle();

// The results screen and the question; leaves the deciding code in LastKey: 13, 27, the language's yes or
// no letter (YesLetter, NoLetter), or in English the left arrow's 75.
void ShowResults();

// Whether the match ends at the code that decided the question.
bool EndsMatch(std::uint8_t decidingKey);

// The farewell in text mode, a pause, then exit code 0.
[[noreturn]] void ShowFarewell();

}  // namespace game
