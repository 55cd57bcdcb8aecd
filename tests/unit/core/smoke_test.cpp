/*
 * Builds one machine from a default App and destroys it again.
 */
#include <gtest/gtest.h>

#include "core/app.h"
#include "core/machine.h"

TEST(Smoke, MachineCreates) {
    velnor::App app;
    velnor::Machine* m = velnor::createMachine(app);
    ASSERT_NE(m, nullptr);
    velnor::destroyMachine(m);
}
