// The run behind velnor-headless, usable from tests.
#pragma once

#include "tools/headless/options.h"

namespace velnor::headless {

int runHeadless(const Options& options);

}  // namespace velnor::headless
