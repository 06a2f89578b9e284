// One of the server's threads: its Asio loop and the matches that live on it. A match and its two players
// always live on one, so nothing of a match is ever touched by two threads.
#pragma once

#include <utility>  // before Asio, whose coroutine header needs std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

class Match;

struct Shard {
    asio::io_context io{1};
    std::map<std::string, std::shared_ptr<Match>> matches;  // by room code
};

}  // namespace server
