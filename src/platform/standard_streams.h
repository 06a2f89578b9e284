// The standard streams as the programs write them: the same bytes on every system. One source for each
// system: standard_streams_posix.cpp, standard_streams_windows.cpp.
#pragma once

namespace pc {

// Standard output and error from now on pass each byte as it is written: no carriage return is put before
// a line feed where the C library would (Windows), so that the console text and the messages are the same
// bytes everywhere. Called first in main.
void StandardStreamsAsBytes();

}  // namespace pc
