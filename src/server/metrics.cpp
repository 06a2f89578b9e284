// The counters are plain atomics, so that the threads moving keys and pictures never wait on a scrape;
// only the refusals, which are rare, are behind a lock.
#include "server/metrics.h"

#include <chrono>
#include <cstdio>

namespace server {

// Counts refusals by reason, sorts key-to-picture times into histogram buckets, and writes it all
// out as text for a scrape. The atomic counters are read one after another while other threads may
// add to them, so the text is not a snapshot of a single instant. The refusals are a map that
// grows with each new reason, so the writer here and the reader in Text take the same lock. The
// map compares without converting, so a reason is copied into a string only the first time it is
// seen.
void Metrics::Refused(std::string_view reason) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = refusals_.find(reason);
    if (found != refusals_.end()) {
        ++found->second;
    } else {
        refusals_.emplace(std::string(reason), 1);
    }
}

// The time goes into the first bucket whose bound is not below it: 30 ms passes 0.025 and lands in
// the 0.05 bucket, and 50 ms exactly lands there too, since a bound includes itself. Above 2.5 s
// the loop runs off the bounds into the extra last bucket.
void Metrics::KeyToPicture(Clock::duration took) {
    const double seconds = std::chrono::duration<double>(took).count();
    std::size_t bucket = 0;
    while (bucket < kBounds.size() && seconds > kBounds[bucket]) ++bucket;
    ++buckets_[bucket];
    latencyMicros_ += static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
}

std::string Metrics::Text(std::size_t matches, std::size_t connections) {
    std::string text;
    char line[256];
    const auto metric = [&](const char* name, const char* type, const char* help, auto value) {
        // The name goes in three times, and snprintf cuts whatever does not fit in line, so a long
        // name or help text needs a larger buffer.
        std::snprintf(line, sizeof line, "# HELP %s %s\n# TYPE %s %s\n%s %llu\n", name, help, name, type, name,
                      static_cast<unsigned long long>(value));
        text += line;
    };
    metric("viivaruutu_matches", "gauge", "Matches being played.", matches);
    metric("viivaruutu_connections", "gauge", "Open connections, HTTP and WebSocket.", connections);
    // The count is signed; a negative one is shown as 0, as the cast to unsigned would print it as
    // a huge number.
    metric("viivaruutu_players", "gauge", "Players connected over WebSocket.",
           static_cast<std::uint64_t>(std::max<std::int64_t>(players_.load(), 0)));
    metric("viivaruutu_matches_made_total", "counter", "Matches made since the start.", matchesMade_.load());
    metric("viivaruutu_keys_total", "counter", "Keys and clicks passed on to the matches.", keys_.load());
    metric("viivaruutu_keys_dropped_total", "counter", "Keys and clicks dropped for coming too fast.",
           keysDropped_.load());
    metric("viivaruutu_pictures_total", "counter", "Pictures sent to players.", pictures_.load());
    text +=
        "# HELP viivaruutu_refusals_total Connections, matches and seats refused, by reason.\n"
        "# TYPE viivaruutu_refusals_total counter\n";
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const auto& [reason, count] : refusals_) {
            text += "viivaruutu_refusals_total{reason=\"";
            for (const char c : reason) {
                // A quote or backslash would end or garble the label's value, so each gets a
                // backslash before it; a line break becomes a space to keep the sample on one
                // line.
                if (c == '"' || c == '\\') text += '\\';
                text += c == '\n' ? ' ' : c;
            }
            text += "\"} " + std::to_string(count) + "\n";
        }
    }
    text +=
        "# HELP viivaruutu_key_to_picture_seconds From a player's key to the next picture the player is sent.\n"
        "# TYPE viivaruutu_key_to_picture_seconds histogram\n";
    // Each bucket holds only its own times, but the format wants every bound to count all times up
    // to it: buckets of 2, 0 and 3 are written as 2, 2 and 5. The final sum also serves as the
    // histogram's count, so that it agrees with +Inf even when times are added meanwhile.
    std::uint64_t below = 0;
    for (std::size_t i = 0; i < buckets_.size(); ++i) {
        below += buckets_[i].load();
        if (i < kBounds.size()) {
            std::snprintf(line, sizeof line, "viivaruutu_key_to_picture_seconds_bucket{le=\"%g\"} %llu\n", kBounds[i],
                          static_cast<unsigned long long>(below));
        } else {
            std::snprintf(line, sizeof line, "viivaruutu_key_to_picture_seconds_bucket{le=\"+Inf\"} %llu\n",
                          static_cast<unsigned long long>(below));
        }
        text += line;
    }
    std::snprintf(line, sizeof line,
                  "viivaruutu_key_to_picture_seconds_sum %.6f\nviivaruutu_key_to_picture_seconds_count %llu\n",
                  static_cast<double>(latencyMicros_.load()) / 1e6, static_cast<unsigned long long>(below));
    text += line;
    return text;
}

}  // namespace server
