// Every log line is formatted here, so that the quoting that keeps a line parseable is in one place.
#include "server/log.h"

#include <cstdio>

namespace server {
namespace {

// Bytes a bare value may hold: printable ASCII but for those that would end or split a field.
bool Bare(unsigned char c) { return c > 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '='; }

void AppendValue(std::string& line, std::string_view value) {
    bool bare = !value.empty();
    for (const char c : value) bare = bare && Bare(static_cast<unsigned char>(c));
    if (bare) {
        line += value;
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    line += '"';
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            line += '\\';
            line += c;
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (byte < 0x20 || byte >= 0x7F) {
            // A client's bytes never reach the terminal or the journal raw: no control codes, no broken UTF-8.
            line += "\\x";
            line += kHex[byte >> 4];
            line += kHex[byte & 15];
        } else {
            line += c;
        }
    }
    line += '"';
}

}  // namespace

std::string FormatEvent(std::string_view event, std::initializer_list<Field> fields) {
    std::string line = "event=";
    line += event;
    for (const Field& field : fields) {
        line += ' ';
        line += field.key;
        line += '=';
        AppendValue(line, field.value);
    }
    return line;
}

void Log(std::string_view event, std::initializer_list<Field> fields) {
    std::string line = "viivaruutu-server: " + FormatEvent(event, fields);
    line += '\n';
    flockfile(stderr);  // one line at a time from every thread
    std::fwrite(line.data(), 1, line.size(), stderr);
    funlockfile(stderr);
}

}  // namespace server
