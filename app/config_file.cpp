/*
 * Turns the settings record into the bytes of velnor.cfg and back. Writer and reader walk the same
 * sequence: the path blocks, the leading fields, twelve keys for each of four players, then the
 * trailing fields. Both take the scalar fields from the same two tables, while the path blocks and
 * player keys are spelled out in each and must be changed together. Loading also records whether
 * the file was unusable, and saving looks at that mark before it writes.
 */
#include "app/config_file.h"

#include <cstdio>

#include "common/file_reader.h"
#include "common/file_writer.h"
#include "common/storable_path.h"
#include "system/app.h"
#include "common/messages.h"
#include "common/settings_fields.h"
#include "common/text.h"

namespace velnor {

namespace {

// Far above the largest file the program writes (four directories and ten
// recent ROMs of the longest paths, in UTF-16, are about 120 KiB).
constexpr size_t kLargestConfiguration = 1 << 20;

// The stored scalar fields in file order, after the four path blocks.
struct ScalarField {
    const char* header;
    // One of flag and number is set and the other null, as F and N below build them. valueOf and
    // readScalar test flag first and otherwise follow number, so an entry with both null would
    // crash.
    bool Settings::*flag;
    int Settings::*number;
};

constexpr ScalarField F(const char* h, bool Settings::*f) { return {h, f, nullptr}; }
constexpr ScalarField N(const char* h, int Settings::*n) { return {h, nullptr, n}; }

// The order here is the file format. The reader skips header lines without comparing them, so a
// field moved, removed or put in between would make existing files load their values into the
// wrong settings.
const ScalarField kLeadingFields[] = {
    F("#Halt on unknown opcode:", &Settings::haltOnUnknownOpcode),
    F("#Reduce cpu usage:", &Settings::reduceCpuUsage),
    F("#On speedup skip 9 frames:", &Settings::speedupSkipFrames),
    F("#On speedup sound off:", &Settings::speedupSoundOff),
    N("#GBC SGB border:", &Settings::gbcSgbBorder),
    N("#Video size:", &Settings::videoSize),
    N("#Video mix frames:", &Settings::mixFrames),
    N("#Video GB color palette:", &Settings::gbPalette),
    F("#Video GBC/GBA real colors:", &Settings::realColors),
    F("#Video auto frameskip:", &Settings::autoFrameskip),
    N("#Video frame skip:", &Settings::frameSkip),
    F("#Video sprite limit:", &Settings::spriteLimit),
    F("#Video LCD off clear screen:", &Settings::lcdOffClearScreen),
    N("#Video filter:", &Settings::videoFilter),
    N("#Video SGB border filter:", &Settings::borderFilter),
    F("#Video filter use MMX:", &Settings::filterUseMmx),
    F("#Video visual rumble:", &Settings::visualRumble),
    N("#Sound on:", &Settings::soundOn),
    F("#Sound reverse stereo:", &Settings::reverseStereo),
    N("#Sound lowpass filter:", &Settings::lowpassFilter),
    N("#Sound volume:", &Settings::soundVolume),
    F("#Controls opposite directions allowed:", &Settings::oppositeDirections),
    N("#Controls use joystick input for:", &Settings::joystickPlayer),
};

// A new field can go at the end of this table: an older file runs out there, the read of that
// number fails, and the field keeps its default.
const ScalarField kTrailingFields[] = {
    N("#L button:", &Settings::keyL),
    N("#R button:", &Settings::keyR),
    N("#Speedup button:", &Settings::keySpeedup),
    N("#Sensor LEFT button:", &Settings::keySensorLeft),
    N("#Sensor RIGHT button:", &Settings::keySensorRight),
    N("#Sensor UP button:", &Settings::keySensorUp),
    N("#Sensor DOWN button:", &Settings::keySensorDown),
    N("#Joystick A button:", &Settings::joyButtonA),
    N("#Joystick B button:", &Settings::joyButtonB),
    N("#Joystick START button:", &Settings::joyButtonStart),
    N("#Joystick SELECT button:", &Settings::joyButtonSelect),
    N("#Joystick Autofire A button:", &Settings::joyButtonAutofireA),
    N("#Joystick Autofire B button:", &Settings::joyButtonAutofireB),
};

// The position in this list is the second index of Settings::playerKeys, so 0 is A and 8 is UP.
// Reordering it changes the headers but not which key each value sets.
const char* const kPlayerKeySuffixes[12] = {
    " A button:", " B button:", " START button:", " SELECT button:",
    " Autofire A button:", " Autofire B button:", " Autofire START button:",
    " Autofire SELECT button:", " UP button:", " DOWN button:", " LEFT button:",
    " RIGHT button:",
};

// Writes the low byte first and no line end; the caller adds that. "C:" becomes 43 00 3A 00. A
// unit with 0A in either byte, such as U+010A, would look like a line feed to the reader, so
// callers pass paths through storableOr first.
void appendRaw(std::string& out, const std::string& path) {
    for (char16_t unit : utf8ToUtf16(path)) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
}

void appendValue(std::string& out, const char* header, int value) {
    out += header;
    out += '\n';
    out += std::to_string(value);
    out += "\n\n";
}

int valueOf(const Settings& s, const ScalarField& f) {
    return f.flag ? (s.*f.flag ? 1 : 0) : s.*f.number;
}

// A cursor over the file's bytes with the few reads the layout needs.
struct Reader {
    // A reference, not a copy: the string must outlive the reader.
    const std::string& bytes;
    size_t pos = 0;

    bool atEnd() const { return pos >= bytes.size(); }

    // Returns the text without its line feed and moves past it. At the end it returns an empty
    // string and stays there, so skipping lines in a file cut short does no harm.
    std::string line() {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        std::string text = bytes.substr(pos, end - pos);
        pos = end < bytes.size() ? end + 1 : end;
        return text;
    }

    void skipLines(int n) {
        for (int i = 0; i < n; ++i) line();
    }

    bool path(std::string& out) {
        if (atEnd()) return false;
        std::string raw = line();
        // The bytes go through uint8_t because char may be signed: E9 would otherwise widen to
        // FFE9 and spoil the high half of the unit.
        std::u16string units;
        for (size_t i = 0; i + 1 < raw.size(); i += 2)  // an odd last byte is dropped
            units += static_cast<char16_t>(static_cast<uint8_t>(raw[i]) |
                                           static_cast<uint8_t>(raw[i + 1]) << 8);
        out = utf16ToUtf8(units);
        return true;
    }

    // A decimal number after optional white space, as scanf's %d reads it.
    bool number(int& out) {
        // The range from tab to carriage return includes the line feed, so blank lines before a
        // number are skipped too.
        while (!atEnd() && (bytes[pos] == ' ' || (bytes[pos] >= '\t' && bytes[pos] <= '\r')))
            ++pos;
        size_t p = pos;
        bool negative = false;
        if (p < bytes.size() && (bytes[p] == '-' || bytes[p] == '+')) negative = bytes[p++] == '-';
        long long value = 0;
        size_t digits = 0;
        while (p < bytes.size() && bytes[p] >= '0' && bytes[p] <= '9') {
            value = value * 10 + (bytes[p++] - '0');
            // Checked after every digit, so value cannot overflow however long the number is.
            // 2147483648 is let through here because it is valid with a minus sign; without one,
            // the check after the loop refuses it. On failure out keeps its old value.
            if (value > 2147483648LL) return false;
            ++digits;
        }
        if (digits == 0) return false;
        if (negative) value = -value;
        if (value > 2147483647LL) return false;
        out = static_cast<int>(value);
        pos = p;
        return true;
    }
};

bool readScalar(Reader& r, Settings& s, const ScalarField& f, bool first) {
    if (!first) {
        // number() stops right behind the last digit. In "1", line feed, empty line, header, "0",
        // this step passes the line feed that ends the 1, and skipLines(2) passes the empty line
        // and the header, leaving pos at the 0. The first scalar follows a path line, whose line
        // feed path() has already taken.
        if (!r.atEnd()) ++r.pos;  // the line feed after the previous value
        r.skipLines(2);
    }
    int value = 0;
    if (!r.number(value)) return false;
    if (f.flag) {
        // A flag other than 0 or 1 counts as unreadable and ends the whole parse, since the
        // position can no longer be relied on.
        if (value != 0 && value != 1) return false;
        s.*f.flag = value != 0;
    } else {
        s.*f.number = value;
    }
    return true;
}

}  // namespace

std::string configurationBytes(const Settings& s) {
    // A path the file cannot hold is written as the default it falls back
    // to (an empty recent entry), never as a line that splits.
    Settings defaults;
    // The defaults are worked out from the same program directory as the settings being written.
    defaults.programDirectory = s.programDirectory;
    setDirectoryDefaults(defaults);
    static const std::string kNone;
    std::string out;
    out += "#ROM Directory:\n";
    appendRaw(out, storableOr(s.romDirectory, defaults.romDirectory));
    out += "\n\n#Save Directory:\n";
    appendRaw(out, storableOr(s.saveDirectory, defaults.saveDirectory));
    out += "\n\n#Save State Directory:\n";
    appendRaw(out, storableOr(s.stateDirectory, defaults.stateDirectory));
    out += "\n\n#Recent ROMs:\n";
    for (const std::string& rom : s.recentRoms) {
        appendRaw(out, storableOr(rom, kNone));
        out += '\n';
    }
    out += '\n';
    for (const ScalarField& f : kLeadingFields) appendValue(out, f.header, valueOf(s, f));
    for (int player = 0; player < 4; ++player)
        for (int k = 0; k < 12; ++k) {
            std::string header = "#Player " + std::to_string(player + 1) + kPlayerKeySuffixes[k];
            appendValue(out, header.c_str(), s.playerKeys[player][k]);
        }
    for (const ScalarField& f : kTrailingFields) appendValue(out, f.header, valueOf(s, f));
    return out;
}

ConfigRead parseConfiguration(Settings& s, const std::string& bytes) {
    Reader r{bytes};
    // The present layout starts with "#ROM Directory:", so the difference in capitals is what
    // tells the two apart. This is tested before any field is touched.
    if (r.line() == "#Rom directory:") return ConfigRead::OldFormat;
    if (!r.path(s.romDirectory)) return ConfigRead::Read;
    r.skipLines(2);
    if (!r.path(s.saveDirectory)) return ConfigRead::Read;
    r.skipLines(2);
    if (!r.path(s.stateDirectory)) return ConfigRead::Read;
    r.skipLines(2);
    for (std::string& rom : s.recentRoms)
        if (!r.path(rom)) return ConfigRead::Read;
    r.skipLines(2);

    bool first = true;
    for (const ScalarField& f : kLeadingFields) {
        if (!readScalar(r, s, f, first)) return ConfigRead::Read;
        first = false;
    }
    for (int player = 0; player < 4; ++player)
        for (int k = 0; k < 12; ++k) {
            int value = 0;
            // The same steps as in readScalar for a field that is not the first; a change to the
            // spacing must be made in both places.
            if (!r.atEnd()) ++r.pos;
            r.skipLines(2);
            if (!r.number(value)) return ConfigRead::Read;
            s.playerKeys[player][k] = value;
        }
    for (const ScalarField& f : kTrailingFields)
        if (!readScalar(r, s, f, false)) return ConfigRead::Read;
    return ConfigRead::Read;
}

// The configuration directory takes precedence; the program directory stands in when it is empty.
std::string configurationPath(const Settings& s) {
    return (s.configDirectory.empty() ? s.programDirectory : s.configDirectory) + "/velnor.cfg";
}

bool loadConfigurationFile(Settings& s) {
    setDirectoryDefaults(s);
    std::string bytes;
    const FileOpen read = readSmallFile(configurationPath(s), kLargestConfiguration, bytes);
    // Set on each load, so a later readable file clears it. While it is set, saveConfiguration
    // leaves the file alone.
    s.configFileUnusable = read == FileOpen::Unusable;
    if (read != FileOpen::Opened) {
        std::puts("Config file load failed, using defaults.");
        return true;
    }
    // An old file still counts as opened, so the next save replaces it with the present layout.
    if (parseConfiguration(s, bytes) == ConfigRead::OldFormat)
        std::puts("Old config file format, using defaults.");
    // The parser accepts any number that fits an int, so values are put right here, after parsing
    // and before use.
    repairSettings(s);
    return true;
}

bool saveConfiguration(App& app) {
    // Reported as success, so the caller shows no error for a file that is being kept on purpose.
    if (app.settings.configFileUnusable) return true;  // left as it is
    if (writeFileSafely(configurationPath(app.settings), configurationBytes(app.settings)))
        return true;
    showMessage(app, MsgWritingConfigFailed);
    return false;
}

}  // namespace velnor
