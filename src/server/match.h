// One match: the process that plays it, the link to that process, and its two seats and who sits in them.
#pragma once

#include <sys/types.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <boost/beast/websocket/rfc6455.hpp>

#include "net/match_link.h"
#include "net/protocol.h"
#include "server/codes.h"
#include "server/shard.h"
#include "store/store.h"

namespace server {

class Match;

// What a match asks of whoever sits in one of its seats. A player on a WebSocket (server/player.h) is one;
// the match knows it only through this, so that the two modules do not include each other.
class SeatHolder {
  public:
    virtual ~SeatHolder() = default;
    // Queues a message; a picture's completion lets the match send the next one.
    virtual void Send(Bytes message, bool picture) = 0;
    // Sends what is queued, then closes with the reason.
    virtual void Close(boost::beast::websocket::close_code code, const Reason& why) = 0;
    // It sits in the seat (1 or 2) of the match.
    virtual void Seated(std::shared_ptr<Match> match, int seat) = 0;
    // Its match is no more to it.
    virtual void Detach() = 0;
    // The address it connected from.
    virtual const std::string& Address() const = 0;
};

class Match : public std::enable_shared_from_this<Match> {
  public:
    // A match that reads the time of day given (HH:MM:SS.hh), or the server's --time, or the clock's.
    Match(net::RoomCode room, Shard& shard, std::string timeOfDay = {})
        : room_(room), shard_(shard), link_(shard.io), timeOfDay_(std::move(timeOfDay)) {}

    // Starts the match process on a new link, or says why not.
    bool Spawn(Reason& why);
    // Called with the match once it plays, or with null and why not.
    using Found = std::function<void(std::shared_ptr<Match> match, const Reason& why)>;
    // Makes the room's match again on the shard from its stored log, once this server holds its claim: its
    // process replays the keys, and its seats wait for their players. When the room's match is on the shard
    // already, done has it as soon as it plays.
    static void Resume(const std::string& room, Shard& shard, bool claimAlways, Found done);
    // Records the new match in the store.
    void Store();
    // Hands the match over to the server that asked for it in the store: its process stops, its players are sent
    // to come back (where the proxy now sends them), and the claim is given up once its last key is written.
    void HandOver();
    // Seats the player: a new match's maker, or a joiner by token or by the free seat.
    bool Seat(const std::shared_ptr<SeatHolder>& player, const net::SeatToken& token, bool maker, Reason& why);
    // Passes a key of the seat's player on to the match, unless the seat has had it already (a player who
    // comes back sends again what it does not know arrived).
    void Key(int seat, const net::Key& key);
    // Passes a click of the seat's player on to the match.
    void Click(int seat, const net::Click& click);
    // The seat's last picture has gone out: the match may send it the next.
    void Credit(int seat);
    // The seat's player is gone: away for a while, or for good when it left; replaced players are ignored.
    void Gone(int seat, const SeatHolder* player, bool left);
    // Ends the match once: tells the players why, closes them and stops the process.
    void End(net::EndReason reason, std::uint8_t code, const char* why, const Reason& closing = {});
    // The match's room code.
    const net::RoomCode& Room() const { return room_; }

  private:
    struct SeatInfo {
        std::string tokenHash;  // the SHA-256 of the seat's token, as the store keeps it
        std::weak_ptr<SeatHolder> player;
        net::SeatState state = net::SeatState::Empty;
        std::unique_ptr<asio::steady_timer> awayTimer;
        std::optional<Clock::time_point> keyAt;  // the seat's first key since its last picture
        std::uint32_t lastKey = 0;               // the last sequence number of the seat's keys and clicks
    };

    // A key or click passed on to the match process whose entry is not in the log yet.
    struct InFlight {
        int seat;
        std::uint32_t sequence;
        Bytes datagram;
    };

    // Whether the key or click of that sequence number is new to the seat, which then counts it as had.
    bool Fresh(int seat, std::uint32_t sequence);
    // Passes the seat's key or click on to the match process, and keeps it until the log holds it or a key that
    // came after it: a process lost before its game took it has its successor given it again.
    void Forward(int seat, std::uint32_t sequence, Bytes datagram);
    // The log holds the seat's key or click of that number: the process has read it and all that came before.
    void Logged(int seat, std::uint32_t sequence);

    void ToMatch(const Bytes& datagram);
    void ReadLink();
    void OnDatagram(std::span<const std::uint8_t> datagram);
    void TellSeats();
    void TakeSeat(int index, const std::shared_ptr<SeatHolder>& player, const net::SeatToken& token);
    // Asks the store for the claim, then for the log; a claim another server holds is asked again until its lease
    // would have run out.
    void Claim(bool always, int attempt);
    void Loaded(const store::MatchLog& log);
    void ResumeFailed(const std::string& why, const Reason& closing);
    // The match process stopped by itself: the match is made again from its log, its players sent back to come in
    // again, so that the keys they sent meanwhile are sent again.
    void Respawn();
    void SeatAway(int seat);
    void StoreKey(const net::LoggedKey& key);

    net::RoomCode room_;
    Shard& shard_;
    asio::posix::stream_descriptor link_;
    pid_t pid_ = -1;
    SeatInfo seats_[2];
    bool ended_ = false;
    std::string timeOfDay_;
    std::string replay_;              // the stored keys for the process to replay, as it reads them
    std::uint32_t replayTaken_[2]{};  // each seat's last key or click among them
    bool loading_ = false;            // being made again from the store
    std::vector<Found> waiting_;      // those who asked for it meanwhile
    unsigned respawns_ = 0;
    std::deque<InFlight> inFlight_;  // in the order they were passed on, as the process reads them
};

}  // namespace server
