// A POSIX system's standard streams are bytes already.
#include "platform/standard_streams.h"

namespace pc {

void StandardStreamsAsBytes() {}

}  // namespace pc
