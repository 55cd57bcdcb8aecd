// Super GB state at start-up and at every reset of a Super GB machine.
#include "video/sgb.h"

#include <cstring>
#include <new>

#include "common/settings.h"
#include "records/sgb_state.h"

namespace velnor {

// Only a missing buffer is allocated, so a repeated call keeps existing ones and retries a failed
// one. The trailing () zeroes the memory; after a partial failure the successful buffer stays
// owned by the state.
bool sgbAllocBuffers(SgbState& s) {
    if (!s.sgbBorderTiles) s.sgbBorderTiles = new (std::nothrow) uint8_t[8192]();
    if (!s.sgbBorderMap) s.sgbBorderMap = new (std::nothrow) uint8_t[2048]();
    return s.sgbBorderTiles && s.sgbBorderMap;
}

// Nulling the pointers lets sgbAllocBuffers run again and makes renderBorder skip its drawing.
void sgbFreeBuffers(SgbState& sgb) {
    delete[] sgb.sgbBorderTiles;
    delete[] sgb.sgbBorderMap;
    sgb.sgbBorderTiles = nullptr;
    sgb.sgbBorderMap = nullptr;
}

// Clears the contents of the border buffers but keeps the allocations, and leaves
// sgbBorderReceived untouched, which sgbBorderShown still consults.
void sgbReset(SgbState& s) {
    s.sgbMultiplayerFresh = 1;
    s.sgbReceiveState = 0;
    s.sgbBitCount = 0;
    s.sgbByteIndex = 0;
    s.sgbPacketCount = 0;
    s.sgbCurrentBit = 0;
    s.sgbTimer = 0;
    s.sgbMaskMode = SgbMaskOff;
    s.sgbHandshake = 0;
    s.sgbBorderParts = 0;
    s.sgbMultiplayer = 0;
    s.sgbFourPlayers = 0;
    s.sgbPlayerId = 15;
    s.sgbPacketsEnabled = 1;
    static const uint16_t kShades[4] = {0x7FFF, 0x56B5, 0x318C, 0x0000};
    for (int i = 0; i < 24; ++i) s.sgbColors[i] = kShades[i & 3];
    std::memset(s.sgbSystemPalettes, 0, sizeof s.sgbSystemPalettes);
    std::memset(s.sgbAttrMap, 0, sizeof s.sgbAttrMap);
    std::memset(s.sgbAttrFiles, 0, sizeof s.sgbAttrFiles);
    std::memset(s.sgbPacketBuffer, 0, sizeof s.sgbPacketBuffer);
    if (s.sgbBorderTiles) std::memset(s.sgbBorderTiles, 0, 8192);
    // Map entries are two bytes, tile then attributes, so odd offsets hold attributes. drawTile
    // turns 4 into palette 4 + ((4 >> 2) & 3) = 5.
    if (s.sgbBorderMap) {
        std::memset(s.sgbBorderMap, 0, 2048);
        // The empty border is drawn in palette 5, colour 0.
        for (int i = 1; i < 2048; i += 2) s.sgbBorderMap[i] = 4;
    }
}

bool sgbBorderShown(const SgbState& sgb, const Settings& settings) {
    return sgb.superGbActive || (settings.gbcSgbBorder && sgb.sgbBorderReceived);
}

}  // namespace velnor
