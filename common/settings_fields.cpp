/*
 * Ties setting names to members of Settings through one static table, so that lookup, parsing and
 * range repair share the same rows. Setting a value by name finds its row, parses the text by the
 * row's type, writes through the row's member pointer and, for numbers, applies the row's range.
 * repairSettings applies the same ranges to a whole record. The table holds pointers to members,
 * not values, so it serves any Settings object.
 */
#include "common/settings_fields.h"

#include <cerrno>
#include <cstdlib>

namespace velnor {

namespace {

// Each of these four helpers fills one member pointer and leaves the other two null, so code must
// check the type before it uses one.
constexpr SettingField flag(const char* name, const char* header, bool Settings::*f) {
    return {name, FieldType::Flag, header, f, nullptr, nullptr, false, 0, 0, 0};
}
// Rows built here have no range, so any int that parses is kept.
constexpr SettingField number(const char* name, const char* header, int Settings::*n) {
    return {name, FieldType::Int, header, nullptr, n, nullptr, false, 0, 0, 0};
}
// Both limits are inclusive; repair is a replacement value, not the nearest limit.
constexpr SettingField ranged(const char* name, const char* header, int Settings::*n, int low,
                              int high, int repair) {
    return {name, FieldType::Int, header, nullptr, n, nullptr, true, low, high, repair};
}
constexpr SettingField path(const char* name, const char* header, std::string Settings::*p) {
    return {name, FieldType::Path, header, nullptr, nullptr, p, false, 0, 0, 0};
}

// Callers of settingFields see the rows in this order, so moving a row changes the order of their
// walk. A null header marks a row that velnor.cfg does not store.
const SettingField kFields[] = {
    path("saveDirectory", "#Save Directory:", &Settings::saveDirectory),
    path("stateDirectory", "#Save State Directory:", &Settings::stateDirectory),
    path("romDirectory", "#ROM Directory:", &Settings::romDirectory),
    flag("haltOnUnknownOpcode", "#Halt on unknown opcode:", &Settings::haltOnUnknownOpcode),
    flag("reduceCpuUsage", "#Reduce cpu usage:", &Settings::reduceCpuUsage),
    flag("speedupSkipFrames", "#On speedup skip 9 frames:", &Settings::speedupSkipFrames),
    flag("speedupSoundOff", "#On speedup sound off:", &Settings::speedupSoundOff),
    ranged("gbcSgbBorder", "#GBC SGB border:", &Settings::gbcSgbBorder, 0, 2, 0),
    ranged("videoSize", "#Video size:", &Settings::videoSize, 1, 4, 2),
    ranged("mixFrames", "#Video mix frames:", &Settings::mixFrames, 0, 2, 1),
    ranged("gbPalette", "#Video GB color palette:", &Settings::gbPalette, 0, 3, 0),
    flag("realColors", "#Video GBC/GBA real colors:", &Settings::realColors),
    flag("autoFrameskip", "#Video auto frameskip:", &Settings::autoFrameskip),
    ranged("frameSkip", "#Video frame skip:", &Settings::frameSkip, 0, 9, 0),
    flag("spriteLimit", "#Video sprite limit:", &Settings::spriteLimit),
    flag("lcdOffClearScreen", "#Video LCD off clear screen:", &Settings::lcdOffClearScreen),
    ranged("videoFilter", "#Video filter:", &Settings::videoFilter, 0, 5, 0),
    ranged("borderFilter", "#Video SGB border filter:", &Settings::borderFilter, 0, 5, 0),
    flag("filterUseMmx", "#Video filter use MMX:", &Settings::filterUseMmx),
    flag("visualRumble", "#Video visual rumble:", &Settings::visualRumble),
    ranged("soundOn", "#Sound on:", &Settings::soundOn, -1, 1, 1),
    flag("reverseStereo", "#Sound reverse stereo:", &Settings::reverseStereo),
    ranged("lowpassFilter", "#Sound lowpass filter:", &Settings::lowpassFilter, 0, 2, 0),
    ranged("soundVolume", "#Sound volume:", &Settings::soundVolume, 1, 4, 1),
    flag("oppositeDirections", "#Controls opposite directions allowed:",
         &Settings::oppositeDirections),
    ranged("joystickPlayer", "#Controls use joystick input for:", &Settings::joystickPlayer, -1,
           3, -1),
    number("keyL", "#L button:", &Settings::keyL),
    number("keyR", "#R button:", &Settings::keyR),
    number("keySpeedup", "#Speedup button:", &Settings::keySpeedup),
    number("keySensorLeft", "#Sensor LEFT button:", &Settings::keySensorLeft),
    number("keySensorRight", "#Sensor RIGHT button:", &Settings::keySensorRight),
    number("keySensorUp", "#Sensor UP button:", &Settings::keySensorUp),
    number("keySensorDown", "#Sensor DOWN button:", &Settings::keySensorDown),
    number("joyButtonA", "#Joystick A button:", &Settings::joyButtonA),
    number("joyButtonB", "#Joystick B button:", &Settings::joyButtonB),
    number("joyButtonStart", "#Joystick START button:", &Settings::joyButtonStart),
    number("joyButtonSelect", "#Joystick SELECT button:", &Settings::joyButtonSelect),
    number("joyButtonAutofireA", "#Joystick Autofire A button:", &Settings::joyButtonAutofireA),
    number("joyButtonAutofireB", "#Joystick Autofire B button:", &Settings::joyButtonAutofireB),
    ranged("autofireDelay", nullptr, &Settings::autofireDelay, 0, 20, 0),
    ranged("unlicensedMode", nullptr, &Settings::unlicensedMode, 0, 3, 0),
};

// Decimal with an optional minus sign; strtol alone would also take
// leading blanks and a plus sign.
bool parseInt(const std::string& text, int& out) {
    // This is the index of the first digit, so "", "-" and "+5" all fail before strtol runs.
    const size_t digit = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() <= digit || text[digit] < '0' || text[digit] > '9') return false;
    // strtol sets errno on overflow but never clears it, so an older error would make a good
    // number fail.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // The end check rejects trailing text such as "12x". The explicit limits matter where long is
    // wider than int: 3000000000 parses there without an error but does not fit.
    if (errno != 0 || *end != '\0' || value < -2147483647L - 1 || value > 2147483647L)
        return false;
    out = static_cast<int>(value);
    return true;
}

// The early return also covers flag and path rows, whose number pointer is null and must not be
// dereferenced.
void repairField(Settings& settings, const SettingField& field) {
    if (!field.ranged) return;
    int& value = settings.*(field.number);
    // Filter 3 does not exist; the menu synchronisation repairs it to 0 too.
    const bool hole = field.number == &Settings::videoFilter || field.number == &Settings::borderFilter;
    // A frameSkip of 12 becomes 0, not 9, and a videoSize of 0 becomes 2. The two filters also
    // give up 3, although it lies within their range of 0 to 5.
    if (value < field.low || value > field.high || (hole && value == 3)) value = field.repair;
}

}  // namespace

void repairSettings(Settings& settings) {
    for (const SettingField& field : kFields) repairField(settings, field);
}

// The rows are static, so the pointer stays valid and the caller must not free it.
const SettingField* settingFields(size_t& count) {
    count = sizeof kFields / sizeof kFields[0];
    return kFields;
}

// The match is exact and case-sensitive; an unknown name gives null.
const SettingField* findSettingField(const std::string& name) {
    for (const SettingField& field : kFields)
        if (name == field.name) return &field;
    return nullptr;
}

// When an error text is returned, the setting keeps its old value.
std::string setSettingByName(Settings& settings, const std::string& name,
                             const std::string& value) {
    const SettingField* field = findSettingField(name);
    if (!field) return "no setting named '" + name + "'";
    switch (field->type) {
        case FieldType::Path:
            settings.*(field->path) = value;
            return {};
        case FieldType::Flag:
            if (value == "1" || value == "true" || value == "on") settings.*(field->flag) = true;
            else if (value == "0" || value == "false" || value == "off")
                settings.*(field->flag) = false;
            else return "'" + value + "' is not 0 or 1";
            return {};
        case FieldType::Int: {
            int parsed = 0;
            if (!parseInt(value, parsed)) return "'" + value + "' is not a number";
            // A number out of range is not an error: "12" for frameSkip is stored here, repaired
            // to 0 and reported as success.
            settings.*(field->number) = parsed;
            repairField(settings, *field);
            return {};
        }
    }
    // Every enumerator returns inside the switch, so only a type outside the enum would get here.
    return {};
}

}  // namespace velnor
