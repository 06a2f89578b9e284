// The web build: the page has loaded the module; the main sequence runs the whole program.
#include "game/match.h"
#include "platform/web/web_internal.h"

int main() {
    webpc::StartRetraceClock();
    MainSequence();
}
