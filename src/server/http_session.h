// A connection's HTTP requests: the page's files, the answer to whether online matches are played here, and
// the WebSocket upgrade that hands the connection over to a player on its match's thread.
#pragma once

#include <boost/beast/http.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "net/protocol.h"
#include "server/shard.h"
#include "server/static_files.h"

namespace server {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    // monitoring: the connection came to the --metrics-listen address, which serves /metrics and /healthz alone.
    HttpSession(Shard& shard, tcp::socket socket, std::string address, bool monitoring = false)
        : shard_(shard), stream_(std::move(socket)), address_(std::move(address)), monitoring_(monitoring) {}
    ~HttpSession();
    // Reads the next request and answers it; the connection goes when the peer is done or too slow.
    void Read();

  private:
    void OnRequest();
    void Reply(beast::http::status status, const std::string& text);
    // Answers /metrics with every counter in Prometheus's text format.
    void ReplyMetrics();
    // Answers a request that cannot be read through, then closes the connection.
    void Refuse(beast::http::status status, const std::string& text);
    // Reads away what the client still sends, until it closes or the time runs out.
    void Drain();
    // Sends the file: its gzip copy when the client takes it, 304 when the client holds it already, and only
    // the headers for HEAD.
    void ServeFile(const std::filesystem::path& path, std::shared_ptr<const WebFile> file);
    bool OriginAllowed() const;
    // Whether the client may read /metrics and /healthz: on the monitoring address, or from this machine
    // when there is none.
    bool MayMonitor() const;
    void HandOver(std::optional<net::RoomCode> room, bool badRoom);
    // A finished match's keys as a key script, which the runner or the page plays to the same pictures.
    void ReplyReplay(std::string_view room);

    Shard& shard_;
    beast::tcp_stream stream_;
    std::string address_;
    beast::flat_buffer buffer_;
    std::optional<beast::http::request_parser<beast::http::string_body>> parser_;
    bool monitoring_;
    bool handedOver_ = false;
};

}  // namespace server
