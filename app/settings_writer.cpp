// velnor.cfg and velnor-options.cfg written behind a change, as the battery
// files are: between frames the bytes both files would hold are compared
// with the last ones seen; once they have stopped changing for a moment
// the writer thread puts them on disk, so a killed program keeps its
// settings. The comparison runs a few times a second, not every frame: the
// write waits far longer than that for the settings to settle anyway.
#include <cstdio>

#include "app/config_file.h"
#include "app/shell.h"
#include "common/file_writer.h"
#include "common/messages.h"

namespace velnor {

namespace {

constexpr int64_t kSettingsCheckEvery = 100'000'000;  // ns

std::string settingsBytes(const Shell& shell, std::string* config, std::string* options) {
    *config = configurationBytes(shell.app.settings);
    *options = optionsBytes(shell.options);
    return *config + '\0' + *options;
}

}  // namespace

void noteSettingsSaved(Shell& shell) {
    std::string config, options;
    shell.settingsSeen = settingsBytes(shell, &config, &options);
    BatteryWriter& w = shell.settingsWriter;
    w.seenChanges = shell.settingsChanges;
    w.pending = false;
    w.retryAt = 0;
}

void serviceSettingsWriter(Shell& shell) {
    BatteryWriter& w = shell.settingsWriter;
    const int64_t now = clockNow();
    if (const int outcome = collectBackgroundWrite(w, now)) {
        if (outcome == 2 && !w.failureShown) {
            w.failureShown = true;
            showMessage(shell.app, MsgWritingConfigFailed);
        } else if (outcome == 1) {
            w.failureShown = false;
        }
    }
    if (now < shell.settingsCheckAt) return;
    shell.settingsCheckAt = now + kSettingsCheckEvery;
    std::string config, options;
    std::string both = settingsBytes(shell, &config, &options);
    if (both != shell.settingsSeen) {
        shell.settingsSeen = std::move(both);
        shell.settingsChanges += 1;
    }
    if (w.running || !batteryWriteDue(w, shell.settingsChanges, now)) return;
    // A file the start-up found unusable (no regular file, or too large)
    // is left as it is, as the close leaves it.
    startBackgroundWrite(w, [config = std::move(config), options = std::move(options),
                             configPath = configurationPath(shell.app.settings),
                             optionsFile = optionsPath(shell),
                             keepConfig = shell.app.settings.configFileUnusable,
                             keepOptions = shell.options.fileUnusable] {
        const bool configWritten = keepConfig || writeFileSafely(configPath, config);
        const bool optionsWritten =
            keepOptions || writeFileSafely(optionsFile, options.data(), options.size());
        return configWritten && optionsWritten;
    });
}

void finishSettingsWrite(Shell& shell) { finishBatteryWrite(shell.settingsWriter); }

}  // namespace velnor
