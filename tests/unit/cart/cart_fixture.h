// Builds small cartridge images in memory and installs them into a machine
// of a private App, with a wall clock the test sets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cart/cartridge_info.h"
#include "cart/mappers.h"
#include "core/bus.h"
#include "cart/rom_loader.h"
#include "system/app.h"
#include "system/machine.h"
#include "common/text.h"
#include "support/fixtures.h"

namespace velnor::test {

struct RomSpec {
    uint8_t type = 0x00;
    uint8_t romSizeCode = 0;
    uint8_t ramSizeCode = 0;
    uint32_t banks = 2;  // 16 KiB banks actually in the image
    const char* title = "VELNORTEST";
};

// Every bank starts with its number, low byte first.
inline std::vector<uint8_t> buildImage(const RomSpec& spec) {
    std::vector<uint8_t> image(spec.banks * 0x4000u, 0x00);
    for (uint32_t bank = 0; bank < spec.banks; ++bank) {
        image[bank * 0x4000] = static_cast<uint8_t>(bank);
        image[bank * 0x4000 + 1] = static_cast<uint8_t>(bank >> 8);
    }
    std::memcpy(&image[0x134], spec.title, std::strlen(spec.title));
    image[0x147] = spec.type;
    image[0x148] = spec.romSizeCode;
    image[0x149] = spec.ramSizeCode;
    return image;
}

inline void installRom(Machine& m, const RomSpec& spec, const char16_t* name = u"game") {
    testing::installRom(m, buildImage(spec), name);
}

inline int64_t fakeNow(void* context) { return *static_cast<int64_t*>(context); }

struct CartFixture : ::testing::Test {
    App app;
    Machine* m = nullptr;
    int64_t now = 1'700'000'000;

    void SetUp() override {
        app.host.nowSeconds = fakeNow;
        app.host.nowSecondsContext = &now;
        m = createMachine(app);
        ASSERT_NE(m, nullptr);
        app.firstMachine = m;
    }
    void TearDown() override { destroyMachine(m); }

    void load(const RomSpec& spec) { installRom(*m, spec); }
    void write(uint16_t address, uint8_t value) { storeByte(*m, address, value); }
    uint8_t read(uint16_t address) { return mapperRead(*m, address); }
    // The bank number tag of the bank shown at `address`.
    int bankAt(uint16_t address) { return read(address) | read(address + 1) << 8; }
};

}  // namespace velnor::test
