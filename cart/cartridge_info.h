// The decoded cartridge header of one machine and the controller kinds the
// mapper dispatch switches on.
#pragma once

#include <cstdint>

#include "records/mapper_kind.h"
#include <string>

namespace velnor {

struct Machine;
struct MachineShared;


// mbcFamily values.
enum MbcFamily : int32_t {
    FamilyNone = 0,
    FamilyMbc1 = 1,
    FamilyMbc2 = 2,
    FamilyMmm01 = 3,
    FamilyMbc3 = 4,
    FamilyMbc4 = 5,
    FamilyMbc5 = 6,
    FamilyMbc7 = 7,
    FamilyCamera = 8,
    FamilyTama5 = 9,
    FamilyHuC3 = 10,
    FamilyHuC1 = 11,
    FamilyUnidentified = 12,
};

struct CartridgeInfo {
    uint8_t title[15];  // text up to the first zero byte
    uint8_t newLicensee[2];
    uint8_t oldLicensee;
    uint8_t cartType;
    int32_t romSizeCode;
    int32_t ramSizeCode;
    int32_t mbcFamily;
    uint8_t destination;  // 0 Japan
    uint8_t version;
    uint8_t headerChecksum;
    int32_t headerChecksumValid;
    uint16_t globalChecksum;
    int32_t hasBattery;
    int32_t hasClock;
    int32_t hasRumble;
    int32_t cgbSupport;  // 1 Color features, 2 Color only
    int32_t sgbSupport;
};

enum class SizeRuleVariant { PlainFile, Archive };

int readCartridgeHeader(Machine& machine, const uint8_t header[28], const uint8_t logo[48],
                        const uint8_t signatureArea[48]);
void decodeCartridgeType(Machine& machine, uint8_t type, uint8_t romSizeCode,
                         uint8_t ramSizeCode);
void applyImageSizeRules(Machine& machine, uint32_t imageSize, SizeRuleVariant variant);
int romSizeKilobytes(int code);
int ramSizeKilobytes(int ramSizeCode);

extern const char* const oldLicenseeNames[256];

// The "ROM Info..." text of a machine's cartridge, and the menu command
// that shows it for the first machine.
std::string romInfoText(const Machine& machine);
void showRomInfo(MachineShared& shared);

}  // namespace velnor
