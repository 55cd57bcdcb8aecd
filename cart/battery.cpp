#include "cart/battery.h"

namespace velnor {

bool writeBatterySave(Machine&) { return true; }
bool readBatterySave(Machine&, bool) { return true; }

}  // namespace velnor
