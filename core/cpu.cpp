#include "core/cpu.h"

#include "core/app.h"
#include "core/bus.h"
#include "core/machine.h"

namespace velnor {

const uint8_t opcodeClocks[256] = {};
const uint8_t cbOpcodeClocks[256] = {};

void executeInstruction(Machine& m) {
    m.app->currentOpcode = fetchByte(m, m.regPC++);
    m.app->stepClocks = 4;
}

}  // namespace velnor
