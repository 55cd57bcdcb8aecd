// The RetroArch core's own record: one machine without a window, the
// front end's callbacks, and what the core hands out each frame (the
// picture of the window at 1x, the sound the step made).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <libretro-common/libretro.h>

#include "cart/battery.h"
#include "system/app.h"
#include "system/machine.h"
#include "platform/headless/display.h"

namespace velnor::libretro {

struct Callbacks {
    retro_environment_t environment = nullptr;
    retro_video_refresh_t video = nullptr;
    retro_audio_sample_batch_t audioBatch = nullptr;
    retro_input_poll_t inputPoll = nullptr;
    retro_input_state_t inputState = nullptr;
    retro_log_printf_t log = nullptr;
    retro_set_rumble_state_t rumble = nullptr;
};

struct Core {
    App app;
    Machine* machine = nullptr;
    // The picture area at 1x: 160 x 144, or 256 x 224 while the Super GB
    // border shows. Every blit is also stretched into display->window.
    std::unique_ptr<HeadlessDisplay> display;
    bool geometryChanged = false;
    // The colour table's form (colourForm) the border was last shown in;
    // -1: not shown.
    int borderForm = -1;

    // Interleaved stereo values of this frame, at one sample per 94 clocks.
    std::vector<int16_t> audio;
    // Values of the mixer's current block already handed out (the block is
    // handed over in full only when it is complete).
    int32_t audioSent = 0;

    // The clock parts of the battery file as last handed to the front end;
    // a difference means the front end wrote its .rtc file into rtcBytes.
    std::vector<uint8_t> rtcBytes, rtcExported;
    // Bytes of retro_serialize: fixed for the loaded game.
    size_t stateBytes = 0;
    uint32_t romIdentity = 0;  // CRC-32 of the cartridge header, in every state

    bool rumbleOn = false;
    // The cartridge clocks follow the emulated frames (the option, read
    // when a game is loaded) rather than the host's clock.
    bool emulatedClock = false;
    std::string romPath;
};

Core& core();
Callbacks& callbacks();
bool environment(unsigned command, void* data);

// A full reset that keeps the battery RAM and clock, as a console's reset
// button does.
void restartKeepingBattery(Core& core);

// libretro/options.cpp
void declareOptions();
// Reads every option; with `running`, the changes that need it take
// effect at once (a new system type restarts the machine).
void applyOptions(Core& core, bool running);

// libretro/av_output.cpp
// The display, the sound stream and the window hook of the core.
bool startOutput(Core& core);
void stopOutput(Core& core);
// The picture size now (the window's picture area at 1x).
void currentGeometry(const Core& core, unsigned& width, unsigned& height);
// After a frame: the picture and the frame's sound to the front end.
void handOutFrame(Core& core);
// The window's size follows the modes, as after a load in the window,
// and the border is shown again.
void fitPictureToModes(Core& core);
// What the colour table depends on: Color-mode correction, and its GBA
// form. The machine builds the table at a reset; a state load that
// changes the form needs it built again.
int colourForm(const App& app);

// libretro/input.cpp
void declareInput();
// Reads the four pads into the keyboard snapshot the joypad poll reads,
// the analog stick into the tilt sensor, and the rumble motor out.
void readInput(Core& core);
void updateRumble(Core& core);

// libretro/memory.cpp
// The memory RetroArch keeps in the .srm file: the battery file's RAM
// image, and the MBC7 EEPROM and the TAMA5 memory (256 bytes at 0xA000)
// also when the header names no RAM, so that no battery file is made for
// them by the machine.
BatteryRam savedMemory(const Machine& machine);
void declareMemoryMaps(Core& core);
void* memoryData(Core& core, unsigned id);
size_t memorySize(Core& core, unsigned id);
// The .rtc bytes: taken in when the front end wrote them, given out after
// every frame.
void takeFrontEndClock(Core& core);
void exportClock(Core& core);

// libretro/state.cpp
constexpr size_t kStateHeaderBytes = 20;
size_t largestStateBytes(Core& core);
bool serializeCore(Core& core, uint8_t* out, size_t size);
bool unserializeCore(Core& core, const uint8_t* in, size_t size);

}  // namespace velnor::libretro
