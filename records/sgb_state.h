// Super GB state: one instance in the program, used by the first machine.
#pragma once

#include <cstdint>

namespace velnor {

// A packet must go on within this many clocks of the last pulse, or the
// receiver drops it and waits for the next reset pulse.
constexpr int32_t kSgbReceiveTimeout = 66666;

// sgbMaskMode values (MASK_EN): what the screen shows instead of the game.
enum SgbMaskMode : int {
    SgbMaskOff = 0,
    SgbMaskFreeze = 1,  // the last picture stays
    SgbMaskBlack = 2,
    SgbMaskColor0 = 3,  // every pixel in colour 0
};

struct SgbState {
    int superGbActive = 0;
    uint16_t sgbColors[128] = {};  // 0-15 screen palettes, 64-127 border palettes
    uint16_t sgbSystemPalettes[512 * 4] = {};
    uint8_t sgbAttrMap[18 * 20] = {};  // palette 0-3 of each 8x8 cell
    uint8_t sgbAttrFiles[45 * 360] = {};
    uint8_t sgbPacketBuffer[7 * 16] = {};
    uint8_t sgbTransferBuffer[4160] = {};
    uint8_t* sgbBorderTiles = nullptr;  // 8192 bytes, allocated at start-up
    uint8_t* sgbBorderMap = nullptr;    // 2048 bytes, allocated at start-up
    uint16_t sgbBorderImage[256 * 224] = {};
    int sgbBorderParts = 0;
    int sgbBorderReceived = 0;
    int sgbBorderUsesColor0 = 0;
    int sgbMaskMode = 0;  // a SgbMaskMode
    int sgbPacketsEnabled = 0;
    int sgbReceiveState = 0;
    int sgbBitCount = 0;
    int sgbByteIndex = 0;
    int sgbPacketCount = 0;
    int sgbCurrentBit = 0;
    int sgbTimer = 0;  // clocks
    int sgbMultiplayer = 0;
    int sgbFourPlayers = 0;
    int sgbPlayerId = 15;
    int sgbHandshake = 0;
    int sgbMultiplayerFresh = 0;
};

}  // namespace velnor
