// A match's process is started with its end of a sequenced-packet socket as fd 3; the server keeps the other
// end, passing keys and seat news in and the process's messages on to the seats' players unread.
#include "server/match.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "net/match_link.h"
#include "server/codes.h"
#include "server/context.h"
#include "server/log.h"

extern char** environ;

namespace server {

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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    std::vector<std::string> args = {theContext->options.matchProgram, "--fd", "3", "--idle-ms",
                                     std::to_string(theContext->options.limits.matchIdleTime.count() * 1000)};
    if (!theContext->options.fixedTime.empty()) {
        args.push_back("--time");
        args.push_back(theContext->options.fixedTime);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int result = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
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
            self->End(net::EndReason::Failed, 1, "the match process stopped");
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
    }
}

void Match::End(net::EndReason reason, std::uint8_t code, const char* why) {
    if (ended_) return;
    ended_ = true;
    const bool gameOver = reason == net::EndReason::GameOver;
    const Reason& closing = gameOver                             ? reason::kMatchOver
                            : reason == net::EndReason::Idle     ? reason::kMatchIdle
                            : reason == net::EndReason::Shutdown ? reason::kShuttingDown
                            : reason == net::EndReason::Failed   ? reason::kMatchFailed
                                                                 : reason::kLeft;
    Log("match_ended", {{"room", Short(room_)}, {"reason", why}, {"exit", code}});
    for (SeatInfo& seat : seats_) {
        seat.awayTimer.reset();
        if (auto player = seat.player.lock()) {
            player->Send(net::Encode(net::ServerMessage{net::End{reason, code}}), false);
            player->Close(gameOver ? beast::websocket::close_code::normal : beast::websocket::close_code::going_away,
                          closing);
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

void Match::TakeSeat(int index, const std::shared_ptr<SeatHolder>& player) {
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
    welcome.token = seat.token;
    player->Send(net::Encode(net::ServerMessage{welcome}), false);
    ToMatch(net::EncodeToMatch(net::SeatNews::Join, index + 1));
    Log(back ? "seat_back" : "seat_joined", {{"room", Short(room_)}, {"seat", index + 1}, {"peer", player->Address()}});
    TellSeats();
}

namespace {

// Whether two tokens are the same, in a time that does not tell how much of them is.
bool SameToken(const net::SeatToken& a, const net::SeatToken& b) {
    std::uint8_t differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differ |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return differ == 0;
}

}  // namespace

bool Match::Seat(const std::shared_ptr<SeatHolder>& player, const net::SeatToken& token, bool maker, Reason& why) {
    if (maker) {
        seats_[0].token = NewToken();
        TakeSeat(0, player);
        return true;
    }
    const bool none = token == net::SeatToken{};
    if (none && seats_[1].state == net::SeatState::Empty) {
        seats_[1].token = NewToken();
        TakeSeat(1, player);
        return true;
    }
    why = {};
    // A seat is taken back only with its own token: the link reaches the opponent and whoever else it was
    // sent to as well, so a player without one takes only a seat no one has had.
    if (!none) {
        for (int i = 0; i < 2; ++i) {
            if (seats_[i].state == net::SeatState::Empty || !SameToken(seats_[i].token, token)) continue;
            if (seats_[i].state != net::SeatState::Left) {
                TakeSeat(i, player);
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

void Match::Key(int seat, const net::Key& key) {
    if (!seats_[seat - 1].keyAt) seats_[seat - 1].keyAt = Clock::now();
    ToMatch(net::EncodeToMatch(net::SeatNews::Key, seat, key));
}

void Match::Click(int seat, const net::Click& click) {
    if (!seats_[seat - 1].keyAt) seats_[seat - 1].keyAt = Clock::now();
    ToMatch(net::EncodeToMatch(seat, click));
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
    } else {
        info.state = net::SeatState::Away;
        Log("seat_away", {{"room", Short(room_)}, {"seat", seat}});
        info.awayTimer = std::make_unique<asio::steady_timer>(shard_.io, theContext->options.limits.rejoinTime);
        info.awayTimer->async_wait([self = shared_from_this(), seat](beast::error_code ec) {
            if (ec || self->ended_ || self->seats_[seat - 1].state != net::SeatState::Away) return;
            self->Gone(seat, nullptr, true);
        });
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
