// What every match, player and HTTP session reads of the running server: its options, its limits, the
// page's files and the counters for monitoring.
#pragma once

#include "server/admission.h"
#include "server/metrics.h"
#include "server/options.h"
#include "server/static_files.h"
#include "store/store.h"

namespace server {

struct Context {
    explicit Context(const Options& o) : options(o), admission(o.limits) {}
    const Options options;
    Admission admission;
    WebFiles webFiles;  // the page's files, read once each
    Metrics metrics;
    std::unique_ptr<store::Store> store;  // the matches' logs; null with --database none
    std::string owner;                    // this server's name for the matches it runs, in a shared store
};

// The running server's; null once it is being taken down, when the last connections may still close.
extern Context* theContext;

}  // namespace server
