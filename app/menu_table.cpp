// Menu 501, the main window's menu bar, from one table of ids, texts and
// initial check marks. Items of one radio group share the high byte of
// their id; the text after a tab is the shortcut hint (the keys themselves
// reach the shortcut handler, not Qt's shortcut system).
#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <cstring>

#include "app/shell.h"
#include "core/machine.h"
#include "video/frame_output.h"

namespace velnor {

namespace {

enum class Row { Popup, End, Item, Separator };

struct MenuRow {
    Row row;
    int id;
    const char* text;
    bool checked;
    bool enabled;  // false: the command belongs to a later part of the program
};

constexpr MenuRow P(const char* t, bool enabled = true) { return {Row::Popup, 0, t, false, enabled}; }
constexpr MenuRow E() { return {Row::End, 0, nullptr, false, true}; }
constexpr MenuRow S() { return {Row::Separator, 0, nullptr, false, true}; }
constexpr MenuRow I(int id, const char* t, bool checked = false) { return {Row::Item, id, t, checked, true}; }
constexpr MenuRow D(int id, const char* t, bool checked = false) { return {Row::Item, id, t, checked, false}; }

const MenuRow kMenu501[] = {
    P("&File"),
      I(1, "&Load ROM..."),
      P("Load &Recent"),
        I(48, "(Your recently played ROMs will appear here!)"),
        I(49, " - "), I(50, " - "), I(51, " - "), I(52, " - "), I(53, " - "),
        I(54, " - "), I(55, " - "), I(56, " - "), I(57, " - "),
      E(),
      I(10, "&Close ROM"),
      I(9, "&ROM Info..."),
      P("&GB2", false),
        D(2, "&Load ROM..."), D(5, "L&oad Same as GB1"), D(3, "&Close ROM"), S(),
        D(16, "So&ft Reset"), D(4, "Hard &Reset"), D(6, "L&oad GB1 Batt. Save and Reset"), S(),
        P("S&tate", false),
          D(7, "&Load"), D(8, "&Save"), S(),
          D(8192, "Slot 0", true), D(8193, "Slot 1"), D(8194, "Slot 2"), D(8195, "Slot 3"),
          D(8196, "Slot 4"), D(8197, "Slot 5"), D(8198, "Slot 6"), D(8199, "Slot 7"),
          D(8200, "Slot 8"), D(8201, "Slot 9"),
        E(),
        P("&System Type", false),
          D(16384, "&Automatic", true), D(16385, "GB &Original"), D(16386, "GB &Pocket"),
          D(16388, "GB &Color"), D(16387, "&GBA"),
        E(),
      E(),
      S(),
      I(12, "&Directories..."),
      S(),
      I(11, "E&xit"),
    E(),
    P("&System"),
      I(15, "So&ft Reset\tCtrl+F"),
      I(14, "Hard &Reset\tCtrl+R"),
      I(17, "&Pause\tCtrl+P"),
      P("S&tate"),
        I(18, "&Load\tF4"), I(19, "&Save\tF2"), S(),
        I(4096, "Slot 0", true), I(4097, "Slot 1"), I(4098, "Slot 2"), I(4099, "Slot 3"),
        I(4100, "Slot 4"), I(4101, "Slot 5"), I(4102, "Slot 6"), I(4103, "Slot 7"),
        I(4104, "Slot 8"), I(4105, "Slot 9"),
      E(),
      P("&System Type"),
        I(12288, "&Automatic", true), I(12289, "GB &Original"), I(12290, "GB &Pocket"),
        I(12292, "GB &Color"), I(12291, "&GBA"), I(12293, "&Super GB"),
        I(12294, "S&uper GB 2"), S(),
        D(10240, "G&BC with SGB Border"), D(10241, "GBC &with Initial SGB Border"),
      E(),
      P("&Unlicensed Compatibility Mode"),
        I(36864, "&Auto", true), I(36865, "&Li Cheng (XingXing/Niutoude)"),
        I(36867, "&Sintax"), I(36866, "&Disabled"),
      E(),
      P("E&xternal Device", false),
        D(61440, "&None", true), D(61441, "&Barcode Boy"),
      E(),
      S(),
      P("&On Speedup"),
        I(20, "&Skip 9 Frames"), I(21, "S&ound Off"),
      E(),
      I(22, "&Halt on Unknown Opcode", true),
      I(29, "Reduce &CPU Usage"),
      S(),
      D(13, "&Game Genie..."),
    E(),
    P("&Video"),
      I(20480, "&1x"), I(20481, "&2x"), I(20482, "&3x"), I(20483, "&4x"),
      S(),
      P("GB &Color"),
        I(24576, "&Black&&White"), I(24579, "&Gray"), I(24577, "LCD alike &Brown"),
        I(24578, "LCD alike &Green"),
      E(),
      P("GB &Filter"),
        I(28672, "&Off"), I(28673, "&Nearest Neighbour to 2x"),
        I(28674, "Nearest Neighbour to &8x"), I(28675, "Scale &2x"), I(28676, "Scale &3x"),
        S(),
        I(47, "&Use MMX"),
      E(),
      P("Border F&ilter"),
        I(32768, "&Off"), I(32769, "&Nearest Neighbour to 2x"),
        I(32770, "Nearest Neighbour to &8x"), I(32771, "Scale &2x"), I(32772, "Scale &3x"),
      E(),
      P("Frame &skip"),
        I(45, "&Auto Frameskip"), S(),
        I(40960, "&0", true), I(40961, "&1"), I(40962, "&2"), I(40963, "&3"), I(40964, "&4"),
        I(40965, "&5"), I(40966, "&6"), I(40967, "&7"), I(40968, "&8"), I(40969, "&9"),
      E(),
      P("&Mix Frames"),
        I(45056, "&Off"), I(45057, "O&n", true), I(45058, "On, &Mix More Frames in GB Mode"),
      E(),
      S(),
      P("&Enable"),
        I(23, "&BG\tF5", true), I(24, "&WIN\tF6", true), I(25, "&Sprites\tF7", true),
      E(),
      I(46, "&Realistic GBC/GBA Colours"),
      I(26, "Sprite &Limit", true),
      S(),
      I(27, "Empty Screen when LCD &Off", true),
      I(28, "&Visual Rumble", true),
    E(),
    P("&Sound"),
      I(31, "&Sound On", true),
      P("&Enable"),
        I(32, "Channel &1", true), I(33, "Channel &2", true), I(34, "Channel &3", true),
        I(35, "Channel &4", true),
      E(),
      S(),
      P("&Low Pass Filter"),
        I(53250, "&None", true), I(53248, "Level &1"), I(53249, "Level &2"),
      E(),
      P("&Volume"),
        I(49152, "&100%"), I(49153, "&200%"), I(49154, "&300%"), I(49155, "&400%"),
      E(),
      I(36, "&Reverse Stereo"),
    E(),
    P("&Controls"),
      I(38, "&1..."), I(39, "&2..."), I(40, "&3..."), I(41, "&4..."),
      P("&Use Joystick for"),
        I(57344, "&1"), I(57345, "&2"), I(57346, "&3"), I(57347, "&4"),
      E(),
      I(43, "&Joystick Buttons..."),
      I(42, "&Sensor..."),
      S(),
      I(30, "&Allow Opposite Directions"),
      P("Autofire &Speed"),
        I(6145, "&Fastest", true), I(6146, "F&ast"), I(6147, "&Medium"), I(6144, "&Slow"),
      E(),
    E(),
    P("&Help"),
      I(44, "&About..."),
    E(),
};

QString qtText(const std::string& text) { return QString::fromStdString(text); }

// Plain items that carry a check mark at some time: the toggles and Pause.
bool plainItemChecks(int id) {
    switch (id) {
    case 17: case 20: case 21: case 22: case 23: case 24: case 25: case 26: case 27:
    case 28: case 29: case 30: case 31: case 32: case 33: case 34: case 35: case 36:
    case 45: case 46: case 47:
        return true;
    default:
        return false;
    }
}

// Escape pressed inside a popup closes it; its auto-repeat must not reach
// the main window, where Escape ends the program.
class EscapeWatch : public QObject {
public:
    explicit EscapeWatch(Shell& shell, QObject* parent) : QObject(parent), shell_(shell) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
            shell_.escapeClosedMenu = true;
        return QObject::eventFilter(watched, e);
    }

private:
    Shell& shell_;
};

// Once the last popup is gone the keyboard belongs to the game again, not
// to the menu bar's keyboard navigation.
void giveKeyboardBack(Shell& shell) {
    QTimer::singleShot(0, shell.mainWindow, [&shell] {
        if (shell.openMenus > 0 || shell.destroyed || !shell.mainWindow) return;
        QMenuBar* bar = shell.mainWindow->menuBar();
        if (bar->activeAction() && bar->activeAction()->menu() &&
            bar->activeAction()->menu()->isVisible())
            return;
        bar->setActiveAction(nullptr);
        shell.mainWindow->setFocus(Qt::OtherFocusReason);
    });
}

void watchPopup(Shell& shell, QMenu* menu) {
    menu->installEventFilter(new EscapeWatch(shell, menu));
    // An open popup stops the frames and mutes, as a modal menu loop would.
    QObject::connect(menu, &QMenu::aboutToShow, [&shell] {
        if (shell.openMenus++ == 0) {
            mute(shell);
            // The popup takes the key releases: start the snapshot afresh.
            std::memset(shell.app.input.keys, 0, sizeof shell.app.input.keys);
        }
    });
    QObject::connect(menu, &QMenu::aboutToHide, [&shell] {
        if (shell.openMenus > 0 && --shell.openMenus == 0) {
            Machine* first = shell.app.firstMachine;
            if (first && first->romLoaded && !shell.app.paused) unmute(shell);
            if (borderMode(shell)) presentBorder(shell.app);
            giveKeyboardBack(shell);
        }
    });
}

// The radio group of an id: the sixteen ids sharing its high byte. Groups
// where a second choice of the checked item unchecks it may have none.
QActionGroup* radioGroup(Shell& shell, std::map<int, QActionGroup*>& groups, int id) {
    const int group = id & 0xFF00;
    auto it = groups.find(group);
    if (it != groups.end()) return it->second;
    auto* g = new QActionGroup(shell.mainWindow);
    const bool noneAllowed = group == 0xE000 || group == 0x2800;  // joystick player, SGB border
    g->setExclusionPolicy(noneAllowed ? QActionGroup::ExclusionPolicy::ExclusiveOptional
                                      : QActionGroup::ExclusionPolicy::Exclusive);
    groups[group] = g;
    return g;
}

}  // namespace

ItemKind itemKind(int id) {
    if (id < 0x100) return plainItemChecks(id) ? ItemKind::Check : ItemKind::Command;
    // The window sizes carry no check marks.
    return (id & 0xFF00) == 0x5000 ? ItemKind::Command : ItemKind::Radio;
}

void buildMenuBar(Shell& shell) {
    QMenuBar* bar = shell.mainWindow->menuBar();
    std::vector<QMenu*> stack;
    std::map<int, QActionGroup*> groups;
    for (const MenuRow& r : kMenu501) {
        switch (r.row) {
        case Row::Popup: {
            QMenu* menu = stack.empty() ? bar->addMenu(QString::fromUtf8(r.text))
                                        : stack.back()->addMenu(QString::fromUtf8(r.text));
            menu->setEnabled(r.enabled);
            watchPopup(shell, menu);
            shell.menus.push_back(menu);
            stack.push_back(menu);
            break;
        }
        case Row::End: stack.pop_back(); break;
        case Row::Separator: stack.back()->addSeparator(); break;
        case Row::Item: {
            MenuItem& item = shell.menuItems[r.id];
            item.id = r.id;
            item.text = r.text;
            item.checked = r.checked;
            item.enabled = r.enabled;
            QAction* action = stack.back()->addAction(qtText(item.text));
            const ItemKind kind = itemKind(r.id);
            action->setCheckable(kind != ItemKind::Command);
            if (kind == ItemKind::Radio) action->setActionGroup(radioGroup(shell, groups, r.id));
            action->setChecked(r.checked);
            action->setEnabled(r.enabled);
            item.action = action;
            // Recent entries not yet filled keep their texts but cannot be chosen.
            if (r.id >= 48 && r.id <= 57) action->setEnabled(false);
            int id = r.id;
            QObject::connect(action, &QAction::triggered, [&shell, id] {
                // Check marks follow the command, not Qt's own toggling.
                syncGroupChecks(shell, id);
                menuCommand(shell, id);
            });
            break;
        }
        }
    }
}

void syncGroupChecks(Shell& shell, int id) {
    const int first = id < 0x100 ? id : (id & 0xFF00), last = id < 0x100 ? id : first + 15;
    // Unchecked first: in an exclusive group checking one drops the others.
    for (bool pass : {false, true})
        for (int other = first; other <= last; ++other) {
            auto it = shell.menuItems.find(other);
            if (it != shell.menuItems.end() && it->second.action && it->second.checked == pass)
                it->second.action->setChecked(pass);
        }
}

void checkItem(Shell& shell, int id, bool checked) {
    auto it = shell.menuItems.find(id);
    if (it == shell.menuItems.end()) return;
    it->second.checked = checked;
    if (it->second.action) it->second.action->setChecked(checked);
}

void uncheckItem(Shell& shell, int id) { checkItem(shell, id, false); }

void checkRadio(Shell& shell, int id) {
    int group = id & 0xFF00;
    for (int other = group; other <= group + 15; ++other) checkItem(shell, other, false);
    checkItem(shell, id, true);
}

void renameItem(Shell& shell, int id, const std::string& text) {
    auto it = shell.menuItems.find(id);
    if (it == shell.menuItems.end()) return;
    it->second.text = text;
    if (it->second.action) it->second.action->setText(qtText(text));
}

void showItemEnabled(Shell& shell, int id, bool enabled) {
    auto it = shell.menuItems.find(id);
    if (it != shell.menuItems.end() && it->second.action) it->second.action->setEnabled(enabled);
}

bool isChecked(const Shell& shell, int id) {
    auto it = shell.menuItems.find(id);
    return it != shell.menuItems.end() && it->second.checked;
}

bool isEnabled(const Shell& shell, int id) {
    auto it = shell.menuItems.find(id);
    return it != shell.menuItems.end() && it->second.enabled;
}

std::string itemText(const Shell& shell, int id) {
    auto it = shell.menuItems.find(id);
    return it == shell.menuItems.end() ? std::string() : it->second.text;
}

}  // namespace velnor
