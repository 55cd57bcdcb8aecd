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

    // Whether the header and the settings ask for the Super GB; only the
    // first machine gets it.
    bool wantSuperGb = false;
    if (fullReset) {
        switch (m.systemKind) {
            case SystemGb:
            case SystemPocket:
                m.cgbMode = 0;
                break;
            case SystemGba:
            case SystemColor:
                m.cgbMode = 1;
                if (sgb && border == 1) wantSuperGb = true;
                if (sgb && border == 2) {
                    wantSuperGb = true;
                    m.cgbMode = 0;
                }
                break;
            default:
                if (m.systemKind == SystemSgb || m.systemKind == SystemSgb2 ||
                    ((border == 1 || border == 2) && color && sgb)) {
                    wantSuperGb = true;
                    m.cgbMode = 0;
                    if (color && border == 1) m.cgbMode = 1;
                } else {
                    m.cgbMode = color ? 1 : 0;
                    wantSuperGb = sgb && !m.cgbMode;
                }
                break;
        }
        if (first) {
            superGb = wantSuperGb ? 1 : 0;
            app.sgb.sgbBorderReceived = 0;
        }
    }

    // Two linked machines never run the Super GB, so neither gives up Color
    // for it: the second machine takes Color where the first would.
    if (app.secondMachineActive && (first ? superGb != 0 : wantSuperGb)) {
        if (first) superGb = 0;
        if (color) m.cgbMode = 1;
    }
}

}  // namespace velnor
