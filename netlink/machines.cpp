#include "netlink/machines.h"

#include "cart/battery.h"
#include "cart/battery_writer.h"
#include "cart/cheats.h"
#include "cart/rom_loader.h"
#include "common/messages.h"
#include "common/text.h"
#include "system/app.h"
#include "system/machine.h"
#include "system/save_state.h"
#include "system/second_machine.h"
#include "input/joypad.h"
#include "netlink/rom_files.h"
#include "video/frame_output.h"

namespace velnor::netlink {

namespace {

std::string fileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The same record as new: nothing an earlier game left in registers the
// reset does not set (the Color ones above all) can tell the two sides'
// machines apart.
bool renewMachine(Machine& m) {
    App* app = m.app;
    BatteryWriter* writer = m.batteryWriter;
    if (writer) finishBatteryWrite(*writer);
    releaseMachine(m);
    constructMachine(m, app);
    m.batteryWriter = writer;
    return allocateMachineMemory(m) && allocFrameBuffers(m);
}

}  // namespace

bool describeGame(Machine& m, const std::string& romPath, Game& game) {
    if (!m.romLoaded || !hashRomFile(romPath, game.romHash, game.romSize)) return false;
    game.romName = fileName(romPath).substr(0, kMaxTextBytes);
    for (char& c : game.romName)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    game.systemKind = m.systemKind;
    game.battery = batteryFileBytes(m);
    return true;
}

MachineSettings machineSettings(const App& app) {
    const Settings& s = app.settings;
    MachineSettings out;
    out.gbcSgbBorder = static_cast<uint8_t>(s.gbcSgbBorder);
    out.haltOnUnknownOpcode = s.haltOnUnknownOpcode;
    out.unlicensedMode = static_cast<uint8_t>(s.unlicensedMode);
    out.spriteLimit = s.spriteLimit;
    for (int i = 0; i < app.cheats.cheatCount; ++i)
        out.cheats.push_back(utf16ToUtf8(app.cheats.cheats[i].text));
    return out;
}

void applyClockStart(App& app, const Link& link) {
    setCartridgeClock(app, ClockEmulated, link.clockStart);
}

bool prepareMachines(App& app, const Link& link, const std::string& hostRomPath,
                     const std::string& joinRomPath) {
    const bool host = link.role == Role::Host;
    const Game& hostGame = host ? link.own : link.peer;
    const Game& joinGame = host ? link.peer : link.own;
    Settings& s = app.settings;
    s.gbcSgbBorder = link.settings.gbcSgbBorder;
    s.haltOnUnknownOpcode = link.settings.haltOnUnknownOpcode;
    s.unlicensedMode = link.settings.unlicensedMode;
    s.spriteLimit = link.settings.spriteLimit;
    app.cheats = CheatTable{};
    for (const std::string& code : link.settings.cheats) addCheat(app.cheats, utf8ToUtf16(code));
    app.serial.externalDevice = 0;  // the cable holds the other machine
    applyClockStart(app, link);

    if (!startSecondMachine(app)) return false;
    Machine* machines[2] = {app.firstMachine, app.secondMachine};
    for (Machine* m : machines) {
        if (renewMachine(*m)) continue;
        showMessage(app, MsgNotEnoughMemory);
        return false;
    }
    machines[0]->linkPeerMemory = machines[1]->memory;
    machines[1]->linkPeerMemory = machines[0]->memory;
    const Game* games[2] = {&hostGame, &joinGame};
    const std::string* paths[2] = {&hostRomPath, &joinRomPath};
    for (int i = 0; i < 2; ++i) {
        Machine& m = *machines[i];
        m.systemKind = games[i]->systemKind;
        if (!loadRom(m, *paths[i])) return false;
        const bool own = (i == 0) == host;
        m.batteryPlace = own ? (host ? BatteryByPlace : BatteryAsFirst) : BatteryInMemory;
    }
    for (int i = 0; i < 2; ++i) {
        Machine& m = *machines[i];
        // The machine's own creation time stands in for HuC3's clock base
        // when it has no battery data: the same emulated time on both sides.
        m.huc3.baseTime = static_cast<int32_t>(hostNow(app));
        resetMachine(m, 1);
        loadBatteryBytes(m, games[i]->battery);
    }
    app.currentMachine = app.firstMachine;
    return true;
}

void holdFrameButtons(App& app, const Link& link) {
    holdButtons(*app.firstMachine, frameButtons(link, 0));
    holdButtons(*app.secondMachine, frameButtons(link, 1));
}

uint64_t machinesHash(App& app) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (Machine* m : {app.firstMachine, app.secondMachine}) {
        const std::vector<uint8_t> state = encodeState(*m);
        hash = fnv1a(state.data(), state.size(), hash);
    }
    const uint8_t cable[5] = {app.link.linkByte, static_cast<uint8_t>(app.link.linkByteWaiting),
                              static_cast<uint8_t>(app.link.linkByteWaiting >> 8),
                              static_cast<uint8_t>(app.link.linkByteWaiting >> 16),
                              static_cast<uint8_t>(app.link.linkByteWaiting >> 24)};
    return fnv1a(cable, sizeof cable, hash);
}

void goAlone(App& app, const Link& link) {
    if (link.role == Role::Join && app.secondMachine) {
        std::swap(app.firstMachine, app.secondMachine);
        app.firstMachine->batteryPlace = BatteryByPlace;  // first now: ".sav" by its place
    }
    app.secondMachineActive = 0;
    app.currentMachine = app.firstMachine;
    // The other player's game leaves with them; its data stays in memory
    // only (its place keeps it off the disk) until a game is loaded there.
    if (app.secondMachine) app.secondMachine->romLoaded = 0;
    // Nothing is on the other end of the cable any more.
    app.link.linkByteWaiting = 0;
}

}  // namespace velnor::netlink
