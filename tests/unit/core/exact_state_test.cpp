// Exact states: save at a frame, load into a fresh session, and the two go
// on alike frame by frame (registers, every memory, pictures, sound); a
// refused state changes nothing.
#include "system/exact_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "system/save_state.h"
#include "support/fixtures.h"
#include "tools/headless/session.h"

namespace velnor {
namespace {

using headless::Session;

std::string sharedGame(const char* name) {
    const std::string path = std::string(VELNOR_SHARED_GAMES) + "/" + name;
    return std::filesystem::exists(path) ? path : std::string();
}

// Gets the games past their title screens and into play.
constexpr const char* kInput =
    "100:start,110:-,200:a,210:-,300:start,310:-,400:a,405:right,500:left+a,600:-,700:start,"
    "710:-,800:up+b,900:down,1000:-,1200:a,1210:right,1400:-,1500:start,1510:-,1700:left+b,"
    "1900:-,2100:a,2110:-,2300:right+a,2500:-,2700:start,2710:-";

struct Run {
    std::unique_ptr<Session> s = std::make_unique<Session>();

    bool open(const std::string& rom, int kind, const std::string& linked) {
        s->display->keepWindow = true;
        if (!headless::parseInputScript(kInput, s->input).empty()) return false;
        if (!headless::openRom(*s, rom, kind)) return false;
        return linked.empty() || headless::openLinkedRom(*s, linked);
    }
    int blits = 0;  // pictures the last frame presented
    void frame() {
        const int before = s->display->blitCount;
        headless::runFrames(*s, s->framesRun + 1, false);
        blits = s->display->blitCount - before;
    }
};

// What a user or a test meets after a frame: the registers and every
// memory of both machines, their pictures and the sound block of the
// frame, and the picture the frame showed (a session that has shown nothing
// since its load still has its own old picture in the window). Empty when
// the two agree, else what differs.
std::string difference(const Run& a, const Run& b) {
    const Session& s = *a.s;
    const Session& t = *b.s;
    auto same = [](const void* x, const void* y, size_t n) { return std::memcmp(x, y, n) == 0; };
    std::string what;
    for (int i = 0; i < 2; ++i) {
        const Machine* m = i == 0 ? s.app.firstMachine : (s.app.secondMachineActive ? s.app.secondMachine : nullptr);
        const Machine* n = i == 0 ? t.app.firstMachine : (t.app.secondMachineActive ? t.app.secondMachine : nullptr);
        if (!m && !n) continue;
        const std::string who = i == 0 ? "first " : "second ";
        if (!m || !n) return who + "machine present in one only";
        if (headless::registerLine(*m) != headless::registerLine(*n))
            what += who + "registers " + headless::registerLine(*m) + " / " + headless::registerLine(*n) + "\n";
        if (!same(m->memory, n->memory, 0x10000)) what += who + "memory\n";
        if (!same(m->vram, n->vram, 0x4000) || !same(m->wram, n->wram, 0x8000)) what += who + "video or work RAM\n";
        if (!same(m->cartRam, n->cartRam, 0x20000)) what += who + "cartridge RAM\n";
        for (int page = 0; page < 16; ++page) {
            auto peek = [page](const Machine* x) { return x->readPage[page]; };
            if (!same(peek(m), peek(n), 0x1000)) what += who + "page " + std::to_string(page) + "\n";
        }
        if (!same(m->sound.outputBlock, n->sound.outputBlock, sizeof m->sound.outputBlock)) what += who + "sound\n";
        if (!same(m->frameBufferRing[0], n->frameBufferRing[0], 160 * 144 * 4)) what += who + "picture\n";
    }
    if (a.blits != b.blits) what += "pictures shown " + std::to_string(a.blits) + " / " + std::to_string(b.blits) + "\n";
    const HeadlessSurface& x = s.display->shown;
    const HeadlessSurface& y = t.display->shown;
    if (a.blits && (x.pixels != y.pixels || s.display->lastDest.left != t.display->lastDest.left ||
                    s.display->lastDest.top != t.display->lastDest.top))
        what += "picture shown\n";
    return what;
}

// Save points: every frame of the first `dense`, then every `step`th up to
// `last`.
std::vector<int> savePoints(int dense, int step, int last) {
    std::vector<int> points;
    for (int k = 1; k <= dense; ++k) points.push_back(k);
    for (int k = dense + step; k <= last; k += step) points.push_back(k);
    return points;
}

struct Scale {
    int dense, step, last;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr Scale kScale{8, 149, 900};  // a sample: the sanitizers run some 20 times slower
#else
constexpr Scale kScale{60, 37, 3000};
#endif

// The straight run goes on frame by frame; at each save point a fresh
// session takes its exact state and runs beside it until the next one,
// compared after every frame and, at the next save point, byte for byte.
// Loads at frames 7 and 299 also run on to frame 700.
void expectExactResume(const std::string& rom, int kind, const std::string& linked = "") {
    Run straight;
    ASSERT_TRUE(straight.open(rom, kind, linked));
    const std::vector<int> points = savePoints(kScale.dense, kScale.step, kScale.last);
    std::unique_ptr<Run> resumed;
    std::vector<std::unique_ptr<Run>> longRuns;
    size_t next = 0;
    int failures = 0;
    while (straight.s->framesRun < kScale.last && failures < 3) {
        straight.frame();
        const int frame = straight.s->framesRun;
        if (resumed) {
            resumed->frame();
            const std::string what = difference(straight, *resumed);
            if (!what.empty()) {
                ADD_FAILURE() << "frame " << frame << " differs after a load: " << what;
                ++failures;
                resumed.reset();
            }
        }
        for (auto it = longRuns.begin(); it != longRuns.end();) {
            (*it)->frame();
            const std::string what = difference(straight, **it);
            if (!what.empty()) {
                ADD_FAILURE() << "frame " << frame << " differs in a long run: " << what;
                ++failures;
            }
            if (!what.empty() || frame >= 700) it = longRuns.erase(it);
            else ++it;
        }
        if (next >= points.size() || points[next] != frame) continue;
        ++next;
        const std::vector<uint8_t> state = encodeExactState(straight.s->app);
        if (resumed) {
            EXPECT_EQ(encodeExactState(resumed->s->app), state) << "frame " << frame;
        }
        auto fresh = std::make_unique<Run>();
        ASSERT_TRUE(fresh->open(rom, kind, linked));
        ASSERT_TRUE(decodeExactState(fresh->s->app, state.data(), state.size())) << "frame " << frame;
        fresh->s->framesRun = frame;
        if (frame == 7 || frame == 299) {
            auto again = std::make_unique<Run>();
            ASSERT_TRUE(again->open(rom, kind, linked));
            ASSERT_TRUE(decodeExactState(again->s->app, state.data(), state.size()));
            again->s->framesRun = frame;
            longRuns.push_back(std::move(again));
        }
        resumed = std::move(fresh);
    }
    EXPECT_EQ(failures, 0);
}

struct GameKind {
    const char* game;
    int kind;
};

class ExactResume : public ::testing::TestWithParam<GameKind> {};

TEST_P(ExactResume, GoesOnAsTheSavedSession) {
    const std::string rom = sharedGame(GetParam().game);
    if (rom.empty()) GTEST_SKIP() << GetParam().game << " not in the shared games";
    expectExactResume(rom, GetParam().kind);
}

std::vector<GameKind> allGamesAndKinds() {
    std::vector<GameKind> cases;
    for (const char* game : {"tobu.gb", "tobudx.gb", "ucity.gbc"})
        for (int kind : {SystemAuto, SystemGb, SystemPocket, SystemGba, SystemColor, SystemSgb, SystemSgb2})
            cases.push_back({game, kind});
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<GameKind>& info) {
    std::string name = info.param.game;
    name = name.substr(0, name.find('.'));
    return name + "_kind" + std::to_string(info.param.kind);
}

INSTANTIATE_TEST_SUITE_P(Games, ExactResume, ::testing::ValuesIn(allGamesAndKinds()), caseName);

TEST(ExactResumeLinked, TwoMachinesGoOnAsTheSavedSession) {
    const std::string first = sharedGame("tobudx.gb"), second = sharedGame("tobu.gb");
    if (first.empty() || second.empty()) GTEST_SKIP() << "the shared games are not there";
    expectExactResume(first, SystemAuto, second);
}


// A small session of a generated game: a few frames run, so the values
// differ from a fresh machine's.
struct SmallRun {
    testing::TempDir dir;
    Run run;
    explicit SmallRun(const char* title = "EXACT", bool linked = false) {
        testing::HeaderFields f;
        f.title = title;
        f.type = 0x13, f.ramSize = 3;  // MBC3 with 32 KiB of RAM
        const std::string rom = dir.file(std::string(title) + ".gb");
        testing::writeFile(rom, testing::makeRomImage(f));
        run.s->app.settings.stateDirectory = dir.path.string();
        EXPECT_TRUE(run.open(rom, SystemAuto, linked ? rom : ""));
        for (int i = 0; i < 5; ++i) run.frame();
    }
    App& app() { return run.s->app; }
    Machine& m() { return *run.s->machine; }
};

// Each refused state leaves the whole session as it was.
TEST(ExactState, RefusedStatesChangeNothing) {
    SmallRun a;
    const std::vector<uint8_t> good = encodeExactState(a.app());
    for (int i = 0; i < 7; ++i) a.run.frame();
    const std::vector<uint8_t> before = encodeExactState(a.app());
    ASSERT_NE(before, good);

    auto damaged = [&](auto change) {
        std::vector<uint8_t> bytes = good;
        change(bytes);
        return bytes;
    };
    auto withLive = [&](auto change) {  // a value no running machine holds
        SmallRun b;
        change(b);
        return encodeExactState(b.app());
    };
    SmallRun other("OTHER");
    SmallRun pair("EXACT", true);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const size_t stateSize = encodeState(a.m()).size();
    const Case cases[] = {
        {"empty", {}},
        {"cut short", damaged([](auto& b) { b.resize(b.size() - 1); })},
        {"the save-state bytes only", damaged([&](auto& b) { b.resize(stateSize); })},
        {"half", damaged([](auto& b) { b.resize(b.size() / 2); })},
        {"a byte of the save state changed", damaged([](auto& b) { b[100] ^= 1; })},
        {"a later version", damaged([&](auto& b) { b[stateSize + 8] = 2; })},
        {"end mark", damaged([](auto& b) { b.back() ^= 0x20; })},
        {"a byte more", damaged([](auto& b) { b.push_back(0); })},
        {"another game", encodeExactState(other.app())},
        {"a linked pair", encodeExactState(pair.app())},
        {"square duty 9", withLive([](SmallRun& b) { b.m().sound.square1.duty = 9; })},
        {"wave output level 4", withLive([](SmallRun& b) { b.m().sound.wave.outputLevel = 4; })},
        {"sprite count", withLive([](SmallRun& b) { b.m().lineSpriteCount = -1; })},
        {"tile map base", withLive([](SmallRun& b) { b.m().bgMapBase = 0x3F00; })},
        {"window map base", withLive([](SmallRun& b) { b.m().winMapBase = -8; })},
        {"tile data base", withLive([](SmallRun& b) { b.m().tileDataBase = 0x4B000; })},
        {"HuC3 shift", withLive([](SmallRun& b) { b.m().huc3.shift = 40; })},
        {"timer period", withLive([](SmallRun& b) { b.m().timerPeriod = 3; })},
        {"Super GB receiver", withLive([](SmallRun& b) { b.app().sgb.sgbReceiveState = 5; })},
        {"clock source", withLive([](SmallRun& b) { b.app().clock.source = 7; })},
        {"picture ring", withLive([](SmallRun& b) { b.m().frameBufferRing[1] = b.m().frameBufferRing[0]; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(decodeExactState(a.app(), c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(encodeExactState(a.app()), before);
    }
    // A linked session refuses the state of one machine alone.
    EXPECT_FALSE(decodeExactState(pair.app(), good.data(), good.size()));
    EXPECT_TRUE(decodeExactState(a.app(), good.data(), good.size()));
    EXPECT_EQ(encodeExactState(a.app()), good);
}

// A state taken without its CRC-32 (rewind's) is, once sealed, the state
// taken with it, alone and linked; the field's old content does not
// matter, and bytes that are no exact state are not sealed.
TEST(ExactState, AnUncheckedStateSealedIsTheCheckedState) {
    for (bool linked : {false, true}) {
        SmallRun a("EXACT", linked);
        std::vector<uint8_t> unchecked(3, 0xEE);  // a reused buffer holding something
        encodeUncheckedExactState(a.app(), unchecked);
        const std::vector<uint8_t> checked = encodeExactState(a.app());
        ASSERT_EQ(unchecked.size(), checked.size());
        EXPECT_NE(unchecked, checked);
        const size_t stateSize = encodeState(a.m()).size();
        unchecked[stateSize + 20] ^= 0x5A;  // the CRC-32 field
        ASSERT_TRUE(sealExactState(unchecked.data(), unchecked.size()));
        EXPECT_EQ(unchecked, checked);
    }
    SmallRun a;
    std::vector<uint8_t> bytes = encodeExactState(a.app());
    for (size_t cut : {size_t{1}, bytes.size() / 2}) {
        std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - cut);
        EXPECT_FALSE(sealExactState(shorter.data(), shorter.size())) << cut;
    }
    bytes.insert(bytes.begin(), 0);  // the length no longer says where the section starts
    EXPECT_FALSE(sealExactState(bytes.data(), bytes.size()));
}

// The slot files: the save state as before, and beside it the section
// that makes its load exact while it belongs to those bytes.
TEST(ExactState, SlotSidecarMakesTheLoadExactAndABareSlotLoadsAsBefore) {
    SmallRun a;
    const std::string slot = stateFilePath(a.m(), 3);
    ASSERT_TRUE(saveState(a.m(), 3));
    const std::vector<uint8_t> saved = encodeExactState(a.app());
    EXPECT_EQ(testing::readFile(slot), encodeState(a.m()));
    const std::vector<uint8_t> sidecar = testing::readFile(exactSidecarPath(slot));
    ASSERT_FALSE(sidecar.empty());

    for (int i = 0; i < 9; ++i) a.run.frame();
    ASSERT_TRUE(loadState(a.m(), 3));
    EXPECT_EQ(encodeExactState(a.app()), saved);

    // A bare slot, and one whose sidecar belongs to another save: the
    // fields the save state leaves out keep their values.
    for (bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "stale sidecar" : "no sidecar");
        if (stale) {
            a.run.frame();
            ASSERT_TRUE(saveState(a.m(), 3));
            testing::writeFile(exactSidecarPath(slot), sidecar);
        } else {
            std::filesystem::remove(exactSidecarPath(slot));
        }
        for (int i = 0; i < 4; ++i) a.run.frame();
        const int32_t frames = a.m().totalFrames;
        ASSERT_TRUE(loadState(a.m(), 3));
        EXPECT_EQ(a.m().totalFrames, frames);
        EXPECT_EQ(a.app().screen.messageText, "Load slot 3 OK!");
    }
}

// The emulated clock follows the frames from its start, whatever the host's
// clock says, and the exact state keeps its time.
TEST(CartridgeClock, EmulatedClockFollowsTheFrames) {
    SmallRun a;
    a.app().host.nowSeconds = [](void*) -> int64_t { return 5; };
    EXPECT_EQ(hostNow(a.app()), 5);
    setCartridgeClock(a.app(), ClockEmulated, 1000000000);
    EXPECT_EQ(hostNow(a.app()), 1000000000);
    for (int i = 0; i < 60; ++i) a.run.frame();  // 60 x 70224 clocks: 1.0046 s
    EXPECT_EQ(hostNow(a.app()), 1000000001);
    const std::vector<uint8_t> state = encodeExactState(a.app());
    for (int i = 0; i < 600; ++i) a.run.frame();
    EXPECT_EQ(hostNow(a.app()), 1000000011);  // 660 frames: 11.05 s
    ASSERT_TRUE(decodeExactState(a.app(), state.data(), state.size()));
    EXPECT_EQ(hostNow(a.app()), 1000000001);
    setCartridgeClock(a.app(), ClockHost, 0);
    EXPECT_EQ(hostNow(a.app()), 5);
}

}  // namespace
}  // namespace velnor
