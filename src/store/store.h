// The match logs: each match's room, seats and fixed inputs, every key it accepted at the point of the game
// where it came in, and its result, kept in a database so that a match outlives its process and its server.
// An SQLite file is the default and belongs to one server; PostgreSQL is shared by several, each running the
// matches it has claimed for a while (a lease) and renews.
//
// Every operation is queued to the store's one thread and its completion called there once it is committed;
// the thread commits what has gathered while it committed the last group, all at once, so that a key waits for
// one commit at the most.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace store {

// A seat token as the store keeps it: its SHA-256 in hexadecimal, never the token itself.
std::string HashToken(std::span<const std::uint8_t> token);

// What a match reads besides its keys, fixed when it is made.
struct MatchInfo {
    std::string room;       // the room code, 16 hexadecimal digits
    std::string timeOfDay;  // HH:MM:SS.hh, the time of day the game reads
    std::string version;    // the version of the programs that played it
};

// One key the match accepted.
struct KeyEntry {
    std::uint32_t index = 0;     // 1, 2, ... in the order the game saw them
    std::uint8_t seat = 1;       // whose key it was
    std::uint32_t sequence = 0;  // the client's number for it
    std::string step;            // the key script's line that types it where the game saw it: wait:MS KEY
    std::uint32_t check = 0;     // the CRC-32 of the screen where the game saw it
};

struct SeatRecord {
    std::string tokenHash;  // empty: no one has sat there
    bool left = false;      // its player gave it up
};

// A match as the store holds it.
struct MatchLog {
    MatchInfo info;
    SeatRecord seats[2];
    std::vector<KeyEntry> keys;
    bool finished = false;
    std::string result;  // why it ended, once it has
};

// Called on the store's thread once the operation is done: an empty error, or a one-line reason.
using Done = std::function<void(const std::string& error)>;

class Store {
  public:
    // Opens FILE (an SQLite file, made when missing) or postgresql://..., making or bringing up to date its
    // tables; null with a one-line reason when it cannot be used.
    static std::unique_ptr<Store> Open(const std::string& where, std::string& error);
    // Finishes what is queued, then closes.
    ~Store();

    // Whether other servers may share the matches (PostgreSQL); a file belongs to one server alone.
    bool Shared() const { return shared_; }
    // "SQLite" or "PostgreSQL".
    const char* Kind() const;

    // Records a new match, claimed by owner until the lease's end.
    void Create(const MatchInfo& info, const std::string& owner, std::int64_t leaseUntil, Done done);
    // Records the hash of the token of the seat's new player (seat 1 or 2).
    void SeatTaken(const std::string& room, int seat, const std::string& tokenHash, Done done);
    // Records that the seat's player gave it up.
    void SeatLeft(const std::string& room, int seat, Done done);
    // Appends a key; it may take effect once done is called without an error.
    void Append(const std::string& room, const KeyEntry& key, Done done);
    // Records the end of the match and why; its log stays for the replay.
    void Finish(const std::string& room, const std::string& result, Done done);
    // Takes the unfinished match for owner until the lease's end, if no other owner holds a lease on it past
    // now; claimed says whether it is owner's now.
    void Claim(const std::string& room, const std::string& owner, std::int64_t now, std::int64_t leaseUntil,
               std::function<void(bool claimed, const std::string& error)> done);
    // Asks the owner of the unfinished match to hand it over to the server named by.
    void Want(const std::string& room, const std::string& by, Done done);
    // The rooms of owner's unfinished matches that another server has asked for.
    void Wanted(const std::string& owner,
                std::function<void(std::vector<std::string> rooms, const std::string& error)> done);
    // Gives up owner's claim on the match, so that another server may take it at once.
    void Release(const std::string& room, const std::string& owner, Done done);
    // Extends the leases of every unfinished match owner holds.
    void Renew(const std::string& owner, std::int64_t leaseUntil, Done done);
    // The rooms of the unfinished matches.
    void Unfinished(std::function<void(std::vector<std::string> rooms, const std::string& error)> done);
    // A match with its keys; nothing when there is no such room.
    void Load(const std::string& room, std::function<void(std::optional<MatchLog> log, const std::string& error)> done);
    // Deletes the matches that finished before the time, with their keys.
    void Expire(std::int64_t finishedBefore, std::function<void(std::int64_t deleted, const std::string& error)> done);

  private:
    struct Queue;
    void Rooms(std::string sql, std::vector<std::string> parameters,
               std::function<void(std::vector<std::string> rooms, const std::string& error)> done);
    Store() = default;
    void Start();
    std::unique_ptr<Queue> queue_;
    bool shared_ = false;
};

// Seconds since 1970, as the store's times are kept.
std::int64_t UnixNow();

}  // namespace store
