// The run behind velnor-headless, usable from tests.
#pragma once

#include "tools/headless/options.h"
#include "tools/headless/session.h"

namespace velnor::headless {

int runHeadless(const Options& options);

// The steps of a run around its frames: the settings and outputs the
// options ask for before, and after the frames what they print and write
// (the battery files last). Both return an exit code.
int configureSession(Session& session, const Options& options);
int finishRun(Session& session, const Options& options, StopReason stop, double seconds,
              int status);

// A run as one side of a network link session (net_link.cpp).
int runNetLink(Session& session, const Options& options);

}  // namespace velnor::headless
