/*
 * Gathers standard input a byte at a time into a line, hands each finished line to the brain and
 * prints the replies it queued, until the brain has ended or input runs out.
 */
#include "pbrain/stdio_loop.h"

#include <cstdio>
#include <string>
#include <vector>

namespace pbrain {

int RunOnStdio(Brain& brain) {
    std::string line;
    bool tooLong = false;
    std::vector<std::string> out;
    const auto answer = [&] {
        for (const std::string& text : out) std::printf("%s\n", text.c_str());
        // Output to a pipe is usually block buffered, so without this a waiting peer would not see
        // the reply.
        std::fflush(stdout);
        out.clear();
    };
    int c;
    while (!brain.Ended() && (c = std::getchar()) != EOF) {
        if (c != '\n') {
            // Only what fits is kept; the line is refused when it ends.
            if (line.size() <= kMaxLine)
                line.push_back(static_cast<char>(c));
            else
                tooLong = true;
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (tooLong)
            out.push_back("ERROR line too long");
        else
            brain.Feed(line, out);
        answer();
        line.clear();
        tooLong = false;
    }
    // Input that ends without a newline still gets its last line answered.
    if (!brain.Ended() && !line.empty() && !tooLong) {
        brain.Feed(line, out);
        answer();
    }
    return 0;
}

}  // namespace pbrain
