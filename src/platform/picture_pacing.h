// The wait of a backend that shows its picture as it goes: the picture is shown when it may have changed,
// at most once per retrace tick, while the backend's events are handled and the thread otherwise sleeps.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/key_queue.h"
#include "platform/retrace_clock.h"
#include "platform/typist.h"

namespace pc {

// Waits until deadline (or until a key is waiting, when untilKey) on the backend's nanosecond clock.
// A picture changed again within the tick it was shown in is shown at the next tick. The backend is a
// template argument rather than a table of function pointers so that every call is direct: the web build's
// waits unwind and resume the stack only through direct calls. Backend provides:
//   std::int64_t Now()                 its clock, in nanoseconds
//   void Pump()                        handles the waiting events (keys, window changes)
//   bool Owed()                        the picture may differ from what was shown, and can be shown
//   void Show()                        shows it if it differs; clears Owed and notes the tick shown
//   std::int64_t LastShownTick()       the tick of the last picture shown (-1 for none)
//   void Sleep(std::int64_t t, bool untilKey)   sleeps until t at most, or until an event
template <class Backend>
void WaitShowingPictures(Backend& backend, const RetraceClock& clock, std::int64_t deadline, bool untilKey) {
    for (;;) {
        backend.Pump();
        std::int64_t now = backend.Now();
        if (backend.Owed() && clock.TickAt(now) > backend.LastShownTick()) {
            backend.Show();
            now = backend.Now();
        }
        TypistFrame(static_cast<std::uint64_t>(clock.TickAt(now)));
        if (untilKey && KeyQueueSize() > 0) return;
        if (now >= deadline) return;
        std::int64_t wake = deadline;
        if (backend.Owed()) wake = std::min(wake, clock.TickStart(backend.LastShownTick() + 1));
        // A typist that wants frames is called at every tick, also while nothing on the screen changes.
        if (TypistWantsFrames()) wake = std::min(wake, clock.TickStart(clock.TickAt(now) + 1));
        backend.Sleep(wake, untilKey);
    }
}

}  // namespace pc
