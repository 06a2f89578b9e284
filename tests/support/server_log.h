// Test helper: the server's log read by its fields, one event a line ("event=NAME key=value ...").
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// How many of the server's log lines hold each of the fields, e.g. {"event=seat_away", "seat=2"}.
inline int Events(const std::string& log, const std::vector<std::string>& fields) {
    int n = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::string spaced = " " + line.substr(line.find(": ") + 1) + " ";
        n += std::all_of(fields.begin(), fields.end(),
                         [&](const std::string& f) { return spaced.find(" " + f + " ") != std::string::npos; });
    }
    return n;
}

}  // namespace testing_support
