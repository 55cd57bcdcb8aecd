#include "common/settings.h"

#include "common/storable_path.h"

namespace velnor {

// A program folder velnor.cfg cannot hold falls back to folders relative to
// the current directory, which the video start-up makes the program folder.
void setDirectoryDefaults(Settings& settings) {
    const std::string& base = settings.programDirectory;
    const bool storable = pathStorable(base);
    settings.saveDirectory = storable ? base + "/save" : "save";
    settings.stateDirectory = storable ? base + "/state" : "state";
    settings.romDirectory = storable ? base : ".";
}

}  // namespace velnor
