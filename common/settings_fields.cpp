#include "common/settings_fields.h"

#include <cerrno>
#include <cstdlib>

namespace velnor {

namespace {

constexpr SettingField flag(const char* name, const char* header, bool Settings::*f) {
    return {name, FieldType::Flag, header, f, nullptr, nullptr};
}
constexpr SettingField number(const char* name, const char* header, int Settings::*n) {
    return {name, FieldType::Int, header, nullptr, n, nullptr};
}
constexpr SettingField path(const char* name, const char* header, std::string Settings::*p) {
    return {name, FieldType::Path, header, nullptr, nullptr, p};
}

const SettingField kFields[] = {
    path("saveDirectory", "#Save Directory:", &Settings::saveDirectory),
    path("stateDirectory", "#Save State Directory:", &Settings::stateDirectory),
    path("romDirectory", "#ROM Directory:", &Settings::romDirectory),
    flag("haltOnUnknownOpcode", "#Halt on unknown opcode:", &Settings::haltOnUnknownOpcode),
    flag("reduceCpuUsage", "#Reduce cpu usage:", &Settings::reduceCpuUsage),
    flag("speedupSkipFrames", "#On speedup skip 9 frames:", &Settings::speedupSkipFrames),
    flag("speedupSoundOff", "#On speedup sound off:", &Settings::speedupSoundOff),
    number("gbcSgbBorder", "#GBC SGB border:", &Settings::gbcSgbBorder),
    number("videoSize", "#Video size:", &Settings::videoSize),
    number("mixFrames", "#Video mix frames:", &Settings::mixFrames),
    number("gbPalette", "#Video GB color palette:", &Settings::gbPalette),
    flag("realColors", "#Video GBC/GBA real colors:", &Settings::realColors),
    flag("autoFrameskip", "#Video auto frameskip:", &Settings::autoFrameskip),
    number("frameSkip", "#Video frame skip:", &Settings::frameSkip),
    flag("spriteLimit", "#Video sprite limit:", &Settings::spriteLimit),
    flag("lcdOffClearScreen", "#Video LCD off clear screen:", &Settings::lcdOffClearScreen),
    number("videoFilter", "#Video filter:", &Settings::videoFilter),
    number("borderFilter", "#Video SGB border filter:", &Settings::borderFilter),
    flag("filterUseMmx", "#Video filter use MMX:", &Settings::filterUseMmx),
    flag("visualRumble", "#Video visual rumble:", &Settings::visualRumble),
    number("soundOn", "#Sound on:", &Settings::soundOn),
    flag("reverseStereo", "#Sound reverse stereo:", &Settings::reverseStereo),
    number("lowpassFilter", "#Sound lowpass filter:", &Settings::lowpassFilter),
    number("soundVolume", "#Sound volume:", &Settings::soundVolume),
    flag("oppositeDirections", "#Controls opposite directions allowed:",
         &Settings::oppositeDirections),
    number("joystickPlayer", "#Controls use joystick input for:", &Settings::joystickPlayer),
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
    number("autofireDelay", nullptr, &Settings::autofireDelay),
    number("unlicensedMode", nullptr, &Settings::unlicensedMode),
};

bool parseInt(const std::string& text, int& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < -2147483647L - 1 || value > 2147483647L)
        return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace

const SettingField* settingFields(size_t& count) {
    count = sizeof kFields / sizeof kFields[0];
    return kFields;
}

const SettingField* findSettingField(const std::string& name) {
    for (const SettingField& field : kFields)
        if (name == field.name) return &field;
    return nullptr;
}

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
            settings.*(field->number) = parsed;
            return {};
        }
    }
    return {};
}

}  // namespace velnor
