// viivaruutu-server: the web page's files, and online matches over WebSocket, each match in a process of
// its own that the server starts, feeds with keys and whose pictures it passes on.
#pragma once

#include "server/options.h"

namespace server {

// Serves until SIGTERM or SIGINT; returns the exit code. Logs each event on stderr, "event=listening
// address=HOST:PORT" first once the port is open.
int Run(const Options& options);

}  // namespace server
