// velnor.cfg: the settings record as line-oriented text beside the program.
// Directory and path lines are raw UTF-16LE bytes; the file is read back by
// position, never by its header lines.
#pragma once

#include <string>

#include "common/settings.h"
#include "common/storable_path.h"

namespace velnor {

struct App;

enum class ConfigRead { Read, OldFormat };

// The whole file for these settings, byte for byte.
std::string configurationBytes(const Settings& settings);

// Reads the file's bytes into settings by position. Fields from the first
// unreadable value on keep what they held; a file of the earlier layout
// (first line "#Rom directory:") changes nothing.
ConfigRead parseConfiguration(Settings& settings, const std::string& bytes);

std::string configurationPath(const Settings& settings);

// Sets the directory defaults, then reads velnor.cfg from programDirectory.
// The notices of a missing or old file go to standard output. Always true.
bool loadConfigurationFile(Settings& settings);

// Writes velnor.cfg through a temporary file and a rename, so a crash or a
// full disk leaves the previous copy whole. False (with "Writing config file
// failed!") when it cannot be written.
bool saveConfiguration(App& app);

}  // namespace velnor
