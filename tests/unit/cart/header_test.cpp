// Header decoding: type table, size codes, title rules, signature sums and
// the image-size rules.
#include <gtest/gtest.h>

#include "cart/cartridge_info.h"
#include "support/fixtures.h"

namespace velnor {
namespace {

using testing::HeaderFields;
using testing::TestApp;
using testing::decodeHeader;
using testing::makeRomImage;

// One row of the type table: the header type byte goes in, and the family, both controller kinds
// and three flags come out. The write and read kinds are separate because they can differ: type
// 0x03 selects Mbc1 for writes but None for reads.
struct TypeCase {
    uint8_t type;
    int family;
    MapperKind write;
    MapperKind read;
    int battery, clock, rumble;
};

TEST(CartridgeHeader, TypeTableGivesFamilyKindsAndFlags) {
    const TypeCase cases[] = {
        {0x00, FamilyNone, MapperKind::None, MapperKind::None, 0, 0, 0},
        {0x03, FamilyMbc1, MapperKind::Mbc1, MapperKind::None, 1, 0, 0},
        {0x06, FamilyMbc2, MapperKind::Mbc2, MapperKind::None, 1, 0, 0},
        {0x0D, FamilyMmm01, MapperKind::Mmm01, MapperKind::None, 1, 0, 0},
        {0x0F, FamilyMbc3, MapperKind::Mbc3, MapperKind::Mbc3, 1, 1, 0},
        {0x10, FamilyMbc3, MapperKind::Mbc3, MapperKind::Mbc3, 1, 1, 0},
        {0x13, FamilyMbc3, MapperKind::Mbc3, MapperKind::Mbc3, 1, 0, 0},  // MBC3+RAM+BATTERY has no clock
        {0x17, FamilyMbc4, MapperKind::None, MapperKind::None, 1, 0, 0},  // MBC4: family but no controller
        {0x1C, FamilyMbc5, MapperKind::Mbc5, MapperKind::None, 0, 0, 1},
        {0x1E, FamilyMbc5, MapperKind::Mbc5, MapperKind::None, 1, 0, 1},
        {0x22, FamilyMbc7, MapperKind::Mbc7, MapperKind::Mbc7, 1, 0, 0},
        {0xEA, FamilyMbc1, MapperKind::Mbc1, MapperKind::None, 0, 0, 0},
        {0xFC, FamilyCamera, MapperKind::Camera, MapperKind::Camera, 1, 0, 0},
        {0xFD, FamilyTama5, MapperKind::Tama5, MapperKind::Tama5, 1, 0, 0},
        {0xFE, FamilyHuC3, MapperKind::HuC3, MapperKind::HuC3, 1, 0, 0},
        {0xFF, FamilyHuC1, MapperKind::Mbc1, MapperKind::None, 1, 0, 0},  // HuC1 runs as MBC1
    };
    for (const TypeCase& c : cases) {
        // Each row gets a fresh TestApp, so controller kinds or messages left by one type cannot
        // satisfy the checks of the next.
        TestApp t;
        HeaderFields f;
        f.type = c.type;
        decodeHeader(*t.machine, makeRomImage(f));
        const CartridgeInfo& info = *t.machine->cartInfo;
        // The cast to int matters: a uint8_t would be streamed as a character instead of a hex
        // number.
        SCOPED_TRACE(::testing::Message() << "type 0x" << std::hex << int(c.type));
        EXPECT_EQ(info.mbcFamily, c.family);
        EXPECT_EQ(t.machine->mapperWriteKind, c.write);
        EXPECT_EQ(t.machine->mapperReadKind, c.read);
        EXPECT_EQ(info.hasBattery, c.battery);
        EXPECT_EQ(info.hasClock, c.clock);
        EXPECT_EQ(info.hasRumble, c.rumble);
        // Every listed type must decode silently, including 0x17, which has a family but gets no
        // controller.
        EXPECT_TRUE(t.messages.empty());
    }
}

TEST(CartridgeHeader, UnknownTypeIsUnidentifiedWithMessage) {
    TestApp t;
    HeaderFields f;
    f.type = 0x42;
    decodeHeader(*t.machine, makeRomImage(f));
    EXPECT_EQ(t.machine->cartInfo->mbcFamily, FamilyUnidentified);
    EXPECT_EQ(t.machine->mapperWriteKind, MapperKind::None);
    // Comparing the whole vector pins both the text and the count, so a second message would fail
    // here too.
    EXPECT_EQ(t.messages, std::vector<std::string>{"Unidentified ROM type!"});
}

TEST(CartridgeHeader, TypeBeRaisesTheRomSizeCode) {
    TestApp t;
    HeaderFields f;
    f.type = 0xBE;
    // Byte 3 must come out as code 4. The bump belongs to type 0xBE, as
    // SizeCodesAreSanitisedAndGiveTheBankCount shows byte 5 staying 5.
    f.romSize = 3;
    decodeHeader(*t.machine, makeRomImage(f));
    EXPECT_EQ(t.machine->cartInfo->romSizeCode, 4);
    EXPECT_EQ(t.machine->mapperWriteKind, MapperKind::Mbc5);
}

// romByte and ramByte are the raw header bytes, and romCode and ramCode are what remains after
// sanitising. The banks value is the return of decodeHeader, in 16 KiB units: code 5 gives 2 << 5
// = 64.
struct SizeCase {
    uint8_t romByte, ramByte;
    int romCode, ramCode, banks;
    bool unknownMessage;
};

// An unknown ROM byte falls back to code 0 and 2 banks. A RAM byte above 7 becomes 1, while 7
// itself is kept. The RAM correction is silent: rows where both bytes are bad still expect just
// one message.
TEST(CartridgeHeader, SizeCodesAreSanitisedAndGiveTheBankCount) {
    const SizeCase cases[] = {
        {0x00, 0, 0, 0, 2, false},    {0x05, 3, 5, 3, 64, false},
        {0x08, 7, 8, 7, 512, false},  {0x09, 9, 0, 1, 2, true},  // 9 -> 0 with message
        {0x0A, 8, 0, 1, 2, true},     {0x51, 2, 0, 2, 2, true},
        {0x52, 0, 0x52, 0, 72, false}, {0x53, 0, 0x53, 0, 80, false},
        {0x54, 0, 0x54, 0, 96, false}, {0x55, 0, 0, 0, 2, true},
    };
    for (const SizeCase& c : cases) {
        TestApp t;
        HeaderFields f;
        f.romSize = c.romByte;
        f.ramSize = c.ramByte;
        int banks = decodeHeader(*t.machine, makeRomImage(f));
        SCOPED_TRACE(::testing::Message() << "rom byte 0x" << std::hex << int(c.romByte));
        EXPECT_EQ(t.machine->cartInfo->romSizeCode, c.romCode);
        EXPECT_EQ(t.machine->cartInfo->ramSizeCode, c.ramCode);
        EXPECT_EQ(banks, c.banks);
        EXPECT_EQ(t.messages.size(), c.unknownMessage ? 1u : 0u);
        if (c.unknownMessage) {
            EXPECT_EQ(t.messages[0], "Unknown ROM size! (Really a Game Boy ROM?)");
        }
    }
}

TEST(CartridgeHeader, SizeTables) {
    EXPECT_EQ(romSizeKilobytes(0), 32);
    EXPECT_EQ(romSizeKilobytes(8), 8192);
    // 1126 is 1.1 * 1024 cut to an integer, whereas the 72 banks expected for this code would be
    // 72 * 16 = 1152 KiB. The size in kilobytes and the bank count must therefore not be derived
    // from each other.
    EXPECT_EQ(romSizeKilobytes(0x52), 1126);
    EXPECT_EQ(romSizeKilobytes(0x53), 1228);
    EXPECT_EQ(romSizeKilobytes(0x54), 1536);
    // An unlisted code gives the same 32 KB as code 0.
    EXPECT_EQ(romSizeKilobytes(0x30), 32);
    // The RAM sizes do not rise with the code: 4 means 128 KB, but 5, 6 and 7 all mean 64 KB.
    // Comparing codes does not compare sizes.
    const int ram[8] = {0, 2, 8, 32, 128, 64, 64, 64};
    for (int code = 0; code < 8; ++code) EXPECT_EQ(ramSizeKilobytes(code), ram[code]);
}

struct TitleCase {
    const char* title;
    uint8_t type, romSize;
    MapperKind write;
    int romCode, ramCode, banks;
};

// Most rows use type 0x01, which decodes to Mbc1 by itself, so another kind there shows that the
// title overrode the type byte. MOMOCOL and MOMOCOL2 must select different controllers, so the
// shorter title may not capture the longer one.
TEST(CartridgeHeader, TitleRulesFirstMatchWins) {
    const TitleCase cases[] = {
        {"Ball          ", 0x01, 1, MapperKind::None, 1, 0, 4},
        {"XCAPMANX", 0x01, 1, MapperKind::None, 1, 0, 4},
        {"BUGS CC3 CRACK", 0x01, 1, MapperKind::None, 1, 1, 4},
        {"POKEMON RED", 0x13, 6, MapperKind::MulticartA100, 7, 0, 128},
        {"POKEMON RED", 0x13, 5, MapperKind::Mbc3, 5, 0, 64},  // rule 4 needs code 6
        {"SGBPACK", 0x01, 5, MapperKind::Mbc1, 0, 0, 2},
        {"BOKUMONOGB3BWAJ", 0x01, 1, MapperKind::Mbc1, 6, 0, 128},
        {"POCKET MONSTER", 0x01, 1, MapperKind::Mbc1, 4, 0, 32},
        {"XSONIC5", 0x01, 1, MapperKind::Mbc1, 3, 0, 16},
        {"ROCKMAN 99", 0x01, 1, MapperKind::Rockman99, 1, 0, 4},
        {"MOMOCOL", 0x01, 1, MapperKind::Mbc1Collection, 1, 0, 4},
        {"MOMOCOL2", 0x01, 1, MapperKind::Mmm01, 1, 0, 4},
        {"SUPERCHINESE 12", 0x01, 1, MapperKind::Mbc1Collection, 1, 0, 4},
        {"MORTALKOMBATI&I", 0x01, 1, MapperKind::Multicart5000, 1, 0, 4},
        {"GAMEBOYCAMERA", 0x00, 0, MapperKind::Camera, 5, 4, 64},
        {"GB SMART CARD", 0x01, 5, MapperKind::Mbc1, 0, 0, 2},
        {"MultiCart", 0x01, 5, MapperKind::None, 2, 3, 64},
    };
    for (const TitleCase& c : cases) {
        TestApp t;
        HeaderFields f;
        f.title = c.title;
        f.type = c.type;
        f.romSize = c.romSize;
        int banks = decodeHeader(*t.machine, makeRomImage(f));
        SCOPED_TRACE(c.title);
        EXPECT_EQ(t.machine->mapperWriteKind, c.write);
        EXPECT_EQ(t.machine->cartInfo->romSizeCode, c.romCode);
        EXPECT_EQ(t.machine->cartInfo->ramSizeCode, c.ramCode);
        // The bank count need not match the final size code. POKEMON RED with byte 6 ends at code
        // 7 yet returns 2 << 6 = 128 banks, and MultiCart ends at code 2 yet returns 64, the count
        // for its header byte 5. BOKUMONOGB3BWAJ, by contrast, returns the 128 banks of its new
        // code 6.
        EXPECT_EQ(banks, c.banks);
    }
}

TEST(CartridgeHeader, TitleRulesThatSetFamiliesAndFlags) {
    TestApp t;
    HeaderFields f;
    f.title = "GB DBZ GOKOU";
    decodeHeader(*t.machine, makeRomImage(f));
    // The title rule rewrites the type itself, and the battery flag and family agree with the 0x03
    // row of the type table.
    EXPECT_EQ(t.machine->cartInfo->cartType, 3);
    EXPECT_EQ(t.machine->cartInfo->hasBattery, 1);
    EXPECT_EQ(t.machine->cartInfo->mbcFamily, FamilyMbc1);

    TestApp camera;
    // The same fields are reused with a new title, on a separate machine. The read kind is checked
    // here because TitleRulesFirstMatchWins compares write kinds alone.
    f.title = "GAMEBOYCAMERA";
    decodeHeader(*camera.machine, makeRomImage(f));
    EXPECT_EQ(camera.machine->cartInfo->mbcFamily, FamilyCamera);
    EXPECT_EQ(camera.machine->mapperReadKind, MapperKind::Camera);

    TestApp rumble;
    // Fresh fields keep the camera title out of this part, where the licensee letters MK are the
    // input that must set the rumble flag.
    HeaderFields g;
    g.newLicensee[0] = 'M';
    g.newLicensee[1] = 'K';
    decodeHeader(*rumble.machine, makeRomImage(g));
    EXPECT_EQ(rumble.machine->cartInfo->hasRumble, 1);
}

TEST(CartridgeHeader, ChecksumRulesAfterTheTitleRules) {
    TestApp digimon;
    HeaderFields f;
    f.title = "DIGIMON";
    auto image = makeRomImage(f);
    // The global checksum is stored high byte first, so E1 1B reads as 0xE11B. Patching it after
    // the image is built leaves the header checksum valid, since that one covers 0x134 to 0x14C.
    image[0x14E] = 0xE1;
    image[0x14F] = 0x1B;
    decodeHeader(*digimon.machine, image);
    EXPECT_EQ(digimon.machine->cartInfo->hasBattery, 1);
    EXPECT_EQ(digimon.machine->cartInfo->globalChecksum, 0xE11B);

    TestApp defender;
    f.title = "DEFENDER/JOUST";
    image = makeRomImage(f);
    image[0x14E] = 0xB1;
    image[0x14F] = 0x10;
    decodeHeader(*defender.machine, image);
    // Code 1 stands for 2 KB in the RAM size table.
    EXPECT_EQ(defender.machine->cartInfo->ramSizeCode, 1);
}

// The signature area at 0x184 is summed byte by byte; a zero-filled area
// with a few bytes set gives the sums the unlicensed cartridges have.
std::vector<uint8_t> imageWithSignatureSum(int sum) {
    HeaderFields f;
    // Type 0x01 gives the decoder a plain Mbc1 to fall back on, which is what rows without an
    // unlicensed match expect.
    f.type = 0x01;
    auto image = makeRomImage(f);
    // The area is cleared first, because bytes already placed there by makeRomImage would add to
    // the sum.
    for (int i = 0; i < 48; ++i) image[0x184 + i] = 0;
    // Fills bytes with 255 until the rest fits in one: 4876 becomes 19 bytes of 255 (4845) and one
    // of 31. The sum must not exceed 48 * 255 = 12240, or the writes would run past the signature
    // area. A sum of 0 leaves it all zero.
    for (int i = 0; sum > 0; ++i) {
        int b = sum > 255 ? 255 : sum;
        image[0x184 + i] = static_cast<uint8_t>(b);
        sum -= b;
    }
    return image;
}

TEST(CartridgeHeader, SignatureSumsSelectUnlicensedControllers) {
    struct Case {
        int sum, mode;
        MapperKind write, read;
    };
    // Mode 0 selects by sum and needs an exact match: 4876 gives LiCheng, but 4877 stays Mbc1.
    // Mode 1 ignores a matching sum, while modes 2 and 3 force LiCheng and Sintax even when the
    // sum is 0.
    const Case cases[] = {
        {4876, 0, MapperKind::LiCheng, MapperKind::None}, {4125, 0, MapperKind::Sintax, MapperKind::Sintax}, {4138, 0, MapperKind::Sintax, MapperKind::Sintax},
        {4877, 0, MapperKind::Mbc1, MapperKind::None},    {4876, 1, MapperKind::Mbc1, MapperKind::None},     {0, 2, MapperKind::LiCheng, MapperKind::None},
        {0, 3, MapperKind::Sintax, MapperKind::Sintax},
    };
    for (const Case& c : cases) {
        TestApp t;
        // The mode must be set before decoding, because decodeHeader is what picks the controller.
        t.app.settings.unlicensedMode = c.mode;
        decodeHeader(*t.machine, imageWithSignatureSum(c.sum));
        SCOPED_TRACE(::testing::Message() << "sum " << c.sum << " mode " << c.mode);
        EXPECT_EQ(t.machine->mapperWriteKind, c.write);
        EXPECT_EQ(t.machine->mapperReadKind, c.read);
        // These two controllers also replace the header's own claims: the image says type 0x01,
        // but the type, both sizes and the battery flag end up with fixed values.
        if (c.write == MapperKind::LiCheng || c.write == MapperKind::Sintax) {
            const CartridgeInfo& info = *t.machine->cartInfo;
            EXPECT_EQ(info.romSizeCode, 7);  // 4 MiB
            EXPECT_EQ(info.ramSizeCode, 3);  // 32 KiB
            EXPECT_EQ(info.hasBattery, 1);
            EXPECT_EQ(info.cartType, 0x1B);
        }
    }
}

TEST(CartridgeHeader, HeaderChecksum) {
    TestApp good, bad;
    HeaderFields f;
    f.title = "CHECK";
    decodeHeader(*good.machine, makeRomImage(f));
    EXPECT_EQ(good.machine->cartInfo->headerChecksumValid, 1);
    // With the correction off, the stored checksum byte no longer fits the header. Decoding still
    // completes; the mismatch shows up as a cleared flag and as "(Wrong)" in the info text.
    f.fixChecksum = false;
    decodeHeader(*bad.machine, makeRomImage(f));
    EXPECT_EQ(bad.machine->cartInfo->headerChecksumValid, 0);
    EXPECT_NE(romInfoText(*bad.machine).find("(Wrong)"), std::string::npos);
}

// romSize is the header's claim and imageSize the real length in bytes. romCode is the size code
// after the two have been reconciled.
struct ImageSizeCase {
    const char* title;
    uint8_t romSize;
    uint32_t imageSize;
    SizeRuleVariant variant;
    MapperKind write;
    int romCode;
    bool badDump;
};

// A PLAIN header with code 4 claims 512 KB; with 0x40000 bytes (256 KB) it drops to code 3, since
// 32 << 3 = 256. That correction is silent, whereas XTUWAMONO, also half its claimed size, reports
// a bad dump. TETRIS at 0x8000 bytes matches its header and stays unchanged.
TEST(CartridgeHeader, ImageSizeRulesInBothVariants) {
    const auto plain = SizeRuleVariant::PlainFile;
    const auto archive = SizeRuleVariant::Archive;
    const ImageSizeCase cases[] = {
        {"TETRIS", 0, 0x10000, plain, MapperKind::Mbc1, 2, false},
        {"TETRIS", 0, 0x8000, plain, MapperKind::None, 0, false},
        {"", 0, 0x40000, plain, MapperKind::Multicart4000, 3, false},   // rule 5 follows rule 2
        {"", 0, 0x40000, archive, MapperKind::Multicart4000, 4, false},  // not in archives
        {"XTUWAMONO", 5, 0x80000, plain, MapperKind::None, 4, true},
        {"SGBPACK", 0, 0x10000, archive, MapperKind::MulticartA100, 6, false},
        {"PLAIN", 4, 0x40000, plain, MapperKind::None, 3, false},
        {"PLAIN", 4, 0x40000, archive, MapperKind::None, 3, false},
        {"PLAIN", 4, 0x80000, plain, MapperKind::None, 4, false},
    };
    for (const ImageSizeCase& c : cases) {
        TestApp t;
        HeaderFields f;
        f.title = c.title;
        f.romSize = c.romSize;
        decodeHeader(*t.machine, makeRomImage(f));
        // Messages from decoding are dropped so that the count below covers the size rules alone.
        // The rules must run after decodeHeader, as they adjust the kinds and codes it stored.
        t.messages.clear();
        applyImageSizeRules(*t.machine, c.imageSize, c.variant);
        SCOPED_TRACE(::testing::Message() << c.title << " size " << c.imageSize);
        EXPECT_EQ(t.machine->mapperWriteKind, c.write);
        EXPECT_EQ(t.machine->cartInfo->romSizeCode, c.romCode);
        EXPECT_EQ(t.messages.size(), c.badDump ? 1u : 0u);
        if (c.badDump) {
            EXPECT_EQ(t.messages[0], "Bad dump!");
        }
    }
}

TEST(CartridgeHeader, RomInfoText) {
    TestApp t;
    HeaderFields f;
    f.title = "VELNOR TEST";
    f.cgb = 0x80;
    f.sgb = 3;
    f.type = 0x13;
    f.romSize = 2;
    f.ramSize = 3;
    f.destination = 0;
    f.oldLicensee = 0x33;
    f.newLicensee[0] = '0';
    f.newLicensee[1] = '1';
    auto image = makeRomImage(f);
    // The version byte lies inside the range covered by the header checksum. Changing it after
    // makeRomImage has stored that checksum is what makes the text say "(Wrong)".
    image[0x14C] = 0x02;
    image[0x14E] = 0x12;
    image[0x14F] = 0xAB;
    f.fixChecksum = false;
    decodeHeader(*t.machine, image);
    std::string expected =
        "ROM name: \tVELNOR TEST\nGBC feature: \tyes\nNew licensee: \t01\nSGB feature: \tyes\n"
        "Cartridge type: \t13\nROM size: \t\t128 KBytes\nRAM size: \t\t32 KBytes\n"
        "Country: \t\t0 (Japan)\nOld licensee: \t33 (SGB new lic)\nVersion: \t\t2\n"
        "Complement check:\t" +
        [&] {
            char hex[8];
            // The checksum is read from the image because makeRomImage computes it. %X does not
            // pad, so a value below 0x10 is expected as a single digit.
            std::snprintf(hex, sizeof hex, "%X", image[0x14D]);
            return std::string(hex);
        }() +
        " (Wrong)\nChecksum: \t12AB";
    EXPECT_EQ(romInfoText(*t.machine), expected);
    EXPECT_STREQ(oldLicenseeNames[0x00], "none");
    // The table is indexed directly by the licensee byte, so it needs an entry for each value up
    // to 0xFF.
    EXPECT_STREQ(oldLicenseeNames[0xFF], "LJN");
    EXPECT_STREQ(oldLicenseeNames[0x78], "T*HQ");
}

}  // namespace
}  // namespace velnor
