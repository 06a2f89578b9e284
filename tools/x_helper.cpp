// What a desktop does to the game's window, for the window tests and the fault runs under Xvfb: a window
// manager, the close button, focus.
//
//   x_helper wm            a minimal window manager: maps windows, gives them the focus, honours resizes and
//                          the fullscreen state (_NET_WM_STATE_FULLSCREEN); prints "ready" once it runs
//   x_helper close WINDOW  what the close button does: sends WM_DELETE_WINDOW
//   x_helper unfocus       takes the keyboard focus away from every window
//   x_helper focus WINDOW  gives the keyboard focus to WINDOW
//   x_helper pointer       prints "shown" or "hidden": whether the mouse pointer's image has a visible pixel
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// The one connection to the X server, opened by main before it looks at the command and used by
// every function below. Each run carries out a single command; all but the window manager send
// their requests or read their answer and exit.
Display* display = nullptr;
// Set from an Xlib error handler, which has no parameter for passing a result back to the code
// that made the request.
bool otherManager = false;

// Xlib's default handler ends the process on a protocol error. A window manager must survive such
// errors, because a client can destroy its window while a request for it is still on the way.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// The server lets only one client at a time select SubstructureRedirectMask on the root window and
// answers a second one with BadAccess.
int NoteOtherManager(Display*, XErrorEvent* e) {
    if (e->error_code == BadAccess) otherManager = true;
    return 0;
}

// False makes the server create an atom that does not exist yet, so the result is usable even
// before another client has named it.
Atom Intern(const char* name) { return XInternAtom(display, name, False); }

struct Geometry {
    int x, y;
    unsigned w, h;
};

// Membership in saved is the record of which windows are fullscreen. A repeated request returns
// early; otherwise a second "on" would store the screen-sized geometry, and the window could not
// get its old size back.
void SetFullscreen(Window w, bool on, std::map<Window, Geometry>& saved) {
    const Atom state = Intern("_NET_WM_STATE"), fullscreen = Intern("_NET_WM_STATE_FULLSCREEN");
    const bool isOn = saved.count(w) != 0;
    if (on == isOn) return;
    if (on) {
        XWindowAttributes a;
        // The call returns 0 when it fails, for instance because the window has gone. Nothing is
        // stored then, so the window still counts as not fullscreen.
        if (XGetWindowAttributes(display, w, &a) == 0) return;
        saved[w] = {a.x, a.y, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height)};
        const int screen = DefaultScreen(display);
        XMoveResizeWindow(display, w, 0, 0, static_cast<unsigned>(DisplayWidth(display, screen)),
                          static_cast<unsigned>(DisplayHeight(display, screen)));
        // The client reads its state from this property. Format 32 data is passed as an array of
        // long-sized items, which is what an Atom is, even where long has 64 bits.
        XChangeProperty(display, w, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&fullscreen), 1);
    } else {
        const Geometry g = saved[w];
        saved.erase(w);
        XMoveResizeWindow(display, w, g.x, g.y, g.w, g.h);
        XDeleteProperty(display, w, state);
    }
}

// Claims the root window, announces itself, then handles events without end; it returns only when
// another manager already holds the root.
int RunWindowManager() {
    const Window root = DefaultRootWindow(display);
    XSetErrorHandler(NoteOtherManager);
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    // Errors arrive asynchronously. Without this round trip the flag would be tested before the
    // server had answered the selection.
    XSync(display, False);
    if (otherManager) {
        std::fprintf(stderr, "x_helper: another window manager runs\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);

    // The properties by which clients recognise an EWMH window manager.
    const Window check = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
    const Atom supportingCheck = Intern("_NET_SUPPORTING_WM_CHECK");
    XChangeProperty(display, root, supportingCheck, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    XChangeProperty(display, check, supportingCheck, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    const char name[] = "x_helper";
    XChangeProperty(display, check, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name), static_cast<int>(std::strlen(name)));
    const Atom supported[] = {Intern("_NET_WM_STATE"), Intern("_NET_WM_STATE_FULLSCREEN"), supportingCheck,
                              Intern("_NET_ACTIVE_WINDOW")};
    // The final 4 is the number of atoms in supported and must change along with the array.
    XChangeProperty(display, root, Intern("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 4);
    // The server has processed the properties before "ready" is printed, so whoever waits for that
    // word finds them in place. The flush is needed because output to a pipe is buffered.
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);

    const Atom state = Intern("_NET_WM_STATE"), fullscreen = Intern("_NET_WM_STATE_FULLSCREEN");
    const Atom active = Intern("_NET_ACTIVE_WINDOW");
    std::map<Window, Geometry> saved;
    for (;;) {
        XEvent e;
        XNextEvent(display, &e);
        switch (e.type) {
            case MapRequest:
                // With redirection selected, a client's own map request has no effect until the
                // manager maps the window for it.
                XMapRaised(display, e.xmaprequest.window);
                XSetInputFocus(display, e.xmaprequest.window, RevertToPointerRoot, CurrentTime);
                break;
            case ConfigureRequest: {
                XWindowChanges c{};
                c.x = e.xconfigurerequest.x;
                c.y = e.xconfigurerequest.y;
                c.width = e.xconfigurerequest.width;
                c.height = e.xconfigurerequest.height;
                c.border_width = e.xconfigurerequest.border_width;
                c.sibling = e.xconfigurerequest.above;
                c.stack_mode = e.xconfigurerequest.detail;
                // value_mask tells the server which fields the client really asked for, so the
                // others copied above are ignored. A request to change only the width leaves the
                // position alone.
                XConfigureWindow(display, e.xconfigurerequest.window,
                                 static_cast<unsigned>(e.xconfigurerequest.value_mask), &c);
                break;
            }
            case ClientMessage: {
                const XClientMessageEvent& m = e.xclient;
                // One message can change two states at once, so fullscreen may stand in either
                // slot.
                if (m.message_type == state &&
                    (static_cast<Atom>(m.data.l[1]) == fullscreen || static_cast<Atom>(m.data.l[2]) == fullscreen)) {
                    const bool isOn = saved.count(m.window) != 0;
                    const long action = m.data.l[0];  // 0 remove, 1 add, 2 toggle
                    // For a window not in saved, toggle gives true and the window fills the
                    // screen; a second toggle finds it there and restores it. Action 1 gives true
                    // and 0 gives false, whatever the present state.
                    SetFullscreen(m.window, action == 2 ? !isOn : action == 1, saved);
                } else if (m.message_type == active) {
                    XRaiseWindow(display, m.window);
                    XSetInputFocus(display, m.window, RevertToPointerRoot, CurrentTime);
                }
                break;
            }
            case DestroyNotify:
                // The server can reuse window ids. A stale entry would make a new window with the
                // same id count as fullscreen already.
                saved.erase(e.xdestroywindow.window);
                break;
            default:
                break;
        }
        XFlush(display);
    }
}

// Only asks the client to close: the message goes to the client that created the window, since the
// event mask is empty, and what follows is up to that client. The sync gets the request to the
// server before the process exits.
int SendClose(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = Intern("WM_PROTOCOLS");
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(Intern("WM_DELETE_WINDOW"));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, w, False, NoEventMask, &e);
    XSync(display, False);
    return 0;
}

// The pointer as the screen shows it: an application hides it by giving its window a blank image.
int PrintPointer() {
    int event = 0, error = 0;
    if (!XFixesQueryExtension(display, &event, &error)) {
        std::fprintf(stderr, "x_helper: no XFIXES extension\n");
        return 1;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == nullptr) return 1;
    bool shown = false;
    for (unsigned long i = 0; i < static_cast<unsigned long>(image->width) * image->height; ++i) {
        // Each pixel holds 32-bit ARGB, so the shift leaves the alpha: 0xFF000000 gives 255 and
        // counts as visible, while 0 is fully transparent. One visible pixel is enough.
        shown = shown || (image->pixels[i] >> 24) != 0;
    }
    XFree(image);
    std::puts(shown ? "shown" : "hidden");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x_helper: cannot open the display\n");
        return 1;
    }
    const char* command = argc > 1 ? argv[1] : "";
    // Base 0 accepts both decimal and 0x-prefixed hexadecimal ids. Text that is no number gives 0,
    // and close and focus then fall through to the usage message.
    const Window target = argc > 2 ? static_cast<Window>(std::strtoul(argv[2], nullptr, 0)) : 0;
    if (std::strcmp(command, "wm") == 0) return RunWindowManager();
    if (std::strcmp(command, "close") == 0 && target != 0) return SendClose(target);
    if (std::strcmp(command, "unfocus") == 0) {
        // With the focus set to None the server discards keystrokes until a new focus window is
        // set.
        XSetInputFocus(display, None, RevertToNone, CurrentTime);
        XSync(display, False);
        return 0;
    }
    if (std::strcmp(command, "focus") == 0 && target != 0) {
        XSetInputFocus(display, target, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
        return 0;
    }
    if (std::strcmp(command, "pointer") == 0) return PrintPointer();
    std::fprintf(stderr, "usage: x_helper wm | close WINDOW | unfocus | focus WINDOW | pointer\n");
    // Wrong usage ends with 2, which a script can tell from the 1 returned for failures at run
    // time.
    return 2;
}
