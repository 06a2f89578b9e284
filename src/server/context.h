// What every match, player and HTTP session reads of the running server: its options, its limits and the
// page's files.
#pragma once

#include "server/admission.h"
#include "server/options.h"
#include "server/static_files.h"

namespace server {

struct Context {
    explicit Context(const Options& o) : options(o), admission(o.limits) {}
    const Options options;
    Admission admission;
    WebFiles webFiles;  // the page's files, read once each
};

// The running server's; null once it is being taken down, when the last connections may still close.
extern Context* theContext;

}  // namespace server
