// The limits of the whole server: every table behind the one lock, each held only for a lookup.
#include "server/admission.h"

#include "server/log.h"

namespace server {

// Keeps the server-wide counts of connections and matches, and maps each room to the shard that
// runs it. Connect and Disconnected work as a pair on the per-address count and the total;
// AddMatch or AddResumed enters a room, and RemoveMatch takes it out. After Stop sets its flag,
// those three admitting calls refuse, while removals and lookups still work, so what is open can
// wind down.
Admission::Verdict Admission::Connect(const std::string& address) {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_) return Verdict::Stopping;
    unsigned& count = connections_[address];
    if (count >= limits_.connectionsPerAddress) {
        // Every thousandth refusal is logged, with the count so far, so that a flood does not fill the log.
        if (refused_++ % 1000 == 0) {
            Log("connection_refused", {{"peer", address}, {"reason", "too many open"}, {"refused", refused_}});
        }
        return Verdict::Refused;
    }
    ++count;
    ++open_;
    return Verdict::Admitted;
}

void Admission::Disconnected(const std::string& address) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = connections_.find(address);
    // An address without an entry changes nothing, which keeps open_ equal to the sum of the
    // per-address counts.
    if (found == connections_.end()) return;
    --open_;
    if (--found->second == 0) connections_.erase(found);
}

// Neither the match limit nor the address's allowance applies here, but the room counts towards
// maxMatches for later AddMatch calls.
bool Admission::AddResumed(const std::string& room, Shard& shard, Reason& why) {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_) {
        why = reason::kShuttingDown;
        return false;
    }
    if (rooms_.contains(room)) {
        why = reason::kBusy;
        return false;
    }
    rooms_[room] = &shard;
    return true;
}

bool Admission::AddMatch(const std::string& address, const std::string& room, Shard& shard, Reason& why,
                         Clock::time_point now) {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_) {
        why = reason::kShuttingDown;
        return false;
    }
    if (rooms_.size() >= limits_.maxMatches) {
        why = reason::kTooManyMatches;
        return false;
    }
    // Entries are oldest first, so the loop stops at the first one under a minute old. Each queue
    // entry is counted once in newMatches_, so the lookup finds its address.
    while (!recentMatches_.empty() && now - recentMatches_.front().first >= std::chrono::minutes(1)) {
        const auto made = newMatches_.find(recentMatches_.front().second);
        if (--made->second == 0) newMatches_.erase(made);
        recentMatches_.pop_front();
    }
    unsigned& made = newMatches_[address];
    if (made >= limits_.newMatchesPerAddress) {
        why = reason::kTooManyNewMatches;
        return false;
    }
    // Counted only after every check has passed, so a refused attempt uses up no allowance.
    ++made;
    recentMatches_.emplace_back(now, address);
    rooms_[room] = &shard;
    return true;
}

// The address's allowance is not given back: a match that ends early still counts for its minute.
void Admission::RemoveMatch(const std::string& room) {
    std::lock_guard<std::mutex> hold(lock_);
    rooms_.erase(room);
}

Shard* Admission::FindRoom(const std::string& room) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = rooms_.find(room);
    return found == rooms_.end() ? nullptr : found->second;
}

// The flag and the count share one lock hold, so no match can slip in between them. Only the first
// call gets the number.
std::optional<std::size_t> Admission::Stop() {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_) return std::nullopt;
    stopping_ = true;
    return rooms_.size();
}

bool Admission::Stopping() {
    std::lock_guard<std::mutex> hold(lock_);
    return stopping_;
}

std::size_t Admission::Addresses() {
    std::lock_guard<std::mutex> hold(lock_);
    std::size_t count = connections_.size();
    // Adds only addresses not counted already: with A and B connected and matches from B and C,
    // the result is 3.
    for (const auto& [address, made] : newMatches_) count += connections_.count(address) == 0 ? 1u : 0u;
    return count;
}

std::size_t Admission::Matches() {
    std::lock_guard<std::mutex> hold(lock_);
    return rooms_.size();
}

std::size_t Admission::Connections() {
    std::lock_guard<std::mutex> hold(lock_);
    return open_;
}

}  // namespace server
