// What every match, player and HTTP session reads of the running server: its options and its limits.
#pragma once

#include "server/admission.h"
#include "server/options.h"

namespace server {

struct Context {
    explicit Context(const Options& o) : options(o), admission(o.limits) {}
    const Options options;
    Admission admission;
};

// The running server's; null once it is being taken down, when the last connections may still close.
extern Context* theContext;

}  // namespace server
