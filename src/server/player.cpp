// A player's connection: Beast's WebSocket stream with its timeouts, one read and one write at a time, and
// timers for the HELLO, a write that is not taken and a peer that stops reading.
#include "server/player.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <variant>

#include "server/codes.h"
#include "server/context.h"
#include "server/log.h"
#include "server/match.h"

namespace server {

Player::Player(Shard& shard, tcp::socket socket, std::string address)
    : shard_(shard),
      ws_(std::move(socket)),
      address_(std::move(address)),
      helloTimer_(shard.io),
      writeTimer_(shard.io),
      readingTimer_(shard.io) {
    theContext->metrics.PlayerConnected();
}

Player::~Player() {
    if (theContext == nullptr) return;  // the server is being taken down
    theContext->admission.Disconnected(address_);
    theContext->metrics.PlayerGone();
}

void Player::Start(http::request<http::string_body> request, std::optional<net::RoomCode> room, bool badRoom) {
    const Limits& limits = theContext->options.limits;
    room_ = room;
    joinOnly_ = room.has_value() || badRoom;
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = limits.handshakeTimeout;
    timeout.idle_timeout = limits.idleTimeout;
    timeout.keep_alive_pings = true;
    ws_.set_option(timeout);
    // Beast would refuse a longer message with a bare close code: Read takes a message piece by piece and
    // says why itself. Beast's own limit is left only for a frame whose length no client could mean.
    ws_.read_message_max(std::uint64_t{1} << 62);
    ws_.binary(true);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(http::field::server, "viivaruutu-server"); }));
    helloTimer_.expires_after(limits.handshakeTimeout);
    helloTimer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
        auto self = weak.lock();
        if (!ec && self && !self->greeted_) self->Close(websocket::close_code::policy_error, reason::kHandshakeTimeout);
    });
    ws_.async_accept(request, [self = shared_from_this(), badRoom](beast::error_code ec) {
        if (ec) {
            self->helloTimer_.cancel();
            return;
        }
        if (badRoom) {
            self->Close(websocket::close_code::policy_error, reason::kNoSuchRoom);
            return;
        }
        self->ws_.control_callback(
            [weak = std::weak_ptr<Player>(self)](websocket::frame_type kind, beast::string_view payload) {
                auto player = weak.lock();
                if (!player || kind != websocket::frame_type::pong || !player->pingSent_) return;
                // A pong the peer sends of itself, or one for Beast's own keep-alive ping, says nothing of
                // what it has read.
                if (payload == beast::string_view(player->pingSent_->data(), player->pingSent_->size())) {
                    player->pingSent_.reset();
                }
            });
        self->CheckReading();
        self->Read();
    });
}

// A player that types but reads nothing is never idle, and its pictures pile up in the kernel's buffers
// unseen: so every so often it is pinged, and the pong, which comes only once it has read all that was sent
// before, must be back by the next time. The ping carries random bytes that the pong must echo, so that
// pongs sent unasked do not pass for reading.
void Player::CheckReading() {
    readingTimer_.expires_after(
        std::max<std::chrono::seconds>(theContext->options.limits.idleTimeout / 2, std::chrono::seconds(1)));
    readingTimer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
        auto self = weak.lock();
        if (ec || !self || self->closing_) return;
        if (self->pingSent_) {
            Log("player_cut", {{"peer", self->address_}, {"reason", "no answer to its ping"}});
            theContext->metrics.Refused("no answer to its ping");
            self->Cut();
            return;
        }
        const std::string payload = NewPingPayload();
        self->pingSent_.emplace(payload.data(), payload.size());
        self->ws_.async_ping(*self->pingSent_, [](beast::error_code) {});
        self->CheckReading();
    });
}

// A message is read only up to one byte past the limit, so that a long one neither fills memory nor waits
// to be whole before it is refused.
void Player::Read() {
    const std::size_t room = theContext->options.limits.maxMessage + 1 - buffer_.size();
    ws_.async_read_some(buffer_, room, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            self->Finish();
            return;
        }
        if (self->buffer_.size() > theContext->options.limits.maxMessage) {
            self->buffer_.consume(self->buffer_.size());
            self->Close(websocket::close_code::too_big, reason::kTooLarge);
            return;
        }
        if (!self->ws_.is_message_done()) {
            self->Read();
            return;
        }
        self->OnMessage();
        if (!self->closing_) self->Read();
    });
}

void Player::OnMessage() {
    const auto data = buffer_.data();
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data.data()), data.size());
    std::string error;
    const auto message = ws_.got_binary() ? net::DecodeClient(bytes, error) : std::nullopt;
    buffer_.consume(buffer_.size());
    if (!message) {
        Close(websocket::close_code::policy_error, reason::kBadMessage);
        return;
    }
    if (!greeted_) {
        const auto* hello = std::get_if<net::Hello>(&*message);
        if (hello == nullptr) {
            Close(websocket::close_code::policy_error, reason::kBadMessage);
            return;
        }
        if (hello->version != net::kProtocolVersion) {
            Close(websocket::close_code::policy_error, reason::kBadVersion);
            return;
        }
        greeted_ = true;
        helloTimer_.cancel();
        Reason why{};
        if (!joinOnly_) {
            auto match = std::make_shared<Match>(NewRoom(), shard_);
            const std::string room = net::RoomText(match->Room());
            if (!theContext->admission.AddMatch(address_, room, shard_, why)) {
                Close(websocket::close_code::try_again_later, why);
                return;
            }
            match->Store();
            if (!match->Spawn(why)) {
                // A stored match that never started is no match to resume.
                if (theContext->store) theContext->store->Finish(room, "not started", [](const std::string&) {});
                theContext->admission.RemoveMatch(room);
                Close(websocket::close_code::try_again_later, why);
                return;
            }
            shard_.matches[room] = match;
            theContext->metrics.MatchMade();
            Log("match_made", {{"room", Short(match->Room())}, {"peer", address_}});
            (void)match->Seat(shared_from_this(), {}, true, why);
            return;
        }
        if (theContext->store) {
            // The match may be in the store alone: made again here, it takes the player once it plays.
            const bool claimAlways = !theContext->store->Shared();
            Match::Resume(
                net::RoomText(*room_), shard_, claimAlways,
                [self = shared_from_this(), token = hello->token](std::shared_ptr<Match> match, const Reason& refused) {
                    if (self->closing_) return;
                    Reason seated = refused;
                    if (!match || !match->Seat(self, token, false, seated)) {
                        self->Close(match || std::string_view(refused.code) == reason::kNoSuchRoom.code
                                        ? websocket::close_code::policy_error
                                        : websocket::close_code::try_again_later,
                                    seated);
                    }
                });
            return;
        }
        const auto found = shard_.matches.find(net::RoomText(*room_));
        if (found == shard_.matches.end()) {
            Close(websocket::close_code::policy_error, reason::kNoSuchRoom);
            return;
        }
        if (!found->second->Seat(shared_from_this(), hello->token, false, why)) {
            Close(websocket::close_code::policy_error, why);
        }
        return;
    }
    if (const auto* key = std::get_if<net::Key>(&*message)) {
        if (WithinKeyRate() && match_) match_->Key(seat_, *key);
    } else if (const auto* click = std::get_if<net::Click>(&*message)) {
        if (WithinKeyRate() && match_) match_->Click(seat_, *click);
    } else if (std::holds_alternative<net::Leave>(*message)) {
        if (match_) {
            auto match = match_;
            match_.reset();
            match->Gone(seat_, this, true);
        }
        Close(websocket::close_code::normal, reason::kLeft);
    } else {
        Close(websocket::close_code::policy_error, reason::kBadMessage);
    }
}

bool Player::WithinKeyRate() {
    const auto now = Clock::now();
    if (now - keyWindow_ >= std::chrono::seconds(1)) {
        keyWindow_ = now;
        keysInWindow_ = 0;
    }
    const bool within = ++keysInWindow_ <= theContext->options.limits.keysPerSecond;
    if (within) {
        theContext->metrics.Key();
    } else {
        theContext->metrics.KeyDropped();
    }
    return within;
}

void Player::Send(Bytes message, bool picture) {
    if (closing_) return;
    // Only pictures are large, and only one is ever on its way; anything else piling up is a client that
    // does not read.
    if (outbox_.size() > 64) {
        Close(websocket::close_code::policy_error, reason::kNotReading);
        return;
    }
    outbox_.push_back({std::move(message), picture});
    if (!writing_) Write();
}

void Player::Write() {
    if (outbox_.empty()) {
        if (closing_ && closeReason_ && !closed_) {
            closed_ = true;
            ws_.async_close(*closeReason_, [self = shared_from_this()](beast::error_code) { self->Finish(); });
        }
        return;
    }
    writing_ = true;
    writeTimer_.expires_after(theContext->options.limits.writeTimeout);
    writeTimer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
        auto self = weak.lock();
        if (!ec && self) self->Cut();  // it is not reading
    });
    ws_.async_write(asio::buffer(outbox_.front().bytes),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        self->writing_ = false;
                        self->writeTimer_.cancel();
                        if (ec) {
                            self->outbox_.clear();
                            self->Finish();
                            return;
                        }
                        const bool picture = self->outbox_.front().picture;
                        self->outbox_.pop_front();
                        if (picture) theContext->metrics.Picture();
                        if (picture && self->match_) self->match_->Credit(self->seat_);
                        self->Write();
                    });
}

void Player::Close(websocket::close_code code, const Reason& why) {
    if (closing_) return;
    closing_ = true;
    // A close for any other reason than the match's end or the player's leaving is a refusal.
    if (code == websocket::close_code::policy_error || code == websocket::close_code::try_again_later ||
        code == websocket::close_code::too_big) {
        theContext->metrics.Refused(why.words);
    }
    helloTimer_.cancel();
    readingTimer_.cancel();
    closeReason_ = websocket::close_reason(code, CloseText(why).substr(0, 120));
    if (!writing_) Write();
    // A peer that does not answer the close is cut off.
    auto timer = std::make_shared<asio::steady_timer>(shard_.io, std::chrono::seconds(2));
    timer->async_wait([timer, weak = weak_from_this()](beast::error_code ec) {
        auto self = weak.lock();
        if (!ec && self) self->Cut();
    });
}

void Player::Finish() {
    helloTimer_.cancel();
    writeTimer_.cancel();
    readingTimer_.cancel();
    if (match_) {
        auto match = match_;
        match_.reset();
        match->Gone(seat_, this, false);
    }
}

void Player::Seated(std::shared_ptr<Match> match, int seat) {
    match_ = std::move(match);
    seat_ = seat;
}

}  // namespace server
