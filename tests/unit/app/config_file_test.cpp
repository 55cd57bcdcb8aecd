/*
 * Checks the settings file, the options file and the recent-ROM list: the exact bytes written, the
 * values that survive a round trip, and what a damaged, old or unreadable file leaves behind. A
 * typical test changes a few settings, serialises them and parses the bytes into a second record
 * that starts from defaults, so a value that was not taken from the file shows up. Tests that
 * touch the disk work in a temporary folder, and the messages collected by TestApp show whether
 * the user was told of a failure.
 */
#include "app/config_file.h"
#include "app/options_file.h"
#include "app/recent_roms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>

#include "common/settings_fields.h"
#include "common/text.h"
#include "support/fixtures.h"

namespace velnor {
namespace {

namespace fs = std::filesystem;

// Paths are stored in the file as UTF-16 with the low byte first and no byte order mark, while the
// labels around them are plain single-byte text. "A" becomes 41 00; a character beyond U+FFFF
// takes two units, so four bytes.
std::string utf16le(const std::string& utf8) {
    std::string out;
    for (char16_t u : utf8ToUtf16(utf8)) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

// The program directory has to be set first, because the default folders are derived from it: "/p"
// gives "/p" for ROMs and "/p/save" for saves.
Settings defaultsIn(const std::string& dir) {
    Settings s;
    s.programDirectory = dir;
    setDirectoryDefaults(s);
    return s;
}

TEST(ConfigFile, DefaultLayoutByteForByte) {
    Settings s = defaultsIn("/opt/velnor");
    std::string bytes = configurationBytes(s);
    // Ten empty recent entries are ten bare line feeds, and one more makes the blank line that
    // closes the section. Entries are never skipped, as the reader finds values by their position.
    std::string head = "#ROM Directory:\n" + utf16le("/opt/velnor") + "\n\n#Save Directory:\n" +
                       utf16le("/opt/velnor/save") + "\n\n#Save State Directory:\n" +
                       utf16le("/opt/velnor/state") + "\n\n#Recent ROMs:\n" +
                       std::string(10, '\n') + "\n#Halt on unknown opcode:\n1\n\n" +
                       "#Reduce cpu usage:\n0\n\n";
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    // The middle of the file is searched for label and value pairs, while the head and the tail
    // are compared at their fixed places.
    EXPECT_NE(bytes.find("#Controls use joystick input for:\n-1\n\n#Player 1 A button:\n44\n\n"
                         "#Player 1 B button:\n45\n\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("#Player 4 RIGHT button:\n0\n\n#L button:\n16\n\n"), std::string::npos);
    const std::string tail = "#Joystick Autofire B button:\n5\n\n";
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    // Line ends are a bare line feed on every platform. The check works on the raw bytes because
    // no character of these paths has 0x0D in its UTF-16 form.
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
}

TEST(ConfigFile, RoundTripKeepsEveryByte) {
    Settings s = defaultsIn("/home/jürgen/ゲーム");
    s.saveDirectory = "/tmp/s\xff\xfe raw";  // not UTF-8: kept as escaped bytes
    // U+1F3AE lies beyond U+FFFF, so this path also tests a surrogate pair on the way out and
    // back. Slots 1 and 2 stay empty to show that a gap in the list is kept.
    s.recentRoms[0] = "/roms/\xF0\x9F\x8E\xAE emoji.gb";
    s.recentRoms[3] = "/roms/tetris.gb";
    s.reduceCpuUsage = true;
    s.haltOnUnknownOpcode = false;
    s.videoSize = 4;
    s.joystickPlayer = 2;
    s.soundOn = -1;
    s.playerKeys[3][11] = 0xCD;
    s.joyButtonAutofireB = 9;
    std::string bytes = configurationBytes(s);

    // Starting from another folder makes the default paths differ from the written ones, so a path
    // that was not read cannot match by chance.
    Settings back = defaultsIn("/elsewhere");
    EXPECT_EQ(parseConfiguration(back, bytes), ConfigRead::Read);
    EXPECT_EQ(back.romDirectory, s.romDirectory);
    EXPECT_EQ(back.saveDirectory, s.saveDirectory);
    EXPECT_EQ(back.recentRoms[0], s.recentRoms[0]);
    EXPECT_EQ(back.recentRoms[1], "");
    EXPECT_EQ(back.joystickPlayer, 2);
    EXPECT_EQ(back.soundOn, -1);
    // The program directory is set by the caller and does not come from the file, so it is made
    // equal before both records are written again. The byte comparison then covers the fields
    // without a check of their own, such as the player key and the autofire button.
    back.programDirectory = s.programDirectory;
    EXPECT_EQ(configurationBytes(back), bytes);
}

// Each case cuts or damages a default file; fields before the damage are
// taken from the file (all changed from their defaults), the rest keep theirs.
TEST(ConfigFile, ReadingStopsAtTheFirstBadValue) {
    // The values differ from the defaults the checks below fall back to: sound on 1, L key 16,
    // joystick B 1. Otherwise a field that was read would look like one that was not.
    Settings changed = defaultsIn("/p");
    changed.romDirectory = "/roms";
    changed.reduceCpuUsage = true;
    changed.soundOn = 0;
    changed.reverseStereo = true;
    changed.keyL = 30;
    changed.joyButtonB = 7;
    const std::string good = configurationBytes(changed);
    // Keeps everything up to and including the marker, which must occur in the file: npos plus its
    // length would wrap and cut near the start instead.
    auto cutAfter = [&](const std::string& marker) {
        return good.substr(0, good.find(marker) + marker.size());
    };
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string b = good;
        b.replace(b.find(from), from.size(), to);
        return b;
    };
    // Three flags are enough because the fields stand in file order: sound on, reverse stereo, the
    // player keys, the L key, then the joystick buttons. keyLRead therefore answers for joyButtonB
    // as well.
    struct Case {
        const char* name;
        std::string bytes;
        bool soundOnRead, reverseRead, keyLRead;
    };
    // A flag of 2 is a proper number but no valid flag, and it ends the reading just as a letter
    // does. The lone "-" for player 2 comes after reverse stereo and before the L key, so the
    // first is taken and the second keeps 16.
    const Case cases[] = {
        {"ends after sound on", cutAfter("#Sound on:\n0\n"), true, false, false},
        {"letters for reverse stereo", replaced("#Sound reverse stereo:\n1", "#Sound reverse stereo:\nx"),
         true, false, false},
        {"flag value 2", replaced("#Sound reverse stereo:\n1", "#Sound reverse stereo:\n2"), true,
         false, false},
        {"bad player key", replaced("#Player 2 A button:\n0", "#Player 2 A button:\n-"), true, true,
         false},
        {"whole file", good, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = defaultsIn("/p");
        parseConfiguration(s, c.bytes);
        // The ROM folder and the CPU setting stand before the earliest damage, so all five cases
        // must have read them.
        EXPECT_EQ(s.romDirectory, "/roms");
        EXPECT_TRUE(s.reduceCpuUsage);
        EXPECT_EQ(s.soundOn, c.soundOnRead ? 0 : 1);
        EXPECT_EQ(s.reverseStereo, c.reverseRead);
        EXPECT_EQ(s.keyL, c.keyLRead ? 30 : 16);
        EXPECT_EQ(s.joyButtonB, c.keyLRead ? 7 : 1);
    }
}

TEST(ConfigFile, OldFirstLineKeepsDefaultsAndAnyOtherIsReadByPosition) {
    Settings changed = defaultsIn("/p");
    changed.videoSize = 3;
    std::string bytes = configurationBytes(changed);
    // Begins with the line feed that ended the first line, so another first line can be put in
    // front without moving any later value.
    std::string body = bytes.substr(bytes.find('\n'));

    Settings old = defaultsIn("/p");
    // This label differs from the current one in letter case alone, and that is enough to mark the
    // old format. Nothing after it is taken: the video size stays 2 although the file says 3.
    EXPECT_EQ(parseConfiguration(old, "#Rom directory:" + body), ConfigRead::OldFormat);
    EXPECT_EQ(old.videoSize, 2);
    EXPECT_EQ(old.romDirectory, "/p");

    Settings other = defaultsIn("/p");
    // Labels are not checked beyond that: a file with any other first line is read by counting
    // lines.
    EXPECT_EQ(parseConfiguration(other, "anything" + body), ConfigRead::Read);
    EXPECT_EQ(other.videoSize, 3);
}

TEST(ConfigFile, GarbageNeverBreaksTheReader) {
    // The NUL input needs the count constructor, since a literal would end at its first zero. The
    // single 0x41 is half of a UTF-16 unit without a line end, and the last number does not fit in
    // 32 bits.
    const std::string inputs[] = {"", "\n", std::string(3, '\0'), "#ROM Directory:\n\x41",
                                  std::string(5000, '\n'), "#x\n\n\n\n\n\n\n\n\n99999999999999"};
    for (const std::string& in : inputs) {
        Settings s = defaultsIn("/p");
        parseConfiguration(s, in);
        EXPECT_EQ(s.videoSize, 2);
    }
}

TEST(ConfigFile, SavedFileLoadsBackAndMissingFileKeepsDefaults) {
    testing::TempDir dir;
    testing::TestApp t;
    Settings& s = t.app.settings;
    s.programDirectory = dir.path.string();
    // A missing file is no failure: the load returns true and still fills in the folders derived
    // from the program directory.
    EXPECT_TRUE(loadConfigurationFile(s));  // no file yet
    EXPECT_EQ(s.saveDirectory, dir.path.string() + "/save");
    s.frameSkip = 7;
    s.recentRoms[0] = "/a/ü.gb";
    ASSERT_TRUE(saveConfiguration(t.app));
    // The config file must be the sole entry, so a save leaves no temporary file beside it.
    EXPECT_EQ(testing::folderEntries(dir.path.string()), std::vector<std::string>{"velnor.cfg"});

    Settings fresh;
    fresh.programDirectory = dir.path.string();
    loadConfigurationFile(fresh);
    EXPECT_EQ(fresh.frameSkip, 7);
    EXPECT_EQ(fresh.recentRoms[0], "/a/ü.gb");

    // The parent folder does not exist and is not created for the config file, so the save returns
    // false and tells the user exactly once.
    t.app.settings.programDirectory = dir.file("missing/dir");
    EXPECT_FALSE(saveConfiguration(t.app));
    ASSERT_EQ(t.messages.size(), 1u);
    EXPECT_EQ(t.messages[0], "Writing config file failed!");
}

TEST(ConfigFile, PathsWithALineFeedByteAreNotStorable) {
    // Lines end at the byte 0x0A, so the test has to look at the UTF-16 form in which a path is
    // stored. U+0A05 is written as 05 0A and U+010A as 0A 01, though neither has that byte in
    // UTF-8.
    EXPECT_TRUE(pathStorable("/home/jürgen/ゲーム/x.gb"));
    EXPECT_FALSE(pathStorable("/roms/\xE0\xA8\x85.gb"));  // U+0A05 Gurmukhi
    EXPECT_FALSE(pathStorable("/roms/\xC4\x8A.gb"));      // U+010A: low byte 0x0A
    EXPECT_FALSE(pathStorable("/roms/a\nb.gb"));
}

// A program folder with a character whose UTF-16LE bytes hold 0x0A (here
// U+040A) would write a save folder the file cannot read back: the
// defaults fall back to folders relative to the program folder, and any
// path that cannot be stored is written as its default.
TEST(ConfigFile, UnstorablePathsFallBackToStorableDefaults) {
    const std::string odd = "/games/\xD0\x8A";  // U+040A
    // U+040A is stored as 0A 04. A default built from this folder would be cut in two when read,
    // hence the relative names.
    Settings s = defaultsIn(odd);
    EXPECT_EQ(s.saveDirectory, "save");
    EXPECT_EQ(s.stateDirectory, "state");
    EXPECT_EQ(s.romDirectory, ".");

    Settings written = defaultsIn("/plain");
    // The default that replaces this path comes from the writing record's program directory. The
    // reading record has none set, so "/plain/save" further down can only have come from the file.
    written.saveDirectory = odd + "/save";
    written.recentRoms[0] = odd + "/x.gb";
    written.recentRoms[1] = "/roms/y.gb";
    written.frameSkip = 4;
    Settings back;
    ASSERT_EQ(parseConfiguration(back, configurationBytes(written)), ConfigRead::Read);
    EXPECT_EQ(back.saveDirectory, "/plain/save");
    // An unstorable recent ROM becomes an empty entry that keeps its slot, so the next path is
    // still found at index 1.
    EXPECT_EQ(back.recentRoms[0], "");
    EXPECT_EQ(back.recentRoms[1], "/roms/y.gb");
    EXPECT_EQ(back.frameSkip, 4);  // every later line still in its place
}

// Values that become a divisor, a multiplier or an index are brought into
// range when velnor.cfg is read and when a setting is set by name; the
// others keep whatever the file says.
TEST(ConfigFile, RangedValuesAreRepairedWhereTheyAreRead) {
    struct Case {
        const char* name;
        int Settings::*field;
        int value, expected;
    };
    // A bad value becomes a fixed fallback, not the nearest limit: a frame skip of 2147483647
    // gives 0 although 9 is allowed, and joystick player 4 gives -1.
    const Case cases[] = {
        {"frameSkip", &Settings::frameSkip, -1, 0},
        {"frameSkip", &Settings::frameSkip, 2147483647, 0},
        {"frameSkip", &Settings::frameSkip, 9, 9},
        {"soundVolume", &Settings::soundVolume, 2147483647, 1},
        {"soundVolume", &Settings::soundVolume, 4, 4},
        {"videoSize", &Settings::videoSize, 0, 2},
        {"videoFilter", &Settings::videoFilter, 3, 0},
        {"borderFilter", &Settings::borderFilter, -5, 0},
        {"gbPalette", &Settings::gbPalette, 4, 0},
        {"joystickPlayer", &Settings::joystickPlayer, 4, -1},
        {"mixFrames", &Settings::mixFrames, 7, 1},
        {"joyButtonB", &Settings::joyButtonB, 77, 77},  // out-of-range buttons are never held
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + std::to_string(c.value));
        testing::TempDir dir;
        testing::TestApp t;
        t.app.settings = defaultsIn(dir.path.string());
        // Assigned directly to the field, past the range repair of setSettingByName, so the way
        // through the file is tested by itself.
        t.app.settings.*c.field = c.value;
        ASSERT_TRUE(saveConfiguration(t.app));
        Settings read;
        read.programDirectory = dir.path.string();
        loadConfigurationFile(read);
        EXPECT_EQ(read.*c.field, c.expected);

        Settings set;
        // Setting by name treats an out-of-range number as accepted: it returns an empty string
        // and stores the repaired value, the same one the file gives.
        EXPECT_EQ(setSettingByName(set, c.name, std::to_string(c.value)), "");
        EXPECT_EQ(set.*c.field, c.expected);
    }
}

// What sits in the place of velnor.cfg or velnor-options.cfg need not be a
// file: a FIFO nobody writes would block the start for ever, a device or a
// huge file would be read into memory without end. Each reads as a missing
// file (defaults, the usual notice) and stays as it is at exit.
TEST(ConfigFile, AnythingButASmallRegularFileReadsAsMissingAndIsLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
        {"folder", [](const std::string& p) { fs::create_directory(p); }},
        {"1 GiB file", [](const std::string& p) {
             std::ofstream(p) << "#ROM Directory:\n";
             // The first line is a valid label, so the size is what must turn this file away.
             fs::resize_file(p, 1ull << 30);  // sparse: no disk space taken
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::string cfg = dir.file("velnor.cfg"), options = dir.file(kOptionsFileName);
        c.make(cfg);
        c.make(options);
        // symlink_status looks at the link and not at what it points to. In the device case it
        // notices a save that puts a regular file in the link's place.
        const auto cfgType = fs::symlink_status(cfg).type(), optionsType = fs::symlink_status(options).type();

        testing::TestApp t;
        t.app.settings.programDirectory = dir.path.string();
        // Set before the load to show that a refused file leaves earlier values alone; "defaults"
        // in the notice does not mean a reset.
        t.app.settings.frameSkip = 5;
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(loadConfigurationFile(t.app.settings));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Config file load failed, using defaults.\n");
        EXPECT_EQ(t.app.settings.frameSkip, 5);
        EXPECT_EQ(t.app.settings.saveDirectory, dir.path.string() + "/save");

        DesktopOptions o;
        ::testing::internal::CaptureStderr();
        loadOptionsFile(o, options);
        // The options reader names the path on standard error, while the config reader prints a
        // fixed line on standard output.
        EXPECT_NE(::testing::internal::GetCapturedStderr().find(options), std::string::npos);
        EXPECT_FALSE(o.integerScaling);

        o.integerScaling = true;
        // Both saves report success and raise no message although nothing is written, so such an
        // entry does not bring up a failure notice at exit.
        EXPECT_TRUE(saveConfiguration(t.app));
        EXPECT_TRUE(saveOptionsFile(o, options));
        EXPECT_TRUE(t.messages.empty());
        EXPECT_EQ(fs::symlink_status(cfg).type(), cfgType);
        EXPECT_EQ(fs::symlink_status(options).type(), optionsType);
        // Holds for the 1 GiB case alone. There the type would stay the same after an overwrite,
        // so the size has to prove that the file was left as it was.
        if (cfgType == fs::file_type::regular) {
            EXPECT_EQ(fs::file_size(cfg), 1ull << 30);
            EXPECT_EQ(fs::file_size(options), 1ull << 30);
        }
        EXPECT_EQ(testing::folderEntries(dir.path.string()).size(), 2u);  // no temporary left
    }
}

// The Gamepad window's bindings: every kind of input back as written, two
// players apart, and a damaged value leaving the binding as it was.
TEST(OptionsFile, GamepadBindingsReadBackAndDamagedValuesArePassedOver) {
    DesktopOptions written;
    // Index 0 is "gamepad1" in the file and index 3 is "gamepad4".
    PlayerPad& one = written.gamepads.players[0];
    one.guid = "03000000de280000ff11000001000000";
    // A line feed inside the name would start a new line in the file, so it is written as a space.
    // The name thus comes back changed and is left out of the comparison below.
    one.name = "Some Pad\nwith a break";  // one line in the file
    one.inputs[PadA] = {PadInputKind::Button, 1, 0};
    one.inputs[PadLeft] = {PadInputKind::Axis, 0, -1};
    one.inputs[PadDown] = {PadInputKind::JoyAxis, 5, 1};
    one.inputs[PadStart] = {PadInputKind::JoyButton, 12, 0};
    written.gamepads.players[3].guid = "x";
    written.gamepads.players[3].inputs[PadUp] = {PadInputKind::Hat, 1, 8};
    const std::string bytes = optionsBytes(written);
    EXPECT_NE(bytes.find("\ngamepad1-name=Some Pad with a break\n"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("gamepad2-"), std::string::npos);  // a player without a pad writes nothing
    DesktopOptions read;
    parseOptions(read, bytes);
    for (int p : {0, 3}) {
        EXPECT_EQ(read.gamepads.players[p].guid, written.gamepads.players[p].guid);
        for (int b = 0; b < kPadButtons; ++b)
            EXPECT_EQ(read.gamepads.players[p].inputs[b], written.gamepads.players[p].inputs[b]) << p << " " << b;
    }
    // Too few parts, too many, an unknown word, a number out of range or a bad ending: each makes
    // the whole value invalid, and no half-read binding may be stored.
    const char* damaged[] = {"axis 1", "hat 0 3", "hat 0", "button -1", "button 256", "joyaxis x+",
                             "button", "stick 1", "button 1 2", "axis 1*"};
    for (const char* value : damaged) {
        // Starts from the good bindings, so a damaged value must leave the earlier button 1 in
        // place and not clear it.
        DesktopOptions o = read;
        // Players are numbered from 1 in the file. Number 0 must not end up with the first player,
        // whose B input was never bound and has to stay empty.
        parseOptions(o, std::string("gamepad1-a=") + value + "\ngamepad5-a=button 2\ngamepad0-b=button 3\n");
        EXPECT_EQ(o.gamepads.players[0].inputs[PadA], written.gamepads.players[0].inputs[PadA]) << value;
        EXPECT_EQ(o.gamepads.players[0].inputs[PadB], PadInput{}) << value;
    }
    DesktopOptions cleared = read;
    parseOptions(cleared, "gamepad1-a=\n");  // written so for an input never bound
    EXPECT_EQ(cleared.gamepads.players[0].inputs[PadA], PadInput{});
}

TEST(RecentRoms, ListRules) {
    testing::TestApp t;
    std::string* recent = t.app.settings.recentRoms;
    // Added from 9 down to 0, so "/r/0" is the newest and the ten slots are full. Adding it again
    // must change nothing, as a path already in the list is moved and not doubled.
    for (int i = 9; i >= 0; --i) addRecentRom(t.app, "/r/" + std::to_string(i));
    addRecentRom(t.app, "/r/0");
    EXPECT_EQ(recent[0], "/r/0");
    EXPECT_EQ(recent[1], "/r/1");

    addRecentRom(t.app, "/r/5");  // position 5 to the front, 0..4 down one
    const char* expected[10] = {"/r/5", "/r/0", "/r/1", "/r/2", "/r/3",
                                "/r/4", "/r/6", "/r/7", "/r/8", "/r/9"};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(recent[i], expected[i]);

    // A path not yet in the list pushes all ten down by one: "/r/9" is lost and "/r/8" takes the
    // last slot.
    addRecentRom(t.app, "/r/new");  // the last one drops out
    EXPECT_EQ(recent[0], "/r/new");
    EXPECT_EQ(recent[9], "/r/8");

    // U+010A has the low byte 0x0A and could not be read back from the config file, so the path is
    // refused with a message and the list stays as it was.
    addRecentRom(t.app, "/r/\xC4\x8A.gb");
    EXPECT_EQ(recent[0], "/r/new");
    ASSERT_EQ(t.messages.size(), 1u);
    EXPECT_EQ(t.messages[0], kUnstorablePathMessage);
}

}  // namespace
}  // namespace velnor
