// What the SDL backend's files share: the clock, the event loop, the window and the key buffer's feed.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/retrace_clock.h"

namespace sdl {

using pc::kNsPerMs;

// The monotonic clock in nanoseconds.
std::int64_t NowNs();

// Starts the retrace clock: tick 0 is now.
void StartRetraceClock();

// The retrace clock on the monotonic clock.
const pc::RetraceClock& RetraceTicks();

// Handles every waiting event; a close request or a caught signal ends the program here.
void PumpEvents();

// Handles one event.
void DispatchEvent(const SDL_Event& event);

// Waits until deadline, or until a key is waiting when untilKey, keeping the window alive: it handles events
// and presents the picture as it stands, at most once per retrace tick.
void WaitUntil(std::int64_t deadline, bool untilKey);

// The system's side of the process (sdl_process_posix.cpp, _windows.cpp): the standard streams and the
// signals set up; the display systems SDL is to try; and, when none opens, one line on standard error and
// the exit with code 1.
void PrepareProcess();
void ChooseDisplayDrivers();
[[noreturn]] void NoDisplay();

// Ends the program with 128 + the signal's number if SIGINT or SIGTERM has come.
void CheckSignals();

// The window: it opens with the graphics mode and stays for the text screen.
bool WindowOpen();
void OpenWindow();

// How the window is to open (from Start).
struct WindowSetup;
void SetWindowSetup(const WindowSetup& how);

// The window system's side of a new window: its title as every tool reads it, and its errors ending the
// program in one line (sdl_system.cpp).
void PrepareSystemWindow(SDL_Window* window);

// While OpenGL starts, X errors (its driver failing inside the X server) are noted instead of ending the
// program: UntrapXErrors waits for the server's answers on the window's connection (if window is not null),
// restores the handler and returns the first error's text, empty when none came.
void TrapXErrors();
std::string UntrapXErrors(SDL_Window* window);

// Whether a window manager runs on the window's display (one that acts on a request for fullscreen).
bool HasWindowManager(SDL_Window* window);

// A window system event that SDL leaves alone (the window destroyed from outside).
void SystemEvent(const SDL_SysWMmsg* message);

// Shows the text screen in the window until a key, the close button or a few seconds, when the program ends
// in text mode with its window open.
void LingerOnTextScreen();

// Presents the picture if it changed since the last present; returns whether it presented.
bool PresentIfChanged();

// The game may have changed the picture since the last present check.
void NotePictureMayHaveChanged();
bool PictureMayHaveChanged();

// The tick during which the picture was last presented.
std::int64_t LastPresentTick();

// The window's picture as last presented (inside its black border), as packed 8-bit RGB; false without one.
bool WindowPictureRgb(std::vector<std::uint8_t>& rgb, int& width, int& height);

// Window events (size, exposure, focus), for the display.
void DisplayWindowEvent(const SDL_WindowEvent& event);

// The window manager's frame around the window has new edges (it does, for one, as the window leaves
// fullscreen, after the window has moved): the window's place is noted again.
void DisplayFrameChanged();

// The mouse: it moved; a click at (x, y) of the window, for the typists that take clicks on the picture;
// the pointer hides once it has stood still for two seconds.
void DisplayPointerMoved();
void DisplayPointerClicked(int x, int y);
void DisplayPointerIdle();
void ToggleFullscreen();

// Key events into the BIOS buffer.
void KeyboardEvent(const SDL_Event& event);

// Controller events: pads opened as they are plugged in, their buttons and stick into the BIOS buffer.
void GamepadInput(const SDL_Event& event);

// Types the repeats of held gamepad directions that are due.
void GamepadRepeatsDue();

}  // namespace sdl
