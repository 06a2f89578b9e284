// The HTTP side: Beast's parser with small limits, one request at a time, keep-alive as the client asks.
#include "server/http_session.h"

#include <unistd.h>

#include <chrono>
#include <string_view>

#include "server/context.h"
#include "server/origin.h"
#include "server/player.h"
#include "server/static_files.h"

namespace server {

HttpSession::~HttpSession() {
    if (!handedOver_ && theContext != nullptr) theContext->admission.Disconnected(address_);
}

namespace {

// The longest request target: the page's own are short, and a room's link is under a hundred characters.
constexpr std::size_t kMaxTarget = 2048;
constexpr std::size_t kMaxHeader = 8192;

}  // namespace

void HttpSession::Read() {
    parser_.emplace();
    parser_->header_limit(kMaxHeader);
    parser_->body_limit(0);  // no request here has a body
    stream_.expires_after(theContext->options.limits.handshakeTimeout);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec == http::error::header_limit) {
            // Beast counts the request line with the headers: the request has no target yet when the line
            // alone was too long, and that is the URL's fault.
            const std::size_t target = self->parser_->get().target().size();
            if (target == 0 || target > kMaxTarget) {
                self->Refuse(http::status::uri_too_long, "request target too long");
            } else {
                self->Refuse(http::status::request_header_fields_too_large, "request headers too large");
            }
            return;
        }
        if (ec == http::error::body_limit) {
            self->Refuse(http::status::payload_too_large, "no request here takes a body");
            return;
        }
        if (ec) return;  // timed out, closed or not HTTP: the connection just goes
        self->OnRequest();
    });
}

// The rest of a refused request may still be on its way: the answer goes first, then what the client sends
// is read away for a while, so that closing sends a FIN rather than a reset that would lose the answer.
void HttpSession::Refuse(http::status status, const std::string& text) {
    auto response = std::make_shared<http::response<http::string_body>>(status, 11);
    response->set(http::field::server, "viivaruutu-server");
    response->set(http::field::content_type, "text/plain; charset=utf-8");
    response->body() = text + "\n";
    response->keep_alive(false);
    response->prepare_payload();
    stream_.expires_after(std::chrono::seconds(2));
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
        if (ec) return;
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        self->Drain();
    });
}

void HttpSession::Drain() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (!ec) self->Drain();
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

// Behind a proxy on this machine every client looks local: a request the proxy marks as passed on, or any
// once the operator has named an address for monitoring, is not.
bool HttpSession::MayMonitor() const {
    if (monitoring_) return true;
    if (!theContext->options.metricsHost.empty()) return false;
    const auto& request = parser_->get();
    for (const char* proxied : {"Forwarded", "X-Forwarded-For", "X-Real-IP"}) {
        if (request.find(proxied) != request.end()) return false;
    }
    beast::error_code ec;
    auto address = stream_.socket().remote_endpoint(ec).address();
    if (ec) return false;
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    }
    return address.is_loopback();
}

void HttpSession::Reply(http::status status, const std::string& text) {
    auto response = std::make_shared<http::response<http::string_body>>(status, parser_->get().version());
    response->set(http::field::server, "viivaruutu-server");
    response->set(http::field::content_type, "text/plain; charset=utf-8");
    if (status == http::status::service_unavailable) response->set(http::field::retry_after, "1");
    response->body() = text + "\n";
    response->keep_alive(parser_->get().keep_alive());
    response->prepare_payload();
    if (parser_->get().method() == http::verb::head) response->body().clear();  // the length stays a GET's
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
        if (!ec && response->keep_alive()) self->Read();
    });
}

// Only a finished match is given: while it plays, its keys are the players' own.
void HttpSession::ReplyReplay(std::string_view room) {
    net::RoomCode code{};
    if (!theContext->store || !net::ParseRoom(room, code)) {
        Reply(http::status::not_found, "no such finished match");
        return;
    }
    theContext->store->Load(
        std::string(room), [self = shared_from_this()](std::optional<store::MatchLog> log, const std::string&) {
            asio::post(self->shard_.io, [self, log = std::move(log)] {
                if (theContext == nullptr) return;
                if (!log || !log->finished) {
                    self->Reply(http::status::not_found, "no such finished match");
                    return;
                }
                std::string script = "time:" + log->info.timeOfDay + "\n";
                for (const store::KeyEntry& key : log->keys) script += key.step + "\n";
                auto response = std::make_shared<http::response<http::string_body>>(http::status::ok,
                                                                                    self->parser_->get().version());
                response->set(http::field::server, "viivaruutu-server");
                response->set(http::field::content_type, "text/plain; charset=utf-8");
                response->set(http::field::cache_control, "max-age=3600");
                response->body() = std::move(script);
                response->keep_alive(self->parser_->get().keep_alive());
                response->prepare_payload();
                if (self->parser_->get().method() == http::verb::head) response->body().clear();
                http::async_write(self->stream_, *response, [self, response](beast::error_code ec, std::size_t) {
                    if (!ec && response->keep_alive()) self->Read();
                });
            });
        });
}

void HttpSession::ReplyMetrics() {
    const auto& request = parser_->get();
    auto response = std::make_shared<http::response<http::string_body>>(http::status::ok, request.version());
    response->set(http::field::server, "viivaruutu-server");
    response->set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
    response->set(http::field::cache_control, "no-store");
    response->body() = theContext->metrics.Text(theContext->admission.Matches(), theContext->admission.Connections());
    response->keep_alive(request.keep_alive());
    response->prepare_payload();
    if (request.method() == http::verb::head) response->body().clear();
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
        if (!ec && response->keep_alive()) self->Read();
    });
}

void HttpSession::OnRequest() {
    auto& request = parser_->get();
    const std::string target(request.target());
    // Monitoring is for the operator: anyone else is told there is nothing there.
    const bool monitor = target == "/metrics" || target == "/healthz";
    if (monitor != monitoring_ && !(monitor && MayMonitor())) {
        Reply(http::status::not_found, "not found");
        return;
    }
    if (monitor && request.method() != http::verb::get && request.method() != http::verb::head) {
        Reply(http::status::method_not_allowed, "only GET");
        return;
    }
    if (target == "/healthz") {
        if (theContext->admission.Stopping()) {
            Reply(http::status::service_unavailable, "shutting down");
        } else {
            Reply(http::status::ok, "ok");
        }
        return;
    }
    if (target == "/metrics") {
        ReplyMetrics();
        return;
    }
    if (websocket::is_upgrade(request)) {
        if (!OriginAllowed()) {
            theContext->metrics.Refused("origin not allowed");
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
    if (target.size() > kMaxTarget) {
        Refuse(http::status::uri_too_long, "request target too long");
        return;
    }
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
        Reply(http::status::method_not_allowed, "only GET");
        return;
    }
    if (target.rfind("/replay/", 0) == 0) {
        ReplyReplay(std::string_view(target).substr(8));
        return;
    }
    const auto file =
        theContext->options.webDir.empty() ? std::nullopt : ResolveStatic(theContext->options.webDir, target);
    if (!file) {
        Reply(http::status::not_found, "not found");
        return;
    }
    std::error_code error;
    auto web = theContext->webFiles.Get(*file, error);
    if (!web) {
        // The file is there: only one gone since is not found; one the server cannot open now, for want of
        // descriptors, is to be asked for again.
        if (error == std::errc::no_such_file_or_directory) {
            Reply(http::status::not_found, "not found");
        } else if (error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system) {
            Reply(http::status::service_unavailable, "server is busy, try again later");
        } else {
            Reply(http::status::internal_server_error, "cannot read the file");
        }
        return;
    }
    ServeFile(*file, std::move(web));
}

void HttpSession::ServeFile(const std::filesystem::path& path, std::shared_ptr<const WebFile> file) {
    const auto& request = parser_->get();
    const auto header = [&request](http::field field) -> std::optional<std::string_view> {
        const auto found = request.find(field);
        if (found == request.end()) return std::nullopt;
        return std::string_view(found->value().data(), found->value().size());
    };
    const auto encodings = header(http::field::accept_encoding);
    const bool gzip = !file->gzipped.empty() && encodings && AcceptsGzip(*encodings);
    const std::string& bytes = gzip ? file->gzipped : file->bytes;
    // Either copy's tag names the same file, so a browser that kept one is told it still holds it. The
    // date counts only when there is no tag to compare, as HTTP says.
    bool unchanged = false;
    if (const auto tags = header(http::field::if_none_match)) {
        unchanged =
            MatchesEntityTag(*tags, file->tag) || (!file->gzipTag.empty() && MatchesEntityTag(*tags, file->gzipTag));
    } else if (const auto since = header(http::field::if_modified_since)) {
        const auto time = ParseHttpDate(*since);
        unchanged = time && file->modified <= *time;
    }
    const auto fill = [&](auto& response) {
        response.set(http::field::server, "viivaruutu-server");
        const std::string_view type = ContentType(path);
        response.set(http::field::content_type, beast::string_view(type.data(), type.size()));
        response.set("X-Content-Type-Options", "nosniff");
        // The page learns from any of its files that online matches are played here (a proxy keeps the header).
        response.set("Viivaruutu-Online", "1");
        const std::string_view cache = CacheControl(path);
        response.set(http::field::cache_control, beast::string_view(cache.data(), cache.size()));
        response.set(http::field::etag, gzip ? file->gzipTag : file->tag);
        response.set(http::field::last_modified, file->lastModified);
        if (!file->gzipped.empty()) response.set(http::field::vary, "Accept-Encoding");
        response.keep_alive(request.keep_alive());
    };
    if (unchanged || request.method() == http::verb::head) {
        auto response = std::make_shared<http::response<http::empty_body>>(
            unchanged ? http::status::not_modified : http::status::ok, request.version());
        fill(*response);
        if (!unchanged) {
            if (gzip) response->set(http::field::content_encoding, "gzip");
            response->content_length(bytes.size());  // what a GET would send
        }
        http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code e, std::size_t) {
            if (!e && response->keep_alive()) self->Read();
        });
        return;
    }
    auto response = std::make_shared<http::response<http::span_body<const char>>>(http::status::ok, request.version());
    fill(*response);
    if (gzip) response->set(http::field::content_encoding, "gzip");
    response->body() = beast::span<const char>(bytes.data(), bytes.size());
    response->prepare_payload();
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response, file](beast::error_code e, std::size_t) {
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
