// Which modes a machine runs in: Color, Super GB or both, chosen at every
// full reset from the system kind, the border setting and the header.
#include "cart/cartridge_info.h"
#include "system/app.h"
#include "system/machine.h"
#include "video/sgb.h"

namespace velnor {

void chooseMachineModes(Machine& m, int fullReset) {
    App& app = *m.app;
    const CartridgeInfo& info = *m.cartInfo;
    const int border = app.settings.gbcSgbBorder;
    const bool color = info.cgbSupport != 0;
    const bool sgb = info.sgbSupport != 0;
    int& superGb = app.sgb.superGbActive;
    // Only the first machine can use the Super GB.
    const bool first = app.firstMachine == nullptr || app.firstMachine == &m;

    if (fullReset) {
        switch (m.systemKind) {
            case SystemGb:
            case SystemPocket:
                m.cgbMode = 0;
                if (first) superGb = 0;
                break;
            case SystemGba:
            case SystemColor:
                m.cgbMode = 1;
                if (first) superGb = 0;
                if (sgb && first && border == 1) superGb = 1;
                if (sgb && first && border == 2) {
                    superGb = 1;
                    m.cgbMode = 0;
                }
                break;
            default:
                if (m.systemKind == SystemSgb || m.systemKind == SystemSgb2 ||
                    ((border == 1 || border == 2) && color && sgb)) {
                    if (first) superGb = 1;
                    m.cgbMode = 0;
                    if (color && border == 1) m.cgbMode = 1;
                } else {
                    m.cgbMode = color ? 1 : 0;
                    if (first) superGb = (sgb && !m.cgbMode) ? 1 : 0;
                }
                break;
        }
        if (first) app.sgb.sgbBorderReceived = 0;
    }

    if (first && app.secondMachineActive && superGb) {
        superGb = 0;
        if (color) m.cgbMode = 1;
    }
}

}  // namespace velnor
