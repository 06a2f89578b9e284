// The C library on Windows opens the standard streams in text mode, which writes "\r\n" for "\n".
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/standard_streams.h"

namespace pc {

void StandardStreamsAsBytes() {
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace pc
