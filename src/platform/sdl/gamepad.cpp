// Controller events as arrow, Enter and Esc keys, with the repeat of a held direction.
#include "platform/sdl/gamepad.h"

#include <algorithm>
#include <limits>

#include "platform/bios_keys.h"

namespace sdl {
namespace {

constexpr std::size_t kMaxPads = 8;
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

struct Pad {
    bool inUse = false;
    SDL_JoystickID id = 0;
    int stickX = 0, stickY = 0;  // the stick's direction on each axis: -1, 0 or 1
    bool repeating = false;      // the last direction pressed is still held
    pc::BiosKey repeatKey{};
    std::int64_t nextRepeat = kNever;
};

Pad pads[kMaxPads];

bool Same(pc::BiosKey a, pc::BiosKey b) { return a.character == b.character && a.scan == b.scan; }

void Add(GamepadKeys& out, pc::BiosKey key) {
    if (out.count < GamepadKeys::kMaxKeys) out.keys[out.count++] = key;
}

// The pad of a controller, taking a free place for one not seen before; null when all are taken.
Pad* PadOf(SDL_JoystickID id) {
    Pad* free = nullptr;
    for (Pad& pad : pads) {
        if (pad.inUse && pad.id == id) return &pad;
        if (!pad.inUse && free == nullptr) free = &pad;
    }
    if (free != nullptr) {
        *free = Pad{};
        free->inUse = true;
        free->id = id;
    }
    return free;
}

// A direction pressed types its arrow at once and repeats while it is the last one pressed and held.
void PressDirection(Pad& pad, pc::BiosKey key, std::int64_t now, GamepadKeys& out) {
    Add(out, key);
    pad.repeating = true;
    pad.repeatKey = key;
    pad.nextRepeat = now + kGamepadRepeatDelayNs;
}

void ReleaseDirection(Pad& pad, pc::BiosKey key) {
    if (pad.repeating && Same(pad.repeatKey, key)) pad.repeating = false;
}

// The key of a D-pad or face button; false for the buttons that type nothing.
bool ButtonKey(std::uint8_t button, pc::BiosKey& key, bool& direction) {
    direction = true;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            key = pc::kKeyUp;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            key = pc::kKeyDown;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            key = pc::kKeyLeft;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            key = pc::kKeyRight;
            return true;
        default:
            break;
    }
    direction = false;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
        case SDL_CONTROLLER_BUTTON_START:
            key = pc::kKeyEnter;
            return true;
        case SDL_CONTROLLER_BUTTON_B:
            key = pc::kKeyEsc;
            return true;
        default:
            return false;
    }
}

// Moves one axis of the stick: past kStickPress it presses a direction, and it lets go only once back
// inside kStickRelease, so that a stick resting near the edge does not chatter.
void MoveAxis(Pad& pad, int& held, int value, pc::BiosKey less, pc::BiosKey more, std::int64_t now, GamepadKeys& out) {
    int leaning = held;
    if (held == 0 || held * value < kStickRelease) leaning = value <= -kStickPress ? -1 : value >= kStickPress ? 1 : 0;
    if (leaning == held) return;
    if (held != 0) ReleaseDirection(pad, held < 0 ? less : more);
    held = leaning;
    if (held != 0) PressDirection(pad, held < 0 ? less : more, now, out);
}

}  // namespace

void ResetGamepads() {
    for (Pad& pad : pads) pad = Pad{};
}

GamepadKeys GamepadEvent(const SDL_Event& event, std::int64_t now) {
    GamepadKeys out;
    switch (event.type) {
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            Pad* pad = PadOf(event.cbutton.which);
            pc::BiosKey key{};
            bool direction = false;
            if (pad == nullptr || !ButtonKey(event.cbutton.button, key, direction)) break;
            if (event.type == SDL_CONTROLLERBUTTONUP) {
                ReleaseDirection(*pad, key);
            } else if (direction) {
                PressDirection(*pad, key, now, out);
            } else {
                Add(out, key);
            }
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            Pad* pad = PadOf(event.caxis.which);
            if (pad == nullptr) break;
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
                MoveAxis(*pad, pad->stickX, event.caxis.value, pc::kKeyLeft, pc::kKeyRight, now, out);
            } else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
                MoveAxis(*pad, pad->stickY, event.caxis.value, pc::kKeyUp, pc::kKeyDown, now, out);
            }
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED:
            for (Pad& pad : pads) {
                if (pad.inUse && pad.id == event.cdevice.which) pad = Pad{};
            }
            break;
        default:
            break;
    }
    return out;
}

GamepadKeys GamepadRepeats(std::int64_t now) {
    GamepadKeys out;
    for (Pad& pad : pads) {
        if (!pad.inUse || !pad.repeating || pad.nextRepeat > now) continue;
        Add(out, pad.repeatKey);
        // A wait that overslept repeats once, not once for every interval it missed.
        pad.nextRepeat += kGamepadRepeatNs;
        if (pad.nextRepeat <= now) pad.nextRepeat = now + kGamepadRepeatNs;
    }
    return out;
}

std::int64_t GamepadNextRepeat() {
    std::int64_t next = kNever;
    for (const Pad& pad : pads) {
        if (pad.inUse && pad.repeating) next = std::min(next, pad.nextRepeat);
    }
    return next;
}

}  // namespace sdl
