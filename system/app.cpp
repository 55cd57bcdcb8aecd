#include "system/app.h"

#include <ctime>

namespace velnor {

int64_t hostNow(const App& app) {
    if (app.host.nowSeconds) return app.host.nowSeconds(app.host.nowSecondsContext);
    return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace velnor
