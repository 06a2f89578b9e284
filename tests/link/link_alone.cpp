// A program that uses one library of the tree and links nothing else: the library names every library it
// needs itself. The build is the test; running it only checks that the entry point was linked in.
#if defined(LINK_net_client)
#include "net/script_player.h"
#define ENTRY &net::PlayScript
#elif defined(LINK_server)
#include "server/server.h"
#define ENTRY &server::Run
#elif defined(LINK_settings)
#include "settings/command_line.h"
#define ENTRY &settings::ReadCommandLine
#elif defined(LINK_engine)
#include "engine/engine.h"
#define ENTRY &engine::ChooseMove
#elif defined(LINK_recording)
#include "formats/recording.h"
#define ENTRY &formats::PlaybackStart
#elif defined(LINK_png)
#include "formats/png_file.h"
#define ENTRY &formats::WritePng
#elif defined(LINK_video)
#include "formats/video_file.h"
#define ENTRY &formats::VideoFinish
#elif defined(LINK_pbrain)
#include "pbrain/protocol.h"
#define ENTRY &pbrain::ParsePair
#elif defined(LINK_terminal)
#include "platform/terminal.h"
#define ENTRY &pc::TerminalWrite
#endif

int main() {
    // Through a volatile pointer, so that the call's target is kept and must be resolved at link time.
    auto* volatile entry = ENTRY;
    return entry != nullptr ? 0 : 1;
}
