// Cartridge header decoding: the type table, the title rules that correct
// headers which lie about their hardware, the signature sums of unlicensed
// cartridges and the corrections that need the real image size.
#include <cstdio>
#include <cstring>
#include <string>

#include "cart/cartridge_info.h"
#include "records/shared.h"
#include "records/machine.h"
#include "common/messages.h"

namespace velnor {

namespace {

// Copies the title up to its first zero byte, or the whole field when it has none, so an
// unterminated title can't run on. Trailing blanks are kept, and the title rules have to spell
// them out.
std::string titleText(const CartridgeInfo& info) {
    size_t n = 0;
    while (n < sizeof info.title && info.title[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(info.title), n);
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// What one header type byte stands for. `write` and `read` choose the handlers installed on the
// machine, while `family` is recorded separately, so the two can differ.
struct TypeRow {
    uint8_t type;
    bool battery;
    int32_t family;
    bool clock;
    bool rumble;
    MapperKind write;
    MapperKind read;
};

// Each type byte appears once, so row order doesn't matter. The MBC4 rows are recognised by family
// but install no handler, and 0xFF keeps its own family while using the MBC1 write handler.
constexpr TypeRow kTypeTable[] = {
    {0x00, false, FamilyNone, false, false, MapperKind::None, MapperKind::None},
    {0x01, false, FamilyMbc1, false, false, MapperKind::Mbc1, MapperKind::None},
    {0x02, false, FamilyMbc1, false, false, MapperKind::Mbc1, MapperKind::None},
    {0x03, true, FamilyMbc1, false, false, MapperKind::Mbc1, MapperKind::None},
    {0x05, false, FamilyMbc2, false, false, MapperKind::Mbc2, MapperKind::None},
    {0x06, true, FamilyMbc2, false, false, MapperKind::Mbc2, MapperKind::None},
    {0x08, false, FamilyNone, false, false, MapperKind::None, MapperKind::None},
    {0x09, true, FamilyNone, false, false, MapperKind::None, MapperKind::None},
    {0x0B, false, FamilyMmm01, false, false, MapperKind::Mmm01, MapperKind::None},
    {0x0C, false, FamilyMmm01, false, false, MapperKind::Mmm01, MapperKind::None},
    {0x0D, true, FamilyMmm01, false, false, MapperKind::Mmm01, MapperKind::None},
    {0x0F, true, FamilyMbc3, true, false, MapperKind::Mbc3, MapperKind::Mbc3},
    {0x10, true, FamilyMbc3, true, false, MapperKind::Mbc3, MapperKind::Mbc3},
    {0x11, false, FamilyMbc3, false, false, MapperKind::Mbc3, MapperKind::Mbc3},
    {0x12, false, FamilyMbc3, false, false, MapperKind::Mbc3, MapperKind::Mbc3},
    {0x13, true, FamilyMbc3, false, false, MapperKind::Mbc3, MapperKind::Mbc3},
    {0x15, false, FamilyMbc4, false, false, MapperKind::None, MapperKind::None},
    {0x16, false, FamilyMbc4, false, false, MapperKind::None, MapperKind::None},
    {0x17, true, FamilyMbc4, false, false, MapperKind::None, MapperKind::None},
    {0x19, false, FamilyMbc5, false, false, MapperKind::Mbc5, MapperKind::None},
    {0x1A, false, FamilyMbc5, false, false, MapperKind::Mbc5, MapperKind::None},
    {0x1B, true, FamilyMbc5, false, false, MapperKind::Mbc5, MapperKind::None},
    {0x1C, false, FamilyMbc5, false, true, MapperKind::Mbc5, MapperKind::None},
    {0x1D, false, FamilyMbc5, false, true, MapperKind::Mbc5, MapperKind::None},
    {0x1E, true, FamilyMbc5, false, true, MapperKind::Mbc5, MapperKind::None},
    {0x22, true, FamilyMbc7, false, false, MapperKind::Mbc7, MapperKind::Mbc7},
    {0x59, false, FamilyMbc1, false, false, MapperKind::Mbc1, MapperKind::None},
    {0xEA, false, FamilyMbc1, false, false, MapperKind::Mbc1, MapperKind::None},
    {0xBE, false, FamilyMbc5, false, false, MapperKind::Mbc5, MapperKind::None},
    {0xFC, true, FamilyCamera, false, false, MapperKind::Camera, MapperKind::Camera},
    {0xFD, true, FamilyTama5, false, false, MapperKind::Tama5, MapperKind::Tama5},
    {0xFE, true, FamilyHuC3, false, false, MapperKind::HuC3, MapperKind::HuC3},
    {0xFF, true, FamilyHuC1, false, false, MapperKind::Mbc1, MapperKind::None},
};

// Replaces what the type byte decoded to with a fixed setup: battery, MBC5 family, ROM code 7 (4
// MiB) and RAM code 3 (32 KiB). It must run after decodeCartridgeType, which resets the same
// fields.
void selectUnlicensed(Machine& machine, MapperKind kind) {
    CartridgeInfo& info = *machine.cartInfo;
    info.hasBattery = 1;
    info.mbcFamily = FamilyMbc5;
    machine.mapperWriteKind = kind;
    if (kind == MapperKind::Sintax) machine.mapperReadKind = MapperKind::Sintax;
    info.romSizeCode = 7;
    info.ramSizeCode = 3;
    info.cartType = 0x1B;
}

// Modes 2 and 3 force a board whatever the signature bytes are, and mode 1 turns detection off.
// Any other mode compares the plain sum of the 48 bytes, at most 48 * 255 = 12240, with known
// totals.
void detectUnlicensed(Machine& machine, const uint8_t signatureArea[48]) {
    switch (machine.shared->settings.unlicensedMode) {
        case 2: selectUnlicensed(machine, MapperKind::LiCheng); return;
        case 3: selectUnlicensed(machine, MapperKind::Sintax); return;
        case 1: return;
        default: break;
    }
    int sum = 0;
    for (int i = 0; i < 48; ++i) sum += signatureArea[i];
    if (sum == 4876) selectUnlicensed(machine, MapperKind::LiCheng);
    else if (sum == 4125 || sum == 4138) selectUnlicensed(machine, MapperKind::Sintax);
}

// Counts 16 KiB banks: code 5 gives 2 << 5 = 64 banks, or 1 MiB. An unknown code shows a message
// and falls back to the smallest image, two banks.
int bankCountFor(Machine& machine, int code) {
    if (code >= 0 && code <= 8) return 2 << code;
    if (code == 0x52) return 72;
    if (code == 0x53) return 80;
    if (code == 0x54) return 96;
    showMessage(*machine.shared, MsgUnknownRomSize);
    return 2;
}

// The first rule whose whole condition holds applies; the rest are skipped.
void applyTitleRules(Machine& machine, const std::string& title, int& banks) {
    CartridgeInfo& info = *machine.cartInfo;
    // Equality includes the padding blanks of the first title, because titleText cuts only at a
    // zero byte.
    if (title == "Ball          " || contains(title, "CAPMAN") || title == "LUPO +3HI") {
        machine.mapperWriteKind = MapperKind::None;
    } else if (title == "BUGS CC3 CRACK") {
        machine.mapperWriteKind = MapperKind::None;
        info.ramSizeCode = 1;
    } else if (contains(title, "PULSAR")) {
        // Only the family changes here; the handlers chosen from the type byte stay.
        info.mbcFamily = FamilyMbc5;
    } else if (title == "POKEMON RED" && info.romSizeCode == 6) {
        info.romSizeCode = 7;
        machine.mapperWriteKind = MapperKind::MulticartA100;
    } else if (title == "SGBPACK") {
        // Starts as a plain 32 KiB cartridge. For a larger image, applyImageSizeRules later raises
        // the size code to 6 and installs the multicart handler.
        banks = 2;
        info.romSizeCode = 0;
    } else if (title == "GB DBZ GOKOU") {
        info.cartType = 3;
        info.hasBattery = 1;
        info.mbcFamily = FamilyMbc1;
        machine.mapperWriteKind = MapperKind::Mbc1;
    } else if (title == "BOKUMONOGB3BWAJ" || title == "BOYGIRLD640BWAJ") {
        // Where a rule sets both, `banks` and the size code must agree: 2 << 6 = 128 here, and
        // likewise 32 with code 4 and 16 with code 3 below.
        banks = 128;
        info.romSizeCode = 6;
    } else if (title == "POCKET MONSTER") {
        banks = 32;
        info.romSizeCode = 4;
    } else if (contains(title, "SONIC5")) {
        banks = 16;
        info.romSizeCode = 3;
        info.ramSizeCode = 0;
    } else if (title == "ROCKMAN 99") {
        machine.mapperWriteKind = MapperKind::Rockman99;
    } else if (title == "BOMCOL" || title == "GENCOL" || contains(title, "MOMOCOL") ||
               contains(title, "SUPERCHINESE 12")) {
        // A title with MOMOCOL2 also contains MOMOCOL, so it enters this branch and has to be told
        // apart here.
        machine.mapperWriteKind = contains(title, "MOMOCOL2") ? MapperKind::Mmm01 : MapperKind::Mbc1Collection;
    } else if (title == "MORTALKOMBATI&I") {
        machine.mapperWriteKind = MapperKind::Multicart5000;
    } else if (title == "GAMEBOYCAMERA") {
        // Sets family, sizes and both handlers, so the camera works whatever type byte the header
        // carries. RAM code 4 is 128 KiB.
        info.mbcFamily = FamilyCamera;
        banks = 64;
        info.romSizeCode = 5;
        info.ramSizeCode = 4;
        machine.mapperWriteKind = MapperKind::Camera;
        machine.mapperReadKind = MapperKind::Camera;
    }
}

}  // namespace

// Resets sizes, flags and both handlers before searching the table, so nothing from an earlier
// cartridge survives when the type is unknown.
void decodeCartridgeType(Machine& machine, uint8_t type, uint8_t romCode, uint8_t ramCode) {
    CartridgeInfo& info = *machine.cartInfo;
    int rom = romCode;
    // Only 0-8 and 0x52-0x54 are accepted as size codes; anything else becomes 0, which is 32 KiB.
    if ((rom >= 9 && rom <= 0x51) || rom > 0x54) rom = 0;
    // RAM codes above 7 become 1 (2 KiB), which keeps the code within the eight entries of
    // ramSizeKilobytes.
    int ram = ramCode > 7 ? 1 : ramCode;
    info.romSizeCode = rom;
    info.ramSizeCode = ram;
    info.cartType = type;
    info.hasClock = 0;
    info.hasRumble = 0;
    machine.mapperWriteKind = MapperKind::None;
    machine.mapperReadKind = MapperKind::None;
    for (const TypeRow& row : kTypeTable) {
        if (row.type != type) continue;
        info.hasBattery = row.battery;
        info.mbcFamily = row.family;
        info.hasClock = row.clock;
        info.hasRumble = row.rumble;
        machine.mapperWriteKind = row.write;
        machine.mapperReadKind = row.read;
        // This type counts its ROM size one step lower: a header code of 3 (256 KiB) is stored as
        // 4 (512 KiB).
        if (type == 0xBE) info.romSizeCode += 1;
        return;
    }
    // The size codes set above are kept, but no handler is installed and the user is told.
    info.hasBattery = 0;
    info.mbcFamily = FamilyUnidentified;
    showMessage(*machine.shared, MsgUnidentifiedRomType);
}

// Fills cartInfo from the 28 bytes at 0x134-0x14F and returns the number of 16 KiB banks. The
// steps run from general to specific, type byte, then signature, then title, and each may override
// the one before, so their order matters.
int readCartridgeHeader(Machine& machine, const uint8_t header[28], const uint8_t* /*logo*/,
                        const uint8_t signatureArea[48]) {
    CartridgeInfo& info = *machine.cartInfo;
    // Header offsets below are relative to 0x134.
    std::memcpy(info.title, header, 15);
    // This is the byte right after the 15 copied title bytes, so the flag never becomes part of
    // the title.
    uint8_t cgb = header[0x143 - 0x134];
    info.cgbSupport = cgb == 0x80 ? 1 : cgb == 0xC0 ? 2 : 0;
    info.newLicensee[0] = header[0x144 - 0x134];
    info.newLicensee[1] = header[0x145 - 0x134];
    info.sgbSupport = header[0x146 - 0x134] == 3 ? 1 : 0;

    decodeCartridgeType(machine, header[0x147 - 0x134], header[0x148 - 0x134],
                        header[0x149 - 0x134]);

    // Clears the XOR state left by a previous cartridge, whether or not this one turns out to be a
    // Sintax board.
    machine.sintax.mode = 0;
    std::memset(machine.sintax.xorValues, 0, sizeof machine.sintax.xorValues);
    machine.sintax.romXor = 0;

    detectUnlicensed(machine, signatureArea);

    // These two licensee codes switch rumble on for any cartridge type. The test has to follow
    // decodeCartridgeType, which clears the flag.
    if ((info.newLicensee[0] == 'M' && info.newLicensee[1] == 'K') ||
        (info.newLicensee[0] == 'G' && info.newLicensee[1] == 'C'))
        info.hasRumble = 1;

    const std::string title = titleText(info);
    int sizeByte = header[0x148 - 0x134];
    if (title == "GB SMART CARD") {
        info.romSizeCode = 0;
        // The byte is zeroed as well as the stored code because bankCountFor works from the byte;
        // it then returns two banks.
        sizeByte = 0;
    }
    if (title == "MultiCart") {
        machine.mapperWriteKind = MapperKind::None;
        machine.mapperReadKind = MapperKind::None;
        info.ramSizeCode = 3;
        info.romSizeCode = 2;
    }

    // The count comes from the header byte, not from info.romSizeCode, so size codes replaced
    // during type decoding or signature detection don't affect it. The title rules may still
    // change it.
    int banks = bankCountFor(machine, sizeByte);
    applyTitleRules(machine, title, banks);

    info.destination = header[0x14A - 0x134];
    info.oldLicensee = header[0x14B - 0x134];
    info.version = header[0x14C - 0x134];
    info.headerChecksum = header[0x14D - 0x134];
    // Stored high byte first: 0xE1 followed by 0x1B gives 0xE11B.
    info.globalChecksum =
        static_cast<uint16_t>(header[0x14E - 0x134] << 8 | header[0x14F - 0x134]);

    // The global checksum narrows each correction to one particular image, since other images may
    // share the title. It must already have been read.
    if (title == "DIGIMON" && info.globalChecksum == 0xE11B) info.hasBattery = 1;
    else if (title == "DEFENDER/JOUST" && info.globalChecksum == 0xB110) info.ramSizeCode = 1;

    // The header checksum is chosen so that the 25 bytes before it, the checksum itself and 25 add
    // up to 0 modulo 256. If those 25 bytes were all zero, the checksum would be 0xE7: 25 + 231 =
    // 256. A mismatch is only recorded and doesn't stop loading.
    unsigned sum = 25;
    for (int i = 0; i < 26; ++i) sum += header[i];
    info.headerChecksumValid = (sum & 0xFF) == 0;
    return banks;
}

// Corrects size codes and handlers that only the real image length can settle. It reads the title
// and size code left by readCartridgeHeader, so it has to run afterwards.
void applyImageSizeRules(Machine& machine, uint32_t imageSize, SizeRuleVariant variant) {
    CartridgeInfo& info = *machine.cartInfo;
    const std::string title = titleText(info);
    bool matched = true;
    if (title == "TETRIS" && imageSize > 0x8000 && info.romSizeCode == 0) {
        machine.mapperWriteKind = MapperKind::Mbc1;
        info.romSizeCode = 2;
    } else if (info.title[0] == 0 && imageSize > 0x8000 && info.romSizeCode == 0) {
        // An image over 32 KiB with an empty title and size code 0 is taken for a multicart.
        machine.mapperWriteKind = MapperKind::Multicart4000;
        info.romSizeCode = 4;
    } else if (contains(title, "TUWAMONO") && imageSize == 0x80000) {
        showNarrowMessage(*machine.shared, "Bad dump!");
        info.romSizeCode -= 1;
    } else if (title == "SGBPACK" && imageSize > 0x8000) {
        info.romSizeCode = 6;
        machine.mapperWriteKind = MapperKind::MulticartA100;
    } else {
        matched = false;
    }
    // For a plain file the last rule also runs after a match. An untitled 0x40000-byte image with
    // code 0 is first given code 4, then lowered to 3 for a plain file; otherwise it stays at 4.
    bool lastRuleApplies = variant == SizeRuleVariant::PlainFile || !matched;
    if (lastRuleApplies && imageSize == 0x40000 && info.romSizeCode == 4) info.romSizeCode = 3;
}

// Sizes for the information text. The odd codes are 1.1, 1.2 and 1.5 MiB rounded down, so use
// bankCountFor for banks: code 0x52 gives 1126 here, but its 72 banks hold 1152 KiB.
int romSizeKilobytes(int code) {
    if (code >= 0 && code <= 8) return 32 << code;
    if (code == 0x52) return 1126;
    if (code == 0x53) return 1228;
    if (code == 0x54) return 1536;
    return 32;
}

int ramSizeKilobytes(int ramSizeCode) {
    // Sizes don't rise with the code: 4 is 128 KiB, while 5 to 7 are 64 KiB.
    static const int kKilobytes[8] = {0, 2, 8, 32, 128, 64, 64, 64};
    return ramSizeCode >= 0 && ramSizeCode < 8 ? kKilobytes[ramSizeCode] : 0;
}

std::string romInfoText(const Machine& machine) {
    const CartridgeInfo& info = *machine.cartInfo;
    const std::string title = titleText(info);
    const char* gbc = info.cgbSupport == 1   ? message(MsgYes)
                      : info.cgbSupport == 2 ? message(MsgGbcOnly)
                                             : message(MsgNo);
    // The two licensee characters have no terminator in the header, so a zero is added for use as
    // a C string.
    char licensee[3] = {static_cast<char>(info.newLicensee[0]),
                        static_cast<char>(info.newLicensee[1]), 0};
    // A zero first byte would end the text early, as a C string does.
    char text[2048];
    // The format is looked up at run time, so its conversions must match these arguments in order
    // and type. Text longer than the buffer is cut off but still terminated.
    std::snprintf(text, sizeof text, message(MsgRomInfoFormat), title.c_str(), gbc, licensee,
                  info.sgbSupport ? message(MsgYes) : message(MsgNo),
                  static_cast<unsigned>(info.cartType), romSizeKilobytes(info.romSizeCode),
                  ramSizeKilobytes(info.ramSizeCode), static_cast<unsigned>(info.destination),
                  info.destination == 0 ? message(MsgJapan) : message(MsgNonJapan),
                  static_cast<unsigned>(info.oldLicensee), oldLicenseeNames[info.oldLicensee],
                  static_cast<unsigned>(info.version), static_cast<unsigned>(info.headerChecksum),
                  info.headerChecksumValid ? message(MsgChecksumOk) : message(MsgChecksumWrong),
                  static_cast<unsigned>(info.globalChecksum));
    return text;
}

void showRomInfo(MachineShared& shared) {
    // Reports on the first machine only, and shows nothing until it exists and has a ROM loaded.
    if (!shared.firstMachine || !shared.firstMachine->romLoaded) return;
    showMessage(shared, romInfoText(*shared.firstMachine));
}

}  // namespace velnor
