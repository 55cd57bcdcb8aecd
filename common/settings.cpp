#include "common/settings.h"


namespace velnor {

void setDirectoryDefaults(Settings& settings) {
    settings.saveDirectory = settings.programDirectory + "/save";
    settings.stateDirectory = settings.programDirectory + "/state";
    settings.romDirectory = settings.programDirectory;
}

}  // namespace velnor
