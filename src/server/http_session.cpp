// The HTTP side: Beast's parser with small limits, one request at a time, keep-alive as the client asks.
#include "server/http_session.h"

#include <unistd.h>

#include <tuple>

#include "server/context.h"
#include "server/origin.h"
#include "server/player.h"
#include "server/static_files.h"

namespace server {

HttpSession::~HttpSession() {
    if (!handedOver_ && theContext != nullptr) theContext->admission.Disconnected(address_);
}

void HttpSession::Read() {
    parser_.emplace();
    parser_->header_limit(8192);
    parser_->body_limit(1024);
    stream_.expires_after(theContext->options.limits.handshakeTimeout);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return;  // timed out, closed or not HTTP: the connection just goes
        self->OnRequest();
    });
}

// A browser says where the page came from; only the server's own pages, or those the operator names, may
// open a match. The Host header proves nothing: a name the page's site points at this machine carries it.
bool HttpSession::OriginAllowed() const {
    const auto& request = parser_->get();
    const auto origin = request.find(http::field::origin);
    if (origin == request.end()) return true;  // not a browser
    const std::string_view value(origin->value().data(), origin->value().size());
    if (!theContext->options.origins.empty()) return server::OriginAllowed(value, theContext->options.origins);
    beast::error_code ec;
    const auto local = stream_.socket().local_endpoint(ec);
    if (ec) return false;
    auto address = local.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    }
    return server::OriginAllowed(value, OwnOrigins(address.to_string(), local.port()));
}

void HttpSession::Reply(http::status status, const std::string& text) {
    auto response = std::make_shared<http::response<http::string_body>>(status, parser_->get().version());
    response->set(http::field::server, "viivaruutu-server");
    response->set(http::field::content_type, "text/plain; charset=utf-8");
    if (status == http::status::service_unavailable) response->set(http::field::retry_after, "1");
    response->body() = text + "\n";
    response->keep_alive(parser_->get().keep_alive());
    response->prepare_payload();
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
        if (!ec && response->keep_alive()) self->Read();
    });
}

void HttpSession::OnRequest() {
    auto& request = parser_->get();
    const std::string target(request.target());
    if (websocket::is_upgrade(request)) {
        if (!OriginAllowed()) {
            Reply(http::status::forbidden, "origin not allowed");
            return;
        }
        std::optional<net::RoomCode> room;
        bool badRoom = false;
        if (target.rfind("/ws/", 0) == 0) {
            net::RoomCode code;
            if (net::ParseRoom(std::string_view(target).substr(4), code)) {
                room = code;
            } else {
                badRoom = true;
            }
        } else if (target != "/ws") {
            Reply(http::status::not_found, "not found");
            return;
        }
        HandOver(room, badRoom);
        return;
    }
    // The match endpoint without a WebSocket upgrade is told to upgrade.
    if (target == "/ws" || target.rfind("/ws/", 0) == 0) {
        Reply(http::status::upgrade_required, "online matches: connect with WebSocket");
        return;
    }
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
        Reply(http::status::method_not_allowed, "only GET");
        return;
    }
    const auto file =
        theContext->options.webDir.empty() ? std::nullopt : ResolveStatic(theContext->options.webDir, target);
    if (!file) {
        Reply(http::status::not_found, "not found");
        return;
    }
    http::file_body::value_type body;
    beast::error_code ec;
    body.open(file->c_str(), beast::file_mode::scan, ec);
    if (ec) {
        // The file is there: only one gone since is not found; one the server cannot open now, for want of
        // descriptors, is to be asked for again.
        if (ec == boost::system::errc::no_such_file_or_directory) {
            Reply(http::status::not_found, "not found");
        } else if (ec == boost::system::errc::too_many_files_open ||
                   ec == boost::system::errc::too_many_files_open_in_system) {
            Reply(http::status::service_unavailable, "server is busy, try again later");
        } else {
            Reply(http::status::internal_server_error, "cannot read the file");
        }
        return;
    }
    auto response =
        std::make_shared<http::response<http::file_body>>(std::piecewise_construct, std::make_tuple(std::move(body)),
                                                          std::make_tuple(http::status::ok, request.version()));
    response->set(http::field::server, "viivaruutu-server");
    const std::string_view type = ContentType(*file);
    response->set(http::field::content_type, beast::string_view(type.data(), type.size()));
    response->set("X-Content-Type-Options", "nosniff");
    // The page learns from any of its files that online matches are played here (a proxy keeps the header).
    response->set("Viivaruutu-Online", "1");
    response->keep_alive(request.keep_alive());
    response->prepare_payload();
    if (request.method() == http::verb::head) response->body().close();
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code e, std::size_t) {
        if (!e && response->keep_alive()) self->Read();
    });
}

// The WebSocket's player lives where its match does: a player joining or coming back moves to the
// match's thread; one making a match makes it here.
void HttpSession::HandOver(std::optional<net::RoomCode> room, bool badRoom) {
    handedOver_ = true;
    stream_.expires_never();
    Shard* home = room ? theContext->admission.FindRoom(net::RoomText(*room)) : nullptr;
    if (home == nullptr || home == &shard_) {
        auto player = std::make_shared<Player>(shard_, stream_.release_socket(), address_);
        player->Start(parser_->release(), room, badRoom);
        return;
    }
    tcp::socket socket = stream_.release_socket();
    beast::error_code ec;
    const auto protocol = socket.local_endpoint(ec).protocol();
    if (ec) {
        theContext->admission.Disconnected(address_);
        return;
    }
    const int fd = socket.release(ec);
    if (ec) {
        theContext->admission.Disconnected(address_);
        return;
    }
    asio::post(home->io, [home, fd, protocol, address = address_, request = parser_->release(), room]() mutable {
        tcp::socket moved(home->io);
        beast::error_code e;
        moved.assign(protocol, fd, e);
        if (e) {
            ::close(fd);
            if (theContext != nullptr) theContext->admission.Disconnected(address);
            return;
        }
        std::make_shared<Player>(*home, std::move(moved), std::move(address))->Start(std::move(request), room, false);
    });
}

}  // namespace server
