// A match's process is started with its end of a sequenced-packet socket as fd 3; the server keeps the other
// end, passing keys and seat news in and the process's messages on to the seats' players unread.
#include "server/match.h"

#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "net/match_link.h"
#include "platform/system_clock.h"
#include "platform/time_text.h"
#include "server/codes.h"
#include "server/context.h"
#include "server/log.h"

extern char** environ;

namespace server {

namespace {

// Runs what the store answered on the match's own thread, unless the match is gone by then.
template <class F>
auto OnMatchThread(const std::shared_ptr<Match>& match, Shard& shard, F f) {
    return [weak = std::weak_ptr<Match>(match), &shard, f = std::move(f)](auto... answer) {
        asio::post(shard.io, [weak, f, answer...]() {
            if (auto self = weak.lock(); self && theContext != nullptr) f(*self, answer...);
        });
    };
}

// The stored keys in a file of memory that the match process reads as its descriptor 4; -1 when it cannot.
int ReplayFile(const std::string& text) {
    const int fd = memfd_create("viivaruutu-replay", MFD_CLOEXEC);
    if (fd < 0) return -1;
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        at += static_cast<std::size_t>(n);
    }
    (void)::lseek(fd, 0, SEEK_SET);
    return fd;
}

// How many keys and clicks of one seat are kept for a new match process at most. The game reads keys as it
// waits for them, so a player typing through a long animation may get ahead of it by a few dozen; beyond that
// the oldest is let go.
constexpr std::size_t kInFlightPerSeat = 64;

// The lease's length as the store counts time, in seconds.
std::int64_t Lease() { return theContext->options.lease.count(); }

}  // namespace

bool Match::Spawn(Reason& why) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        const int error = errno;
        static Throttle throttle;
        std::uint64_t held = 0;
        if (throttle.Pass(held)) {
            Log("match_start_failed", {{"error", std::strerror(error)}, {"held", held}});
        }
        why = error == EMFILE || error == ENFILE ? reason::kBusy : reason::kCannotStart;
        return false;
    }
    int size = 1 << 20;
    (void)setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    const bool stored = theContext->store != nullptr;
    const int replay = stored && loading_ ? ReplayFile(replay_) : -1;
    if (stored && loading_ && replay < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        why = reason::kCannotStart;
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    if (replay >= 0) posix_spawn_file_actions_adddup2(&actions, replay, 4);
    posix_spawn_file_actions_addclosefrom_np(&actions, replay >= 0 ? 5 : 4);
    std::vector<std::string> args = {theContext->options.matchProgram, "--fd", "3", "--idle-ms",
                                     std::to_string(theContext->options.limits.matchIdleTime.count() * 1000)};
    const std::string& time = timeOfDay_.empty() ? theContext->options.fixedTime : timeOfDay_;
    if (!time.empty()) {
        args.push_back("--time");
        args.push_back(time);
    }
    if (stored) args.push_back("--log-keys");
    if (replay >= 0) {
        args.push_back("--replay-fd");
        args.push_back("4");
        // Its players are told the game has taken what the log holds, which they then no longer wait for.
        args.push_back("--taken");
        args.push_back(std::to_string(replayTaken_[0]) + "," + std::to_string(replayTaken_[1]));
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int result = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (replay >= 0) ::close(replay);
    if (result != 0) {
        ::close(pair[0]);
        Log("match_start_failed", {{"error", std::strerror(result)}, {"program", args[0]}});
        why = reason::kCannotStart;
        return false;
    }
    link_.assign(pair[0]);
    link_.non_blocking(true);
    ReadLink();
    return true;
}

void Match::ToMatch(const Bytes& datagram) {
    if (ended_) return;
    // A match that cannot take a datagram now is far behind; the key is lost rather than the server
    // waiting for it.
    (void)::send(link_.native_handle(), datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void Match::ReadLink() {
    link_.async_wait(asio::posix::stream_descriptor::wait_read, [self = shared_from_this()](beast::error_code ec) {
        if (ec || self->ended_) return;
        thread_local std::vector<std::uint8_t> buffer(net::kLinkMaxDatagram);
        for (;;) {
            const ssize_t n = ::recv(self->link_.native_handle(), buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n > 0) {
                self->OnDatagram({buffer.data(), static_cast<std::size_t>(n)});
                if (self->ended_) return;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n < 0 && errno == EINTR) continue;
            if (theContext->store && self->respawns_ < 3) {
                self->Respawn();
            } else {
                self->End(net::EndReason::Failed, 1, "the match process stopped");
            }
            return;
        }
        self->ReadLink();
    });
}

void Match::OnDatagram(std::span<const std::uint8_t> datagram) {
    const auto news = net::DecodeFromMatch(datagram);
    if (!news) return;
    switch (news->news) {
        case net::MatchNews::ForSeat:
            if (auto player = seats_[news->seat - 1].player.lock()) {
                const bool picture = news->message[0] == net::kPicture;
                auto& keyAt = seats_[news->seat - 1].keyAt;
                if (picture && keyAt) {
                    theContext->metrics.KeyToPicture(Clock::now() - *keyAt);
                    keyAt.reset();
                }
                player->Send(Bytes(news->message.begin(), news->message.end()), picture);
            }
            break;
        case net::MatchNews::Exit:
            End(net::EndReason::GameOver, news->exitCode, "game over");
            break;
        case net::MatchNews::Idle:
            End(net::EndReason::Idle, 0, "no key for too long");
            break;
        case net::MatchNews::Logged:
            StoreKey(news->logged);
            break;
        case net::MatchNews::Diverged:
            End(net::EndReason::Failed, 1, reason::kReplayMismatch.words, reason::kReplayMismatch);
            break;
    }
}

// The key takes effect in the match once the store has committed it; a key the store cannot keep ends the
// match rather than letting it go on with a log that would not replay.
void Match::StoreKey(const net::LoggedKey& key) {
    if (!theContext->store) return;
    const store::KeyEntry entry{key.index, static_cast<std::uint8_t>(key.seat), key.sequence, std::string(key.step),
                                key.check};
    theContext->store->Append(
        net::RoomText(room_), entry,
        OnMatchThread(shared_from_this(), shard_, [key](Match& self, const std::string& error) {
            if (!error.empty()) {
                Log("store_failed", {{"room", Short(self.room_)}, {"what", "key"}, {"error", error}});
                self.End(net::EndReason::Failed, 1, reason::kNotStored.words, reason::kNotStored);
                return;
            }
            self.Logged(key.seat, key.sequence);
            self.ToMatch(net::EncodeStored(key.index));
        }));
}

void Match::Store() {
    if (!theContext->store) return;
    const std::string room = net::RoomText(room_);
    if (timeOfDay_.empty()) {
        timeOfDay_ = theContext->options.fixedTime.empty() ? pc::TimeOfDayText(pc::LocalTimeOfDay())
                                                           : theContext->options.fixedTime;
    }
    theContext->store->Create(
        {room, timeOfDay_, theContext->options.version}, theContext->owner, store::UnixNow() + Lease(),
        [room](const std::string& error) {
            if (!error.empty()) Log("store_failed", {{"room", room.substr(0, 8)}, {"what", "match"}, {"error", error}});
        });
}

void Match::Resume(const std::string& room, Shard& shard, bool claimAlways, Found done) {
    if (const auto found = shard.matches.find(room); found != shard.matches.end()) {
        if (found->second->loading_) {
            found->second->waiting_.push_back(std::move(done));
        } else {
            done(found->second, {});
        }
        return;
    }
    net::RoomCode code{};
    Reason why{};
    if (!net::ParseRoom(room, code) || !theContext->store || !theContext->admission.AddResumed(room, shard, why)) {
        done(nullptr, *why.code == 0 ? reason::kNoSuchRoom : why);
        return;
    }
    auto match = std::make_shared<Match>(code, shard);
    match->loading_ = true;
    match->waiting_.push_back(std::move(done));
    shard.matches[room] = match;
    match->Claim(claimAlways, 0);
}

void Match::Claim(bool always, int attempt) {
    const std::string room = net::RoomText(room_);
    // A file belongs to this server alone: whatever lease it holds is this server's from before.
    const std::int64_t now = always ? INT64_MAX - Lease() : store::UnixNow();
    theContext->store->Claim(
        room, theContext->owner, now, store::UnixNow() + Lease(),
        OnMatchThread(
            shared_from_this(), shard_, [always, attempt](Match& self, bool claimed, const std::string& error) {
                if (!error.empty()) {
                    self.ResumeFailed("cannot read the stored match: " + error, reason::kCannotStart);
                    return;
                }
                theContext->store->Load(
                    net::RoomText(self.room_),
                    OnMatchThread(self.shared_from_this(), self.shard_,
                                  [claimed, always, attempt](Match& me, const std::optional<store::MatchLog>& log,
                                                             const std::string& failed) {
                                      if (!failed.empty() || !log || log->finished) {
                                          me.ResumeFailed(failed.empty() ? reason::kNoSuchRoom.words : failed,
                                                          failed.empty() ? reason::kNoSuchRoom : reason::kCannotStart);
                                      } else if (claimed) {
                                          me.Loaded(*log);
                                      } else if (attempt < 4 * (Lease() + 2)) {
                                          // Another server holds it: it is asked to hand it over, and if it is
                                          // gone its lease runs out.
                                          if (attempt == 0) {
                                              theContext->store->Want(net::RoomText(me.room_), theContext->owner,
                                                                      [](const std::string&) {});
                                          }
                                          auto timer = std::make_shared<asio::steady_timer>(
                                              me.shard_.io, std::chrono::milliseconds(250));
                                          timer->async_wait([timer, weak = me.weak_from_this(), always,
                                                             attempt](beast::error_code ec) {
                                              auto again = weak.lock();
                                              if (!ec && again && theContext != nullptr)
                                                  again->Claim(always, attempt + 1);
                                          });
                                      } else {
                                          me.ResumeFailed(reason::kOtherServer.words, reason::kOtherServer);
                                      }
                                  }));
            }));
}

void Match::ResumeFailed(const std::string& why, const Reason& closing) {
    if (std::string_view(closing.code) != reason::kNoSuchRoom.code)
        Log("match_resume_failed", {{"room", Short(room_)}, {"reason", why}});
    ended_ = true;
    std::vector<Found> waiting;
    waiting.swap(waiting_);
    const std::string room = net::RoomText(room_);
    theContext->admission.RemoveMatch(room);
    auto self = shared_from_this();
    shard_.matches.erase(room);
    for (Found& done : waiting) done(nullptr, closing);
}

void Match::Loaded(const store::MatchLog& log) {
    timeOfDay_ = log.info.timeOfDay;
    replay_.clear();
    replayTaken_[0] = replayTaken_[1] = 0;
    std::uint32_t expected = 1;
    for (const store::KeyEntry& key : log.keys) {
        if (key.index != expected++) {
            ResumeFailed("the stored match has a gap in its keys", reason::kCannotStart);
            return;
        }
        char check[10];
        std::snprintf(check, sizeof check, "%08x ", key.check);
        replay_ += check + key.step + "\n";
        // A player who comes back resends what it has not seen taken: what the log holds is taken already.
        if (key.seat == 1 || key.seat == 2) {
            std::uint32_t& last = seats_[key.seat - 1].lastKey;
            last = std::max(last, key.sequence);
            replayTaken_[key.seat - 1] = std::max(replayTaken_[key.seat - 1], key.sequence);
        }
    }
    for (int i = 0; i < 2; ++i) {
        SeatInfo& seat = seats_[i];
        if (seat.state == net::SeatState::Here) continue;  // still here through a respawn
        seat.tokenHash = log.seats[i].tokenHash;
        seat.player.reset();
        if (log.seats[i].left) {
            seat.state = net::SeatState::Left;
        } else if (!seat.tokenHash.empty()) {
            SeatAway(i + 1);
        } else {
            seat.state = net::SeatState::Empty;
        }
    }
    // Of what the lost process had been given, what its game had not yet taken goes to the new one, after the
    // log and before anything its players send: their numbers count it as had, so none sends it again.
    if (!log.keys.empty()) Logged(log.keys.back().seat, log.keys.back().sequence);
    Reason why{};
    if (!Spawn(why)) {
        ResumeFailed(why.words, why);
        return;
    }
    for (const InFlight& key : inFlight_) ToMatch(key.datagram);
    loading_ = false;
    Log("match_resumed", {{"room", Short(room_)}, {"keys", log.keys.size()}, {"resent", inFlight_.size()}});
    std::vector<Found> waiting;
    waiting.swap(waiting_);
    auto self = shared_from_this();
    for (Found& done : waiting) done(self, {});
}

void Match::SeatAway(int seat) {
    SeatInfo& info = seats_[seat - 1];
    info.state = net::SeatState::Away;
    info.awayTimer = std::make_unique<asio::steady_timer>(shard_.io, theContext->options.limits.rejoinTime);
    info.awayTimer->async_wait([self = shared_from_this(), seat](beast::error_code ec) {
        if (ec || self->ended_ || self->seats_[seat - 1].state != net::SeatState::Away) return;
        self->Gone(seat, nullptr, true);
    });
}

void Match::HandOver() {
    if (ended_ || loading_) return;
    ended_ = true;
    Log("match_handed_over", {{"room", Short(room_)}});
    for (SeatInfo& seat : seats_) {
        seat.awayTimer.reset();
        if (auto player = seat.player.lock()) {
            player->Detach();
            player->Close(beast::websocket::close_code::going_away, reason::kResuming);
        }
    }
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    beast::error_code ignored;
    link_.close(ignored);
    const std::string room = net::RoomText(room_);
    theContext->store->Release(room, theContext->owner, [](const std::string&) {});
    theContext->admission.RemoveMatch(room);
    shard_.matches.erase(room);  // last, since it may hold the last reference to this match
}

void Match::Respawn() {
    ++respawns_;
    Log("match_process_lost", {{"room", Short(room_)}, {"then", "resume"}});
    beast::error_code ignored;
    link_.close(ignored);
    pid_ = -1;
    for (int i = 0; i < 2; ++i) {
        if (auto player = seats_[i].player.lock()) {
            player->Detach();
            player->Close(beast::websocket::close_code::going_away, reason::kResuming);
            seats_[i].player.reset();
            SeatAway(i + 1);
        }
    }
    loading_ = true;
    link_ = asio::posix::stream_descriptor(shard_.io);
    Claim(!theContext->store->Shared(), 0);
}

void Match::End(net::EndReason reason, std::uint8_t code, const char* why, const Reason& closing) {
    if (ended_) return;
    ended_ = true;
    const bool gameOver = reason == net::EndReason::GameOver;
    const Reason& told = *closing.code != 0                   ? closing
                         : gameOver                           ? reason::kMatchOver
                         : reason == net::EndReason::Idle     ? reason::kMatchIdle
                         : reason == net::EndReason::Shutdown ? reason::kShuttingDown
                         : reason == net::EndReason::Failed   ? reason::kMatchFailed
                                                              : reason::kLeft;
    // A stored match outlives the server: at a shutdown it is not over, and its players come back to it.
    const bool goesOn = reason == net::EndReason::Shutdown && theContext->store;
    if (goesOn) {
        Log("match_kept", {{"room", Short(room_)}, {"reason", why}});
    } else {
        Log("match_ended", {{"room", Short(room_)}, {"reason", why}, {"exit", code}});
        if (theContext->store) {
            const std::string room = net::RoomText(room_);
            theContext->store->Finish(
                room, std::string(why) + " (exit " + std::to_string(code) + ")", [room](const std::string& error) {
                    if (!error.empty())
                        Log("store_failed", {{"room", room.substr(0, 8)}, {"what", "end"}, {"error", error}});
                });
        }
    }
    for (SeatInfo& seat : seats_) {
        seat.awayTimer.reset();
        if (auto player = seat.player.lock()) {
            if (goesOn) {
                player->Close(beast::websocket::close_code::going_away, reason::kRestarting);
            } else {
                player->Send(net::Encode(net::ServerMessage{net::End{reason, code}}), false);
                player->Close(
                    gameOver ? beast::websocket::close_code::normal : beast::websocket::close_code::going_away, told);
            }
            player->Detach();
        }
    }
    if (pid_ > 0) ::kill(pid_, SIGTERM);  // reaped when SIGCHLD comes
    beast::error_code ignored;
    link_.close(ignored);
    const std::string room = net::RoomText(room_);
    theContext->admission.RemoveMatch(room);
    shard_.matches.erase(room);  // last, since it may hold the last reference to this match
}

void Match::TakeSeat(int index, const std::shared_ptr<SeatHolder>& player, const net::SeatToken& token) {
    SeatInfo& seat = seats_[index];
    if (auto old = seat.player.lock(); old && old != player) {
        old->Detach();
        old->Close(beast::websocket::close_code::policy_error, reason::kJoinedElsewhere);
    }
    const bool back = seat.state == net::SeatState::Away;
    seat.player = player;
    seat.state = net::SeatState::Here;
    seat.awayTimer.reset();
    player->Seated(shared_from_this(), index + 1);
    net::Welcome welcome;
    welcome.seat = static_cast<std::uint8_t>(index + 1);
    welcome.room = room_;
    welcome.token = token;
    welcome.lastKey = seat.lastKey;
    player->Send(net::Encode(net::ServerMessage{welcome}), false);
    ToMatch(net::EncodeToMatch(net::SeatNews::Join, index + 1));
    Log(back ? "seat_back" : "seat_joined", {{"room", Short(room_)}, {"seat", index + 1}, {"peer", player->Address()}});
    TellSeats();
}

namespace {

// Whether the token is the one whose hash the seat keeps, in a time that does not tell how much of it is.
bool SameToken(const std::string& hash, const net::SeatToken& token) {
    const std::string other = store::HashToken(token);
    if (hash.size() != other.size()) return false;
    std::uint8_t differ = 0;
    for (std::size_t i = 0; i < hash.size(); ++i) differ |= static_cast<std::uint8_t>(hash[i] ^ other[i]);
    return differ == 0;
}

}  // namespace

bool Match::Seat(const std::shared_ptr<SeatHolder>& player, const net::SeatToken& token, bool maker, Reason& why) {
    const bool none = token == net::SeatToken{};
    const int fresh = maker ? 0 : (none && seats_[1].state == net::SeatState::Empty ? 1 : -1);
    if (fresh >= 0) {
        const net::SeatToken made = NewToken();
        seats_[fresh].tokenHash = store::HashToken(made);
        if (theContext->store) {
            const std::string room = net::RoomText(room_);
            theContext->store->SeatTaken(room, fresh + 1, seats_[fresh].tokenHash, [room](const std::string& error) {
                if (!error.empty())
                    Log("store_failed", {{"room", room.substr(0, 8)}, {"what", "seat"}, {"error", error}});
            });
        }
        TakeSeat(fresh, player, made);
        return true;
    }
    why = {};
    // A seat is taken back only with its own token: the link reaches the opponent and whoever else it was
    // sent to as well, so a player without one takes only a seat no one has had.
    if (!none) {
        for (int i = 0; i < 2; ++i) {
            if (seats_[i].state == net::SeatState::Empty || !SameToken(seats_[i].tokenHash, token)) continue;
            if (seats_[i].state != net::SeatState::Left) {
                TakeSeat(i, player, token);
                return true;
            }
            why = reason::kSeatGivenUp;
            break;
        }
        if (*why.code == 0) why = reason::kBadToken;
    } else if (seats_[0].state == net::SeatState::Away || seats_[1].state == net::SeatState::Away) {
        why = reason::kSeatKept;
    } else {
        why = reason::kRoomFull;
    }
    Log("seat_refused", {{"room", Short(room_)}, {"peer", player->Address()}, {"reason", why.words}});
    return false;
}

bool Match::Fresh(int seat, std::uint32_t sequence) {
    std::uint32_t& last = seats_[seat - 1].lastKey;
    if (sequence <= last) return false;
    last = sequence;
    return true;
}

void Match::Forward(int seat, std::uint32_t sequence, Bytes datagram) {
    if (!seats_[seat - 1].keyAt) seats_[seat - 1].keyAt = Clock::now();
    ToMatch(datagram);
    // Without a store a lost process ends its match, and nothing is logged to let these go.
    if (!theContext->store || ended_) return;
    const auto same = [seat](const InFlight& key) { return key.seat == seat; };
    if (static_cast<std::size_t>(std::count_if(inFlight_.begin(), inFlight_.end(), same)) >= kInFlightPerSeat) {
        inFlight_.erase(std::find_if(inFlight_.begin(), inFlight_.end(), same));
        static Throttle throttle;
        std::uint64_t held = 0;
        if (throttle.Pass(held)) Log("key_unkept", {{"room", Short(room_)}, {"seat", seat}, {"held", held}});
    }
    inFlight_.push_back({seat, sequence, std::move(datagram)});
}

void Match::Logged(int seat, std::uint32_t sequence) {
    // The process reads keys in the order they came; a walk's keys share their click's number.
    const auto last = std::find_if(inFlight_.rbegin(), inFlight_.rend(),
                                   [&](const InFlight& key) { return key.seat == seat && key.sequence <= sequence; });
    inFlight_.erase(inFlight_.begin(), last.base());
}

void Match::Key(int seat, const net::Key& key) {
    if (Fresh(seat, key.sequence)) Forward(seat, key.sequence, net::EncodeToMatch(net::SeatNews::Key, seat, key));
}

void Match::Click(int seat, const net::Click& click) {
    if (Fresh(seat, click.sequence)) Forward(seat, click.sequence, net::EncodeToMatch(seat, click));
}

void Match::Credit(int seat) { ToMatch(net::EncodeToMatch(net::SeatNews::Credit, seat)); }

void Match::Gone(int seat, const SeatHolder* player, bool left) {
    if (ended_ || seat < 1) return;
    SeatInfo& info = seats_[seat - 1];
    if (auto current = info.player.lock(); current && current.get() != player) return;  // replaced already
    info.player.reset();
    ToMatch(net::EncodeToMatch(net::SeatNews::Away, seat));
    if (left) {
        info.state = net::SeatState::Left;
        Log("seat_left", {{"room", Short(room_)}, {"seat", seat}});
        if (theContext->store) theContext->store->SeatLeft(net::RoomText(room_), seat, [](const std::string&) {});
    } else {
        Log("seat_away", {{"room", Short(room_)}, {"seat", seat}});
        SeatAway(seat);
    }
    const auto done = [](const SeatInfo& s) {
        return s.state == net::SeatState::Left || s.state == net::SeatState::Empty;
    };
    if (done(seats_[0]) && done(seats_[1])) {
        End(net::EndReason::BothLeft, 0, "both players left");
        return;
    }
    TellSeats();
}

void Match::TellSeats() {
    net::Seats seats;
    for (int i = 0; i < 2; ++i) seats.seat[i] = seats_[i].state;
    const Bytes message = net::Encode(net::ServerMessage{seats});
    for (SeatInfo& seat : seats_) {
        if (auto player = seat.player.lock()) player->Send(message, false);
    }
}

}  // namespace server
