// Starting the windowed build's platform: called by main before the game's first step.
#pragma once

#include <string>

namespace sdl {

// How the window opens, and (read back at the end) how it was left.
struct WindowSetup {
    int width = 0, height = 0;  // its size as a window; 0 for the default
    bool placed = false;        // x and y give its place; otherwise it is centred
    int x = 0, y = 0;
    bool fullscreen = false;
};

// Opens the display connection, sets up the terminal and the signals, and starts the retrace clock; the
// window opens with the game's graphics as setup says. Without a display it says so in one line on standard
// error and exits with code 1.
void Start(const WindowSetup& setup);

// The window's title from now on (the window's own until this is called).
void SetWindowTitle(const std::string& title);

// Puts the text on the desktop's clipboard, for the player to paste elsewhere; a clipboard that cannot be had
// is said on stderr.
void PutOnClipboard(const std::string& text);

// How the picture is enlarged: "sharp" (the default), "nearest" or "crt"; false for another word.
bool SetFilter(const char* name);

// Who draws the picture: "auto" (the default: the graphics card where its OpenGL driver is hardware),
// "software" or "gpu"; false for another word. Set before the window opens.
bool SetRenderer(const char* name);

// The window as it is now, or as it was when it closed: false while no window has opened.
bool WindowLeftAs(WindowSetup& now);

}  // namespace sdl
