// The window's edges on the X window system, where SDL leaves them as a test program would: the title in the
// property type that every tool and taskbar reads, X errors as one line and exit code 1 instead of Xlib's
// dump, a window destroyed from outside, and whether a window manager runs.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <utility>

#include "platform/process.h"
#include "platform/sdl/sdl_internal.h"

namespace sdl {
namespace {

constexpr const char* kTitle = "Viivaruutu 2";  // plain ASCII: the same in every encoding of the title

Display* display = nullptr;
Window ownWindow = 0;
SDL_Window* ownSdlWindow = nullptr;

extern "C" int OnXError(Display* d, XErrorEvent* error) {
    char text[120] = "";
    XGetErrorText(d, error->error_code, text, sizeof text);
    std::fprintf(stderr, "viivaruutu: the X server refused a request (%s); the window is gone\n", text);
    pc::Exit(1);
}

// While OpenGL starts, an X error is its driver failing (a context the server cannot make): noted, not fatal.
XErrorHandler handlerBeforeTrap = nullptr;
std::string trappedError;

extern "C" int OnXErrorTrapped(Display* d, XErrorEvent* error) {
    if (trappedError.empty()) {
        char text[120] = "";
        XGetErrorText(d, error->error_code, text, sizeof text);
        trappedError = text;
    }
    return 0;
}

extern "C" int OnXIoError(Display*) {
    std::fprintf(stderr, "viivaruutu: the connection to the X server is lost\n");
    pc::Exit(1);
}

bool X11Window(SDL_Window* window, Display*& d, Window& w) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    d = info.info.x11.display;
    w = info.info.x11.window;
    return true;
}

}  // namespace

void PrepareSystemWindow(SDL_Window* window) {
    ownSdlWindow = window;
    if (!X11Window(window, display, ownWindow)) return;
    // SDL writes WM_NAME in the locale's encoding, which under a UTF-8 locale is a type that older tools do not
    // read; as a plain string every one of them does (_NET_WM_NAME stays SDL's UTF-8).
    XStoreName(display, ownWindow, kTitle);
    XSetIconName(display, ownWindow, kTitle);
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIoError);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void TrapXErrors() {
    trappedError.clear();
    handlerBeforeTrap = XSetErrorHandler(OnXErrorTrapped);
}

std::string UntrapXErrors(SDL_Window* window) {
    Display* d = nullptr;
    Window w = 0;
    // The errors of requests already sent arrive by the time the server has answered them all.
    if (window != nullptr && X11Window(window, d, w)) XSync(d, False);
    XSetErrorHandler(handlerBeforeTrap);
    return std::exchange(trappedError, std::string());
}

bool HasWindowManager(SDL_Window* window) {
    Display* d = nullptr;
    Window w = 0;
    if (!X11Window(window, d, w)) return true;  // elsewhere the window system places windows itself
    // A running window manager names its own window in this property of the root window (EWMH).
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                       &after, &data);
    const bool found = got == Success && type == XA_WINDOW && count == 1;
    if (data != nullptr) XFree(data);
    return found;
}

void SystemEvent(const SDL_SysWMmsg* message) {
    if (message == nullptr || message->subsystem != SDL_SYSWM_X11) return;
    const XEvent& event = message->msg.x11.event;
    // The window manager gives the frame's edges in this property; SDL has read the new ones by now.
    if (event.type == PropertyNotify && event.xproperty.window == ownWindow && ownWindow != 0 &&
        event.xproperty.atom == XInternAtom(event.xproperty.display, "_NET_FRAME_EXTENTS", True)) {
        DisplayFrameChanged();
        return;
    }
    if (event.type == DestroyNotify && event.xdestroywindow.window == ownWindow && ownWindow != 0) {
        // SDL itself replaces the window when it moves the picture onto OpenGL: the new one is ours.
        Display* d = nullptr;
        Window now = 0;
        if (ownSdlWindow != nullptr && X11Window(ownSdlWindow, d, now) && now != ownWindow) {
            PrepareSystemWindow(ownSdlWindow);
            return;
        }
        std::fprintf(stderr, "viivaruutu: the window was destroyed from outside\n");
        pc::Exit(1);
    }
}

}  // namespace sdl
