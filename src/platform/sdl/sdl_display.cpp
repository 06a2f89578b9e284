// The windowed build's display: the mode switch, the window, and the picture presented in software.
//
// The window shows the graphics mode's 320 x 200 picture and, once the program switches back to text mode,
// the 720 x 400 text screen, both in the same 4:3 box.
//
// A present converts the changed rows of video memory through a 256-entry colour table and scales them
// into the window's own buffer in one pass, then hands the window system only the rows that changed.
// Nothing is presented while the picture stands still, so a board waiting for a key costs nothing.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/process.h"
#include "platform/scaler.h"
#include "platform/sdl/frame_stats.h"
#include "platform/sdl/gpu_display.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/status_strip.h"
#include "platform/sdl/window_place.h"
#include "platform/text_screen.h"
#include "platform/typist.h"
#include "platform/vga.h"

namespace sdl {
namespace {

// The largest picture shown: the text screen's.
constexpr int kPictureBytes = pc::kTextPixelWidth * pc::kTextPixelHeight;
constexpr int kMaxSourceRows = pc::kTextPixelHeight;

// What the window shows: the graphics mode's video memory, or the text screen drawn in its cells.
struct Source {
    const std::uint8_t* pixels;
    int width, height;
};

// Changed row ranges closer than this are sent as one rectangle: fewer requests, the rows between are current.
constexpr int kMergeGapRows = 32;

SDL_Window* window = nullptr;
bool fullscreen = false;
bool fullscreenByHand = false;  // fullscreen made by the game itself, without a window manager
// The mouse pointer shows while it moves and hides after it has stood still this long.
constexpr std::int64_t kPointerStillNs = 2000 * kNsPerMs;
bool pointerShown = true;
std::int64_t pointerMovedAt = 0;

// How the window is to open, and how it stands as a window (not in fullscreen), to be remembered.
WindowSetup setup;
WindowSetup left;
bool everOpened = false;
std::string windowTitle = "Viivaruutu 2";

// The text screen as last drawn into pixels.
std::uint8_t textPixels[kPictureBytes];
std::uint32_t textDrawn = 0;
bool textEverDrawn = false;

// The window buffer as last laid out, and a 32-bit stand-in for buffers of other formats.
SDL_Surface* laidOutSurface = nullptr;
int laidOutWidth = 0, laidOutHeight = 0;
SDL_Surface* shadow = nullptr;
bool needShadow = false;
pc::PictureRect picture{};
pc::Scaler scaler;
pc::Filter filter = pc::Filter::Sharp;

// Who draws the picture: the scaler into the window's buffer (software), or the graphics card through SDL's
// OpenGL renderer (gpu); auto takes the card when its OpenGL driver is hardware.
enum class Renderer : std::uint8_t { Auto, Software, Gpu };
Renderer renderer = Renderer::Auto;
bool onGpu = false;                    // the window is drawn through the OpenGL renderer
SDL_PixelFormat* gpuFormat = nullptr;  // the colours' format for it
int gpuSourceWidth = 0, gpuSourceHeight = 0;

// The picture as last presented, and its colours in the buffer's pixel format.
std::uint8_t shownVideo[kPictureBytes];
std::uint8_t shownDac[256 * 3];
std::uint32_t colours[256];

bool needFullRedraw = true;     // the buffer is new or its contents unknown
std::uint32_t shownStatus = 0;  // the status strip's version as laid out
int stripRows = 0;              // the strip's rows at the window's bottom as laid out
int grownBy = 0;                // the pixel rows the window was made taller by for the strip
bool resendWhole = false;       // the buffer is right but the window lost its contents
bool mayHaveChanged = true;
std::int64_t lastPresentTick = -1;
std::vector<SDL_Rect> rects;

Source CurrentSource() {
    if (pc::VgaMode() == pc::kModeGraphics) return {pc::videoWindow, pc::kScreenWidth, pc::kScreenHeight};
    if (!textEverDrawn || pc::TextScreenVersion() != textDrawn) {
        pc::RenderTextScreen(textPixels);
        textDrawn = pc::TextScreenVersion();
        textEverDrawn = true;
    }
    return {textPixels, pc::kTextPixelWidth, pc::kTextPixelHeight};
}

void LayOut(SDL_Surface* surface, const Source& source) {
    laidOutSurface = surface;
    laidOutWidth = surface->w;
    laidOutHeight = surface->h;
    stripRows = StatusStripHeight(surface->w, surface->h);
    picture = pc::FitPictureFor(filter, surface->w, surface->h - stripRows, source.height);
    pc::ScalerResize(scaler, picture.w, picture.h, source.width, source.height, filter);

    if (shadow != nullptr) SDL_FreeSurface(shadow);
    shadow = nullptr;
    const SDL_PixelFormat* f = surface->format;
    const bool bytePerChannel = f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0 &&
                                f->Rshift % 8 == 0 && f->Gshift % 8 == 0 && f->Bshift % 8 == 0;
    needShadow = !bytePerChannel;
    if (needShadow) shadow = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
    const SDL_PixelFormat* target = shadow != nullptr ? shadow->format : f;
    pc::ScalerSetChannels(scaler, target->Rmask, target->Gmask, target->Bmask);
    needFullRedraw = true;
}

// Which source rows differ from what was presented: changed bytes, or a colour of theirs changed.
int FindChangedRows(bool all, const SDL_PixelFormat* format, const Source& source, bool* changedRows) {
    const std::uint8_t* dac = pc::DacEntries();
    bool changedColour[256];
    bool anyColour = false;
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t* e = dac + i * 3;
        changedColour[i] = all || std::memcmp(e, shownDac + i * 3, 3) != 0;
        if (!changedColour[i]) continue;
        anyColour = true;
        colours[i] = SDL_MapRGB(format, pc::Expand6To8(e[0]), pc::Expand6To8(e[1]), pc::Expand6To8(e[2]));
    }
    std::memcpy(shownDac, dac, sizeof shownDac);

    int count = 0;
    const auto rowBytes = static_cast<std::size_t>(source.width);
    for (int y = 0; y < source.height; ++y) {
        const std::uint8_t* row = source.pixels + y * source.width;
        std::uint8_t* shown = shownVideo + y * source.width;
        bool changed = all || std::memcmp(row, shown, rowBytes) != 0;
        for (int x = 0; !changed && anyColour && x < source.width; ++x) changed = changedColour[row[x]];
        if (changed) {
            std::memcpy(shown, row, rowBytes);
            ++count;
        }
        changedRows[y] = changed;
    }
    return count;
}

void AddRect(int first, int end) {
    const SDL_Rect r{picture.x, picture.y + first, picture.w, end - first};
    if (!rects.empty()) {
        SDL_Rect& last = rects.back();
        if (r.y - (last.y + last.h) <= kMergeGapRows) {
            last.h = r.y + r.h - last.y;
            return;
        }
    }
    rects.push_back(r);
}

// Scales the changed rows into target and notes them as rectangles.
void RenderChangedRows(SDL_Surface* target, const bool* changedRows, bool full) {
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    if (full) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    pc::ScalerBeginFrame(scaler);
    rects.clear();
    int runStart = -1;
    auto* base = static_cast<std::uint8_t*>(target->pixels);
    for (int r = 0; r < picture.h; ++r) {
        const auto at = static_cast<std::size_t>(r);
        const int y = scaler.rows.first[at];
        const bool changed = changedRows[y] || (scaler.rows.share[at] != 0 && changedRows[y + 1]);
        if (changed) {
            auto* out = reinterpret_cast<std::uint32_t*>(base + (picture.y + r) * target->pitch) + picture.x;
            pc::ScalerRenderRow(scaler, shownVideo, colours, r, out);
            if (runStart < 0) runStart = r;
        } else if (runStart >= 0) {
            AddRect(runStart, r);
            runStart = -1;
        }
    }
    if (runStart >= 0) AddRect(runStart, picture.h);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
}

void ShowPointer(bool show) {
    if (show == pointerShown) return;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    pointerShown = show;
}

void NotePointerMoved() {
    pointerMovedAt = NowNs();
    ShowPointer(true);
}

// The picture's pixel under a point of the window (in the window's coordinates, which a high-density
// display scales to its pixels), or false on the border or in text mode.
bool PicturePixelAt(int x, int y, int& px, int& py) {
    if (window == nullptr || pc::VgaMode() != pc::kModeGraphics) return false;
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GetWindowSizeInPixels(window, &dw, &dh);
    if (ww <= 0 || wh <= 0 || dw <= 0 || dh <= 0) return false;
    const auto inPixels = [](int p, int points, int pixels) {
        return static_cast<int>(static_cast<long long>(p) * pixels / points);
    };
    const int strip = StatusStripHeight(dw, dh);
    return pc::SourcePixelAt(pc::FitPictureFor(filter, dw, dh - strip, pc::kScreenHeight), pc::kScreenWidth,
                             pc::kScreenHeight, inPixels(x, ww, dw), inPixels(y, wh, dh), px, py);
}

// What the OpenGL driver writes on standard error while it starts ("libGL error: failed to load driver")
// is held back: where OpenGL cannot be had the game's own line says so instead; where it can, it is passed on.
class HeldStderr {
  public:
    HeldStderr() {
        std::fflush(stderr);
        held_ = std::tmpfile();
        saved_ = held_ != nullptr ? dup(STDERR_FILENO) : -1;
        if (saved_ >= 0 && dup2(fileno(held_), STDERR_FILENO) < 0) {
            close(saved_);
            saved_ = -1;
        }
    }
    HeldStderr(const HeldStderr&) = delete;
    HeldStderr& operator=(const HeldStderr&) = delete;
    ~HeldStderr() { Release(true); }

    // Gives standard error back; what was written meanwhile goes on to it when pass is true.
    void Release(bool pass) {
        if (saved_ >= 0) {
            std::fflush(stderr);
            (void)dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
            if (pass) {
                std::rewind(held_);
                char buffer[4096];
                std::size_t n = 0;
                while ((n = std::fread(buffer, 1, sizeof buffer, held_)) > 0) (void)std::fwrite(buffer, 1, n, stderr);
            }
        }
        if (held_ != nullptr) std::fclose(held_);
        held_ = nullptr;
    }

  private:
    std::FILE* held_ = nullptr;
    int saved_ = -1;
};

// Makes the window for OpenGL and starts drawing it through SDL's OpenGL renderer. When that fails, in SDL
// or inside the X server, no window is left and why says what failed.
template <class Make>
bool OpenOnGpu(const Make& make, std::string& why) {
    HeldStderr held;
    TrapXErrors();
    window = make(true);
    bool started = window != nullptr && GpuStart(window);
    if (started && gpuFormat == nullptr) gpuFormat = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
    started = started && gpuFormat != nullptr;
    why = SDL_GetError();
    if (const std::string refused = UntrapXErrors(window); !refused.empty()) {
        why = "the X server refused an OpenGL context: " + refused;
        started = false;
    }
    if (!started) {
        GpuStop();
        if (window != nullptr) SDL_DestroyWindow(window);
        window = nullptr;
    }
    held.Release(started);
    return started;
}

// Whether the OpenGL driver runs on graphics hardware; a driver that fails is none.
bool ProbeHardware() {
    HeldStderr held;
    TrapXErrors();
    const bool hardware = GpuIsHardware();
    const bool refused = !UntrapXErrors(window).empty();
    held.Release(!refused);
    return hardware && !refused;
}

}  // namespace

bool WindowOpen() { return window != nullptr; }

bool SetFilter(const char* name) {
    if (!pc::FilterNamed(name, filter)) return false;
    laidOutSurface = nullptr;
    return true;
}

bool SetRenderer(const char* name) {
    static constexpr struct {
        std::string_view name;
        Renderer renderer;
    } kNames[] = {{"auto", Renderer::Auto}, {"software", Renderer::Software}, {"gpu", Renderer::Gpu}};
    for (const auto& n : kNames) {
        if (name == n.name) {
            renderer = n.renderer;
            return true;
        }
    }
    return false;
}

void SetWindowSetup(const WindowSetup& how) { setup = how; }

void SetWindowTitle(const std::string& title) {
    windowTitle = title;
    if (window != nullptr) SDL_SetWindowTitle(window, windowTitle.c_str());
}

void PutOnClipboard(const std::string& text) {
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        std::fprintf(stderr, "viivaruutu: cannot put text on the clipboard (%s)\n", SDL_GetError());
    }
}

bool WindowLeftAs(WindowSetup& now) {
    if (!everOpened) return false;
    now = left;
    now.fullscreen = fullscreen;
    return true;
}

// The place is the frame's, where a window manager puts the window it is asked to put at a place; the inside
// of the window lies the frame's edges further in.
void NoteWindowPlace() {
    if (window == nullptr || fullscreen) return;
    int top = 0, leftEdge = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &leftEdge, &bottom, &right) != 0) top = leftEdge = 0;
    SDL_GetWindowPosition(window, &left.x, &left.y);
    left.x -= leftEdge;
    left.y -= top;
    SDL_GetWindowSize(window, &left.width, &left.height);
    left.placed = true;
}

void OpenWindow() {
    if (window != nullptr) return;
    std::vector<Area> displays;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(i, &usable) == 0) displays.push_back({usable.x, usable.y, usable.w, usable.h});
    }
    const Placement place = PlaceWindow(setup.width, setup.height, setup.placed, setup.x, setup.y, displays);
    const int x = place.centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : place.area.x;
    const int y = place.centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : place.area.y;
    const int width = place.area.w, height = place.area.h;
    // A window for OpenGL is made so from the start: SDL would otherwise put a new X window in its place.
    const auto make = [&](bool forGl) {
        const Uint32 flags =
            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (forGl ? static_cast<Uint32>(SDL_WINDOW_OPENGL) : 0u);
        return SDL_CreateWindow(windowTitle.c_str(), x, y, width, height, flags);
    };
    const auto makeForSoftware = [&] {
        window = make(false);
        if (window == nullptr) {
            std::fprintf(stderr, "viivaruutu: cannot open a window (%s)\n", SDL_GetError());
            pc::Exit(1);
        }
    };
    // The graphics card, asked for: without OpenGL there (no GLX, a driver that does not load or that the X
    // server refuses) the picture is drawn in software after one line, and a software rasteriser is named.
    std::string noGpu;
    onGpu = renderer == Renderer::Gpu && OpenOnGpu(make, noGpu);
    if (renderer == Renderer::Gpu && !onGpu) {
        std::fprintf(stderr, "viivaruutu: no OpenGL renderer (%s); drawing in software\n", noGpu.c_str());
    }
    if (const std::string name = onGpu ? GpuName() : ""; GpuNameIsSoftware(name.c_str())) {
        std::fprintf(stderr, "viivaruutu: OpenGL runs on %s, a software rasteriser: no graphics card draws\n",
                     name.c_str());
    }
    if (!onGpu) {
        makeForSoftware();
        // The driver is probed once the game's window stands, so that the game's is the first window a tool
        // finds.
        if (renderer == Renderer::Auto && ProbeHardware()) {
            SDL_DestroyWindow(window);
            window = nullptr;
            onGpu = OpenOnGpu(make, noGpu);
            if (!onGpu) makeForSoftware();
        }
    }
    SDL_SetWindowMinimumSize(window, 320, 240);
    PrepareSystemWindow(window);
    everOpened = true;
    NoteWindowPlace();
    laidOutSurface = nullptr;
    needFullRedraw = true;
    mayHaveChanged = true;
    lastPresentTick = -1;
    pointerMovedAt = NowNs();
    if (setup.fullscreen) ToggleFullscreen();
}

void NotePictureMayHaveChanged() { mayHaveChanged = true; }

bool PictureMayHaveChanged() { return mayHaveChanged; }

std::int64_t LastPresentTick() { return lastPresentTick; }

// The window grows by the strip when it comes and shrinks when it goes, so that the picture keeps its size;
// in fullscreen (or made as large as its display) the picture makes room for it instead.
void FitWindowToStrip() {
    shownStatus = StatusVersion();
    if (window == nullptr || fullscreen || fullscreenByHand) return;
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GetWindowSizeInPixels(window, &dw, &dh);
    if (ww <= 0 || dw <= 0) return;
    const int want = StatusStripHeight(dw, std::numeric_limits<int>::max());  // the window grows to hold it
    if (want != grownBy) SDL_SetWindowSize(window, ww, wh + (want - grownBy) * ww / dw);
    grownBy = want;
}

bool PresentIfChanged() {
    mayHaveChanged = false;
    if (window == nullptr) return false;
    if (StatusVersion() != shownStatus) {
        FitWindowToStrip();
        laidOutSurface = nullptr;
        needFullRedraw = true;
    }
    const std::int64_t tick = RetraceTicks().TickAt(NowNs());
    if (onGpu) {
        const Source source = CurrentSource();
        const bool full = needFullRedraw || source.width != gpuSourceWidth || source.height != gpuSourceHeight;
        bool changedRows[kMaxSourceRows];
        if (FindChangedRows(full, gpuFormat, source, changedRows) == 0 && !resendWhole) return false;
        GpuPresent(shownVideo, source.width, source.height, colours, filter);
        gpuSourceWidth = source.width;
        gpuSourceHeight = source.height;
        needFullRedraw = false;
        resendWhole = false;
        lastPresentTick = tick;
        StatsPresent(NowNs());
        return true;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->w <= 0 || surface->h <= 0) return false;
    const Source source = CurrentSource();
    if (surface != laidOutSurface || surface->w != laidOutWidth || surface->h != laidOutHeight ||
        source.width != scaler.sourceWidth || source.height != scaler.sourceHeight) {
        LayOut(surface, source);
    }
    if (needShadow && shadow == nullptr) return false;
    SDL_Surface* target = shadow != nullptr ? shadow : surface;

    const bool full = needFullRedraw;
    bool changedRows[kMaxSourceRows];
    if (FindChangedRows(full, target->format, source, changedRows) == 0 && !resendWhole) return false;
    RenderChangedRows(target, changedRows, full);
    if (full && stripRows > 0) {
        if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
        DrawStatusStrip(static_cast<std::uint8_t*>(target->pixels) + (target->h - stripRows) * target->pitch, target->w,
                        stripRows, target->pitch, target->format);
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    }
    if (shadow != nullptr) {
        if (full) {
            SDL_BlitSurface(shadow, nullptr, surface, nullptr);
        } else {
            for (SDL_Rect r : rects) SDL_BlitSurface(shadow, &r, surface, &r);
        }
    }
    if (full || resendWhole) {
        SDL_UpdateWindowSurface(window);
    } else {
        SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size()));
    }
    needFullRedraw = false;
    resendWhole = false;
    lastPresentTick = tick;
    StatsPresent(NowNs());
    return true;
}

bool WindowPictureRgb(std::vector<std::uint8_t>& rgb, int& width, int& height) {
    if (onGpu) return window != nullptr && GpuPictureRgb(rgb, width, height);
    SDL_Surface* shown = shadow != nullptr ? shadow : laidOutSurface;
    if (window == nullptr || shown == nullptr || picture.w <= 0 || picture.h <= 0) return false;
    SDL_Surface* copy = SDL_CreateRGBSurfaceWithFormat(0, picture.w, picture.h, 24, SDL_PIXELFORMAT_RGB24);
    if (copy == nullptr) return false;
    SDL_Rect from{picture.x, picture.y, picture.w, picture.h};
    const bool copied = SDL_BlitSurface(shown, &from, copy, nullptr) == 0;
    width = picture.w;
    height = picture.h;
    rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; copied && y < height; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(copy->pixels) + y * copy->pitch;
        std::copy(row, row + width * 3, rgb.begin() + static_cast<std::ptrdiff_t>(y) * width * 3);
    }
    SDL_FreeSurface(copy);
    return copied;
}

void DisplayWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_MOVED:
            NoteWindowPlace();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            NoteWindowPlace();
            needFullRedraw = true;
            mayHaveChanged = true;
            break;
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            needFullRedraw = true;
            mayHaveChanged = true;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            resendWhole = true;
            mayHaveChanged = true;
            break;
        default:
            break;
    }
}

void DisplayFrameChanged() { NoteWindowPlace(); }

void DisplayPointerMoved() { NotePointerMoved(); }

void DisplayPointerClicked(int x, int y) {
    NotePointerMoved();
    int px = 0, py = 0;
    if (PicturePixelAt(x, y, px, py)) pc::TypistClick(px, py);
}

void DisplayPointerIdle() {
    if (pointerShown && window != nullptr && NowNs() - pointerMovedAt >= kPointerStillNs) ShowPointer(false);
}

void ToggleFullscreen() {
    if (window == nullptr) return;
    NoteWindowPlace();
    fullscreen = !fullscreen;
    // Without a window manager nobody acts on the request for fullscreen: the window is made as large as its
    // display and put at its corner instead, and given back its place after.
    if (fullscreen && !HasWindowManager(window)) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &bounds) == 0) {
            fullscreenByHand = true;
            SDL_SetWindowPosition(window, bounds.x, bounds.y);
            SDL_SetWindowSize(window, bounds.w, bounds.h);
            SDL_RaiseWindow(window);
        }
    } else if (!fullscreen && fullscreenByHand) {
        fullscreenByHand = false;
        SDL_SetWindowSize(window, left.width, left.height);
        SDL_SetWindowPosition(window, left.x, left.y);
    } else {
        SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    needFullRedraw = true;
    mayHaveChanged = true;
}

}  // namespace sdl

namespace pc {

void SetMode(std::uint8_t mode) {
    VgaResetForMode(mode);
    // The window opens with the graphics and stays for the text screen after them, as a monitor would.
    if (mode == kModeGraphics) sdl::OpenWindow();
    sdl::NotePictureMayHaveChanged();
}

}  // namespace pc
