#include "tools/headless/runner.h"

#include <cstdio>
#include <memory>

#include "cart/cartridge_info.h"
#include "cart/rom_loader.h"
#include "core/app.h"
#include "core/machine.h"
#include "core/messages.h"

namespace velnor::headless {

namespace {

struct MachineDeleter {
    void operator()(Machine* m) const { destroyMachine(m); }
};

}  // namespace

int runHeadless(const Options& options) {
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return ExitOk;
    }
    if (options.version) {
        std::printf("velnor-headless %s\n", VELNOR_VERSION);
        return ExitOk;
    }
    if (options.romPath.empty()) {
        std::fputs("velnor-headless: no ROM given (see --help)\n", stderr);
        return ExitUsage;
    }

    App app;
    app.messages = stderrMessageSink();
    std::unique_ptr<Machine, MachineDeleter> machine(createMachine(app));
    if (!machine) {
        showMessage(app, MsgNotEnoughMemory);
        return ExitFailure;
    }
    app.firstMachine = app.currentMachine = machine.get();
    machine->systemKind = options.systemKind;

    if (!loadRom(*machine, options.romPath)) return ExitLoadFailed;
    resetMachine(*machine, 1);

    if (options.info) {
        std::fputs(romInfoText(*machine).c_str(), stdout);
        std::fputc('\n', stdout);
    }
    return ExitOk;
}

}  // namespace velnor::headless
