/*
 * Picks the time source afresh on each call, so a change of source takes effect at once.
 */
#include "records/shared.h"

#include <ctime>

namespace velnor {

int64_t hostNow(const MachineShared& shared) {
    if (shared.clock.source == ClockEmulated) return shared.clock.seconds;
    if (shared.host.nowSeconds) return shared.host.nowSeconds(shared.host.nowSecondsContext);
    return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace velnor
