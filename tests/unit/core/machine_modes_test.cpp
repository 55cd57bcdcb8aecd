/*
 * Checks how a machine ends up in Color mode, Super GB mode, both or neither. chooseMachineModes
 * takes the system kind, the border setting and the cartridge's support flags, so the tests set
 * these before calling it. Color mode is stored in each machine, but the Super GB state belongs to
 * the app and is shared by a linked pair. The last test goes through ROM installation and reset
 * instead, and watches the window sizes reported to the host.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "cart/cartridge_info.h"
#include "support/fixtures.h"
#include "video/sgb.h"

using namespace velnor;
using velnor::testing::TestApp;

namespace {

TEST(SgbModes, ChoiceByKindBorderSettingAndHeader) {
    struct Case {
        int kind, border, color, sgb, wantCgb, wantSgb;
    };
    // With border setting 2, a Color cartridge that also supports Super GB gives up Color for it;
    // setting 1 allows both. The Super GB kinds turn their mode on even without header support,
    // and the two monochrome handhelds take neither.
    const Case cases[] = {
        {SystemGb, 0, 1, 1, 0, 0},    {SystemPocket, 2, 1, 1, 0, 0},
        {SystemColor, 0, 1, 1, 1, 0}, {SystemColor, 1, 1, 1, 1, 1},
        {SystemColor, 2, 1, 1, 0, 1}, {SystemColor, 2, 0, 0, 1, 0},
        {SystemGba, 1, 0, 1, 1, 1},   {SystemSgb, 0, 0, 0, 0, 1},
        {SystemSgb, 1, 1, 0, 1, 1},   {SystemSgb2, 2, 1, 1, 0, 1},
        {SystemAuto, 0, 1, 1, 1, 0},  {SystemAuto, 0, 0, 1, 0, 1},
        {SystemAuto, 1, 1, 1, 1, 1},  {SystemAuto, 2, 1, 1, 0, 1},
        {SystemAuto, 1, 0, 1, 0, 1},  {SystemAuto, 2, 1, 0, 1, 0},
        {SystemAuto, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TestApp t;
        t.app.settings.gbcSgbBorder = c.border;
        t.machine->systemKind = c.kind;
        t.machine->cartInfo->cgbSupport = c.color;
        t.machine->cartInfo->sgbSupport = c.sgb;
        // Set beforehand so that the check below proves the call clears it.
        t.app.sgb.sgbBorderReceived = 1;
        chooseMachineModes(*t.machine, 1);
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " border " << c.border
                                          << " color " << c.color << " sgb " << c.sgb);
        EXPECT_EQ(t.machine->cgbMode, c.wantCgb);
        EXPECT_EQ(t.app.sgb.superGbActive, c.wantSgb);
        EXPECT_EQ(t.app.sgb.sgbBorderReceived, 0);
    }
}

TEST(SgbModes, LinkedMachinesLeaveSuperGb) {
    for (int color : {0, 1}) {
        TestApp t;
        t.machine->systemKind = SystemSgb;
        t.machine->cartInfo->cgbSupport = color;
        t.app.secondMachineActive = 1;
        chooseMachineModes(*t.machine, 0);
        EXPECT_EQ(t.app.sgb.superGbActive, 0);
        // Forced on, then chosen again: the mode has to be switched off, not merely left off.
        t.app.sgb.superGbActive = 1;
        chooseMachineModes(*t.machine, 0);
        EXPECT_EQ(t.app.sgb.superGbActive, 0);
        EXPECT_EQ(t.machine->cgbMode, color);
    }
}

// Linked, neither machine runs the Super GB, so a game that would trade
// Color for it runs in Color in both (the second machine included).
TEST(SgbModes, LinkedMachinesBothTakeColorWhereSuperGbWouldTakeIt) {
    struct Case {
        int kind, border, color, wantCgb;
    };
    // Unlinked, the first row would run as Super GB without Color. The last row shows that linking
    // gives no Color to a monochrome machine.
    const Case cases[] = {
        {SystemAuto, 2, 1, 1}, {SystemAuto, 1, 1, 1}, {SystemColor, 2, 1, 1},
        {SystemSgb, 0, 1, 1},  {SystemSgb, 0, 0, 0},  {SystemGb, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " border " << c.border
                                          << " color " << c.color);
        TestApp t;
        Machine* second = createMachine(t.app);
        ASSERT_NE(second, nullptr);
        t.app.firstMachine = t.machine;
        t.app.secondMachine = second;
        t.app.secondMachineActive = 1;
        t.app.settings.gbcSgbBorder = c.border;
        for (Machine* m : {t.machine, second}) {
            m->systemKind = c.kind;
            m->cartInfo->cgbSupport = c.color;
            m->cartInfo->sgbSupport = 1;
            chooseMachineModes(*m, 1);
            EXPECT_EQ(m->cgbMode, c.wantCgb) << (m == second ? "second" : "first");
        }
        EXPECT_EQ(t.app.sgb.superGbActive, 0);
        // It was created in t.app, so it goes while t is still alive.
        destroyMachine(second);
    }
}

TEST(SgbModes, WindowSizeFollowsTheMode) {
    TestApp t;
    sgbAllocBuffers(t.app.sgb);
    std::vector<std::pair<int, int>> sizes;
    // The callback is a plain function without captures, so the list reaches it through the host's
    // shell pointer.
    t.app.host.shell = &sizes;
    t.app.host.screenSizeChanged = [](MachineShared& a, int w, int h) {
        static_cast<std::vector<std::pair<int, int>>*>(a.host.shell)->emplace_back(w, h);
    };
    velnor::testing::HeaderFields h;
    h.sgb = 3;
    velnor::testing::installRom(*t.machine, velnor::testing::makeRomImage(h));
    resetMachine(*t.machine, 1);  // still Super GB: no new size
    h.sgb = 0;
    velnor::testing::installRom(*t.machine, velnor::testing::makeRomImage(h));
    // Three resets happen but only two sizes arrive: the bordered 256x224, then 160x144 once the
    // header no longer offers Super GB.
    const std::vector<std::pair<int, int>> want = {{256, 224}, {160, 144}};
    EXPECT_EQ(sizes, want);
    sgbFreeBuffers(t.app.sgb);
}

}  // namespace
