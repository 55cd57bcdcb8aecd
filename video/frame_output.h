// Finished frames to the screen: frame buffers, presentation with mixing,
// the visual rumble, the second machine's place and the status message.
#pragma once

#include <cstdint>
#include <string>

#include "platform/display.h"

namespace velnor {

struct MachineShared;
struct Machine;

// Creates the surfaces on `display`, chooses the pixel format, builds the
// plain colour table and the first machine's frame buffers. False (with a
// message shown) when the display cannot be used.
bool startVideo(MachineShared& shared, const Display& display);
// Remakes the surfaces at gameScale / borderScale, picks the filters from
// the settings and selects the status font.
bool recreateSurfaces(MachineShared& shared);
void shutdownVideo(MachineShared& shared);
// Re-selects presentFrameCallback / presentBorderCallback for mixFrames and
// the pixel depth.
void selectPresentCallbacks(MachineShared& shared);

// Four buffers of 160 x 144 pixels (room for 32-bit pixels, so buffers made
// before video start-up fit either depth); ring entries 0-3 = buffers 0-3.
bool allocFrameBuffers(Machine& machine);
// All four buffers with the blank value of the machine's mode (reset).
void fillAllFrameBuffers(Machine& machine);
void fillAllFrameBuffers(Machine& machine, uint32_t pixel);
void fillRenderTarget(Machine& machine, uint32_t pixel);
// The frame being drawn and the one before it go black (a ROM closed).
void blankNewestFrames(Machine& machine);

// n pixels; the 16-bit forms take the pixel twice in a 32-bit value and
// move two pixels per word (n even).
void fill16(void* p, uint32_t value, int n);
void fill32(void* p, uint32_t value, int n);
void copy16(void* dst, const void* src, int n);
void copy32(void* dst, const void* src, int n);

void presentPlain16(MachineShared& shared, Machine& machine);
void presentPlain32(MachineShared& shared, Machine& machine);
void mixAndPresent16(MachineShared& shared, Machine& machine);
void mixAndPresent32(MachineShared& shared, Machine& machine);
void presentBorder16(MachineShared& shared);
void presentBorder32(MachineShared& shared);
// Filters src (160 x 144 pixels) into the game surface, adds the rumble
// shift and the message, and shows it at screenRect (the right half for the
// second machine).
void blitGameScreen(MachineShared& shared, Machine& machine, const void* src);
void drawMessage(MachineShared& shared, const Machine& machine);

// Where the first machine's picture goes in a window whose picture area is
// `client`: its left half when two machines run, and inside that the
// 160 x 144 hole at (48, 40) of the 256 x 224 border when the border shows.
DisplayRect gamePictureRect(const MachineShared& shared, DisplayRect client);

// The newest finished frame of `machine` to the window, through the selected
// presentFrameCallback. The machine never calls it from a step: it marks
// its frames finished (framesReady) and runFrame hands them out.
void presentFrame(MachineShared& shared, Machine& machine);
void presentBorder(MachineShared& shared);  // calls the selected presentBorderCallback

// F5 / F6 / F7 and the layer menu items: flips layerEnable bit 0, 1 or 2
// and says so on the first machine's picture for 40 frames.
void toggleLayer(MachineShared& shared, int bit);
// The filter menus: a value other than the current one is stored, the
// scale set and the surfaces remade. False when nothing changed or the
// surfaces could not be remade.
bool setGameFilter(MachineShared& shared, int value);
bool setBorderFilter(MachineShared& shared, int value);
// After the configuration load: unknown filter values become 0, the scales
// follow the values and the surfaces are remade once.
bool applyFilterSettings(MachineShared& shared);

// The one way to show a short status text over a machine's picture, for
// `frames` presentations of that machine.
void showScreenMessage(MachineShared& shared, const std::string& text, int frames, Machine* machine);

}  // namespace velnor
