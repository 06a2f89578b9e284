// Key scripts of whole games, shared by the in-process and the end-to-end match tests.
#pragma once

#include <sstream>
#include <string>

namespace testing_support {

// From the start position, the first mover takes row 9 from column 15 and the other row 10:
// the first mover's fifth mark completes the line.
inline std::string FirstMoverWins() {
    return "Enter Down Enter Up Right Enter Down Enter Up Right Enter Down Enter Up Right Enter Down Enter Up Right "
           "Enter";
}

// The first mover spreads marks over row 9 (columns 15, 17, ..., 23) while the other fills row 10
// from column 15 to 19: the second mover's fifth mark completes the line.
inline std::string SecondMoverWins() {
    std::string s = "Enter Down Enter";
    for (int k = 1; k <= 4; ++k) {
        s += " Up";
        for (int i = 0; i < k + 1; ++i) s += " Right";
        s += " Enter Down";
        for (int i = 0; i < k; ++i) s += " Left";
        s += " Enter";
    }
    return s;
}

// One key script's turns, split at each Enter that places a mark: the first mover's and the other's.
inline void SplitTurns(const std::string& script, std::string& first, std::string& second) {
    std::istringstream in(script);
    bool firstToMove = true;
    for (std::string token; in >> token;) {
        (firstToMove ? first : second) += token + " ";
        if (token == "Enter") firstToMove = !firstToMove;
    }
}

}  // namespace testing_support
