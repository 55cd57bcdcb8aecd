// The scalar fields of Settings by name, in record order, with the header
// line velnor.cfg writes before each stored one. Used to set a field by its
// name (velnor-headless --set) and to walk the stored fields in file order.
#pragma once

#include <string>

#include "common/settings.h"

namespace velnor {

enum class FieldType { Flag, Int, Path };

struct SettingField {
    const char* name;
    FieldType type;
    const char* header;  // null when the field is not stored in velnor.cfg
    bool Settings::*flag;
    int Settings::*number;
    std::string Settings::*path;
    // Int fields with a range: values outside [low, high] become `repair`.
    bool ranged;
    int low, high, repair;
};

// Every scalar field and the directory paths; the player key table is
// reached through playerKeys directly.
const SettingField* settingFields(size_t& count);
const SettingField* findSettingField(const std::string& name);

// Values that become a divisor, a multiplier, an index or a loop bound
// (frameSkip, soundVolume, videoSize, the palette, filter and player
// choices, the autofire period) are brought back to their repair value
// when outside their range; the others are kept as they are.
void repairSettings(Settings& settings);

// Parses value into the named field ("1"/"0"/"true"/"false" for flags,
// decimal for ints, any text for paths). Returns an error text, or "" when
// the field was set.
std::string setSettingByName(Settings& settings, const std::string& name,
                             const std::string& value);

}  // namespace velnor
