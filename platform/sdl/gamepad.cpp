/*
 * Keeps a list of open SDL pads, reads them for the players bound to them, and drives their
 * rumble. Starting the layer loads extra mappings and opens the pads present; a refresh later
 * drops detached pads and opens new ones. Polling finds a player's pad by GUID and folds its held
 * inputs into a button mask, while capturing compares successive snapshots to find a newly pressed
 * input for binding. Refreshing can move or remove list entries, so a pad pointer handed out
 * earlier must not be kept across it.
 */
#include "platform/sdl/gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>


namespace velnor {

namespace {

// An axis counts as pressed past half its travel from rest.
constexpr int kAxisPress = 16384;
// Each rumble request lasts this long, so the motor stops by itself if the renewals cease.
constexpr Uint32 kRumbleMs = 250;

SDL_Joystick* joystickOf(const OpenPad& pad) { return static_cast<SDL_Joystick*>(pad.joystick); }
SDL_GameController* controllerOf(const OpenPad& pad) {
    return static_cast<SDL_GameController*>(pad.controller);
}

// A raw axis is read from where it rested when the pad was opened: a
// trigger rests at one end.
int rawAxisTravel(const OpenPad& pad, int axis) {
    Sint16 rest = 0;
    // With no resting value known to SDL, the axis is taken to rest at its centre.
    if (!SDL_JoystickGetAxisInitialState(joystickOf(pad), axis, &rest)) rest = 0;
    // The subtraction is done in int, so it can't overflow: a trigger resting at -32768 and fully
    // pulled to 32767 gives 65535. It counts as pressed once the raw value passes -16384.
    return SDL_JoystickGetAxis(joystickOf(pad), axis) - rest;
}

// Named inputs need a controller handle and read as released on a pad opened as a plain joystick.
// The raw kinds work on both, because a controller's joystick is stored as well.
bool inputHeld(const OpenPad& pad, const PadInput& in) {
    SDL_GameController* c = controllerOf(pad);
    SDL_Joystick* j = joystickOf(pad);
    switch (in.kind) {
    case PadInputKind::Button:
        return c && SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(in.index));
    case PadInputKind::Axis:
        return c && in.direction * SDL_GameControllerGetAxis(c, static_cast<SDL_GameControllerAxis>(in.index)) >
                        kAxisPress;
    case PadInputKind::JoyButton: return SDL_JoystickGetButton(j, in.index) != 0;
    case PadInputKind::JoyAxis: return in.direction * rawAxisTravel(pad, in.index) > kAxisPress;
    // For a hat, direction holds an SDL direction bit rather than a sign. A diagonal sets two
    // bits, so up and right can be held together.
    case PadInputKind::Hat: return (SDL_JoystickGetHat(j, in.index) & in.direction) != 0;
    case PadInputKind::None: break;
    }
    return false;
}

// Every input held on the pad, the named ones first: a mapped pad's press
// shows as its named input and as the raw input behind it, and the named
// one is what binds.
void heldInputs(const OpenPad& pad, std::vector<PadInput>& out) {
    auto add = [&](PadInputKind kind, int index, int direction) {
        PadInput in{kind, static_cast<uint8_t>(index), static_cast<int8_t>(direction)};
        if (inputHeld(pad, in)) out.push_back(in);
    };
    if (pad.controller) {
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) add(PadInputKind::Button, b, 0);
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
            add(PadInputKind::Axis, a, -1);
            add(PadInputKind::Axis, a, 1);
        }
    }
    SDL_Joystick* j = joystickOf(pad);
    // PadInput gets its index through a cast to uint8_t, so 256 inputs of a kind is the limit;
    // index 256 would wrap to 0.
    const int hats = std::min(SDL_JoystickNumHats(j), 256);
    for (int h = 0; h < hats; ++h)
        for (int bit : {SDL_HAT_UP, SDL_HAT_RIGHT, SDL_HAT_DOWN, SDL_HAT_LEFT}) add(PadInputKind::Hat, h, bit);
    const int buttons = std::min(SDL_JoystickNumButtons(j), 256);
    for (int b = 0; b < buttons; ++b) add(PadInputKind::JoyButton, b, 0);
    const int axes = std::min(SDL_JoystickNumAxes(j), 256);
    for (int a = 0; a < axes; ++a) {
        add(PadInputKind::JoyAxis, a, -1);
        add(PadInputKind::JoyAxis, a, 1);
    }
}

bool isOpen(const GamepadLayer& layer, int32_t instance) {
    for (const OpenPad& pad : layer.pads)
        if (pad.instance == instance) return true;
    return false;
}

// Prefers the controller interface, which gives named inputs, and falls back to a plain joystick
// if there is no mapping or the open fails. If neither opens, nothing is added, and the next
// refresh tries the device again.
void openPad(GamepadLayer& layer, int device) {
    OpenPad pad;
    if (SDL_IsGameController(device)) {
        SDL_GameController* c = SDL_GameControllerOpen(device);
        if (c) {
            pad.controller = c;
            // This joystick belongs to the controller and is not opened separately, which is why
            // closePad closes just one of the two.
            pad.joystick = SDL_GameControllerGetJoystick(c);
        }
    }
    if (!pad.joystick) pad.joystick = SDL_JoystickOpen(device);
    if (!pad.joystick) return;
    SDL_Joystick* j = joystickOf(pad);
    pad.instance = SDL_JoystickInstanceID(j);
    // A GUID is 32 hex digits plus the terminating zero.
    char guid[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(j), guid, sizeof guid);
    pad.guid = guid;
    const char* name = pad.controller ? SDL_GameControllerName(controllerOf(pad)) : SDL_JoystickName(j);
    pad.name = name ? name : "pad";
    layer.pads.push_back(pad);
}

void closePad(OpenPad& pad) {
    if (pad.controller) SDL_GameControllerClose(controllerOf(pad));
    else SDL_JoystickClose(joystickOf(pad));
}

// Brings SDL's joystick state up to date before reading it, but leaves the pad list alone: a newly
// plugged pad stays unread until refreshGamepads runs.
uint8_t pollLayer(void* context, int player) {
    auto& layer = *static_cast<GamepadLayer*>(context);
    SDL_JoystickUpdate();
    return padButtonsHeld(layer, player);
}

const char* hatWord(int bit) {
    switch (bit) {
    case SDL_HAT_UP: return "up";
    case SDL_HAT_RIGHT: return "right";
    case SDL_HAT_DOWN: return "down";
    default: return "left";
    }
}

}  // namespace

bool startGamepads(GamepadLayer& layer, const std::string& configDirectory) {
    if (layer.started) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
    // Must be set before the refresh below, which does nothing on a layer that hasn't started.
    layer.started = true;
    // Nothing reads SDL's event queue: the pads are read as they stand.
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_GameControllerEventState(SDL_IGNORE);
    // Mappings go in before any pad is opened, because they decide which devices SDL treats as
    // controllers. A file that fails to load is reported and the start carries on without it.
    const std::string mappings = configDirectory + "/" + kMappingFileName;
    std::error_code error;
    if (!configDirectory.empty() && std::filesystem::is_regular_file(mappings, error) &&
        SDL_GameControllerAddMappingsFromFile(mappings.c_str()) < 0)
        std::fprintf(stderr, "velnor: %s: %s\n", mappings.c_str(), SDL_GetError());
    refreshGamepads(layer);
    return true;
}

void refreshGamepads(GamepadLayer& layer) {
    if (!layer.started) return;
    SDL_JoystickUpdate();  // also notices pads coming and going
    for (auto it = layer.pads.begin(); it != layer.pads.end();) {
        if (SDL_JoystickGetAttached(joystickOf(*it))) {
            ++it;
            continue;
        }
        closePad(*it);
        it = layer.pads.erase(it);
    }
    // Device indices shift as pads come and go, so open pads are recognised by their instance ID.
    for (int device = 0; device < SDL_NumJoysticks(); ++device)
        if (!isOpen(layer, SDL_JoystickGetDeviceInstanceID(device))) openPad(layer, device);
}

void stopGamepads(GamepadLayer& layer) {
    if (!layer.started) return;
    // The motors are stopped while the pads are still open; the handles are then closed before the
    // SDL subsystem is shut down.
    for (int p = 0; p < kPadPlayers; ++p) rumblePad(layer, p, false);
    for (OpenPad& pad : layer.pads) closePad(pad);
    layer.pads.clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    layer.started = false;
}

void hookGamepads(GamepadPort& port, GamepadLayer& layer) {
    port.poll = pollLayer;
    // The port keeps a bare pointer, so the layer must outlive its use through the port.
    port.context = &layer;
}

const OpenPad* padOfPlayer(const GamepadLayer& layer, int player) {
    if (!layer.bindings || player < 0 || player >= kPadPlayers) return nullptr;
    const std::string& guid = layer.bindings->players[player].guid;
    if (guid.empty()) return nullptr;
    // Two pads of one make share a GUID: each player takes the next one,
    // and with fewer pads than players they take turns round them.
    size_t alike = 0;
    for (const OpenPad& pad : layer.pads) alike += pad.guid == guid;
    // Also keeps the remainder below from dividing by zero.
    if (alike == 0) return nullptr;
    size_t before = 0;
    for (int p = 0; p < player; ++p) before += layer.bindings->players[p].guid == guid;
    // With three players on one GUID and two such pads, the third player has before = 2, and 2 % 2
    // = 0 gives the first pad again.
    size_t wanted = before % alike;
    for (const OpenPad& pad : layer.pads)
        if (pad.guid == guid && wanted-- == 0) return &pad;
    return nullptr;
}

uint8_t padButtonsHeld(GamepadLayer& layer, int player) {
    const OpenPad* pad = padOfPlayer(layer, player);
    if (!pad) return 0;
    uint8_t bits = 0;
    // The bindings can't be null here, since padOfPlayer would have found no pad.
    const PlayerPad& bound = layer.bindings->players[player];
    for (int b = 0; b < kPadButtons; ++b)
        if (inputHeld(*pad, bound.inputs[b])) bits |= padButtonMask(b);
    return bits;
}

// Reports an input that is held now but wasn't at the previous call. The first call on an unprimed
// capture just records what is held, so the press that opened a binding dialog, say, isn't taken
// as the answer. On false, both outputs are left untouched.
bool capturePadInput(GamepadLayer& layer, PadCapture& capture, const OpenPad*& padOut, PadInput& inputOut) {
    refreshGamepads(layer);
    std::vector<std::pair<int32_t, PadInput>> now;
    const OpenPad* found = nullptr;
    PadInput foundInput;
    for (const OpenPad& pad : layer.pads) {
        std::vector<PadInput> held;
        heldInputs(pad, held);
        for (const PadInput& in : held) {
            const std::pair<int32_t, PadInput> entry{pad.instance, in};
            // Every held input is recorded, even after one has been found. If two are pressed at
            // once, the first is reported and the other must be released before it can count as
            // new.
            now.push_back(entry);
            const bool wasHeld = std::find(capture.held.begin(), capture.held.end(), entry) != capture.held.end();
            if (!found && !wasHeld && capture.primed) {
                found = &pad;
                foundInput = in;
            }
        }
    }
    capture.held = now;
    capture.primed = true;
    if (!found) return false;
    padOut = found;
    inputOut = foundInput;
    return true;
}

// Uses SDL's own name for a named input and falls back to its number. Axes get a sign for their
// direction, as in leftx-, and an unbound input gives an empty string.
std::string padInputName(const PadInput& in) {
    switch (in.kind) {
    case PadInputKind::Button: {
        const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(in.index));
        return name ? name : "button " + std::to_string(in.index);
    }
    case PadInputKind::Axis: {
        const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(in.index));
        return (name ? std::string(name) : "axis " + std::to_string(in.index)) + (in.direction < 0 ? "-" : "+");
    }
    case PadInputKind::JoyButton: return "button " + std::to_string(in.index);
    case PadInputKind::JoyAxis: return "axis " + std::to_string(in.index) + (in.direction < 0 ? "-" : "+");
    case PadInputKind::Hat: return "hat " + std::to_string(in.index) + " " + hatWord(in.direction);
    case PadInputKind::None: break;
    }
    return {};
}

void rumblePad(GamepadLayer& layer, int player, bool on) {
    if (player < 0 || player >= kPadPlayers) return;
    // Repeated off calls stop here, so SDL is told to stop once per rumble. On calls always pass,
    // as they must renew the time limit.
    if (!on && !layer.rumbling[player]) return;
    layer.rumbling[player] = on;
    if (const OpenPad* pad = padOfPlayer(layer, player)) {
        // While on, every frame renews the same strength: SDL then only
        // moves the time the motor stops.
        const Uint16 strength = on ? 0xFFFF : 0;
        SDL_JoystickRumble(joystickOf(*pad), strength, strength, on ? kRumbleMs : 0);
    }
}

}  // namespace velnor
