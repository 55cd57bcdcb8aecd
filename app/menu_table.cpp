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

#include "app/menu_ids.h"
#include "app/shell.h"
#include "records/machine.h"
#include "video/frame_output.h"

namespace velnor {

namespace {

// Popup and End work like brackets around the rows of one menu and may be nested.
enum class Row { Popup, End, Item, Separator };

// One line of the menu description. Only items have a nonzero id, and End and Separator rows carry
// a null text, which buildMenuBar does not read for them.
struct MenuRow {
    Row row;
    int id;
    const char* text;
    bool checked;
    bool enabled;  // false: the command belongs to a later part of the program
};

// These short helpers fill in the fields a row kind does not use, so the table below can be laid
// out like the menu itself.
constexpr MenuRow P(const char* t, bool enabled = true) { return {Row::Popup, 0, t, false, enabled}; }
constexpr MenuRow E() { return {Row::End, 0, nullptr, false, true}; }
constexpr MenuRow S() { return {Row::Separator, 0, nullptr, false, true}; }
constexpr MenuRow I(int id, const char* t, bool checked = false) { return {Row::Item, id, t, checked, true}; }
constexpr MenuRow D(int id, const char* t, bool checked = false) { return {Row::Item, id, t, checked, false}; }

// The order of rows is the order on screen, which may differ from the id order: "GB Color" (+4)
// stands before "GBA" (+3). Each P needs its E, and an id should appear once, since
// shell.menuItems keeps one entry per id. A single & marks the access key, and && shows a real
// ampersand, as in "Black&White".
const MenuRow kMenu501[] = {
    P("&File"),
      I(MenuLoadRom, "&Load ROM..."),
      P("Load &Recent"),
        I(MenuRecentFirst, "(Your recently played ROMs will appear here!)"),
        I(MenuRecentFirst + 1, " - "), I(MenuRecentFirst + 2, " - "), I(MenuRecentFirst + 3, " - "), I(MenuRecentFirst + 4, " - "), I(MenuRecentFirst + 5, " - "),
        I(MenuRecentFirst + 6, " - "), I(MenuRecentFirst + 7, " - "), I(MenuRecentFirst + 8, " - "), I(MenuRecentFirst + 9, " - "),
      E(),
      I(MenuCloseRom, "&Close ROM"),
      I(MenuRomInfo, "&ROM Info..."),
      P("&GB2"),
        I(MenuGb2LoadRom, "&Load ROM..."), I(MenuGb2LoadSame, "L&oad Same as GB1"), I(MenuGb2CloseRom, "&Close ROM"), S(),
        I(MenuGb2SoftReset, "So&ft Reset"), I(MenuGb2HardReset, "Hard &Reset"), I(MenuGb2LoadFirstBattery, "L&oad GB1 Batt. Save and Reset"), S(),
        P("S&tate"),
          I(MenuGb2LoadState, "&Load"), I(MenuGb2SaveState, "&Save"), S(),
          I(MenuGb2StateSlotFirst, "Slot 0", true), I(MenuGb2StateSlotFirst + 1, "Slot 1"), I(MenuGb2StateSlotFirst + 2, "Slot 2"), I(MenuGb2StateSlotFirst + 3, "Slot 3"),
          I(MenuGb2StateSlotFirst + 4, "Slot 4"), I(MenuGb2StateSlotFirst + 5, "Slot 5"), I(MenuGb2StateSlotFirst + 6, "Slot 6"), I(MenuGb2StateSlotFirst + 7, "Slot 7"),
          I(MenuGb2StateSlotFirst + 8, "Slot 8"), I(MenuGb2StateSlotFirst + 9, "Slot 9"), S(),
          I(MenuGb2UndoLoadState, "Undo Load State"), I(MenuGb2UndoSaveState, "Undo Save State"),
        E(),
        P("&System Type"),
          I(MenuGb2SystemKindFirst, "&Automatic", true), I(MenuGb2SystemKindFirst + 1, "GB &Original"), I(MenuGb2SystemKindFirst + 2, "GB &Pocket"),
          I(MenuGb2SystemKindFirst + 4, "GB &Color"), I(MenuGb2SystemKindFirst + 3, "&GBA"),
        E(),
      E(),
      P("Link over &Network"),
        I(MenuNetHost, "&Host..."), I(MenuNetJoin, "&Join..."), I(MenuNetLeave, "&Leave"),
      E(),
      S(),
      I(MenuDirectories, "&Directories..."),
      S(),
      I(MenuExit, "E&xit"),
    E(),
    P("&System"),
      I(MenuSoftReset, "So&ft Reset\tCtrl+F"),
      I(MenuHardReset, "Hard &Reset\tCtrl+R"),
      I(MenuPause, "&Pause\tCtrl+P"),
      P("S&tate"),
        I(MenuLoadState, "&Load\tF4"), I(MenuSaveState, "&Save\tF2"), S(),
        I(MenuStateSlotFirst, "Slot 0", true), I(MenuStateSlotFirst + 1, "Slot 1"), I(MenuStateSlotFirst + 2, "Slot 2"), I(MenuStateSlotFirst + 3, "Slot 3"),
        I(MenuStateSlotFirst + 4, "Slot 4"), I(MenuStateSlotFirst + 5, "Slot 5"), I(MenuStateSlotFirst + 6, "Slot 6"), I(MenuStateSlotFirst + 7, "Slot 7"),
        I(MenuStateSlotFirst + 8, "Slot 8"), I(MenuStateSlotFirst + 9, "Slot 9"), S(),
        I(MenuSlotLoadFirst, "0: empty"), I(MenuSlotLoadFirst + 1, "1: empty"), I(MenuSlotLoadFirst + 2, "2: empty"),
        I(MenuSlotLoadFirst + 3, "3: empty"), I(MenuSlotLoadFirst + 4, "4: empty"), I(MenuSlotLoadFirst + 5, "5: empty"),
        I(MenuSlotLoadFirst + 6, "6: empty"), I(MenuSlotLoadFirst + 7, "7: empty"), I(MenuSlotLoadFirst + 8, "8: empty"),
        I(MenuSlotLoadFirst + 9, "9: empty"), S(),
        I(MenuSlotsWindow, "Slots..."),
        I(MenuUndoLoadState, "Undo Load State"), I(MenuUndoSaveState, "Undo Save State"),
      E(),
      P("&System Type"),
        I(MenuSystemKindFirst, "&Automatic", true), I(MenuSystemKindFirst + 1, "GB &Original"), I(MenuSystemKindFirst + 2, "GB &Pocket"),
        I(MenuSystemKindFirst + 4, "GB &Color"), I(MenuSystemKindFirst + 3, "&GBA"), I(MenuSystemKindFirst + 5, "&Super GB"),
        I(MenuSystemKindFirst + 6, "S&uper GB 2"), S(),
        I(MenuGbcSgbBorder, "G&BC with SGB Border"), I(MenuGbcInitialSgbBorder, "GBC &with Initial SGB Border"),
      E(),
      P("&Unlicensed Compatibility Mode"),
        I(MenuUnlicensedAuto, "&Auto", true), I(MenuUnlicensedLiCheng, "&Li Cheng (XingXing/Niutoude)"),
        I(MenuUnlicensedSintax, "&Sintax"), I(MenuUnlicensedDisabled, "&Disabled"),
      E(),
      P("E&xternal Device"),
        I(MenuExternalDeviceFirst, "&None", true), I(MenuExternalDeviceFirst + 1, "&Barcode Boy"),
      E(),
      S(),
      P("&On Speedup"),
        I(MenuSpeedupSkipFrames, "&Skip 9 Frames"), I(MenuSpeedupSoundOff, "S&ound Off"),
      E(),
      I(MenuHaltOnUnknownOpcode, "&Halt on Unknown Opcode", true),
      I(MenuReduceCpuUsage, "Reduce &CPU Usage"),
      S(),
      I(MenuGameGenie, "&Game Genie..."),
      I(MenuCheatList, "C&heat List..."),
    E(),
    P("&Video"),
      I(MenuVideoSizeFirst, "&1x"), I(MenuVideoSizeFirst + 1, "&2x"), I(MenuVideoSizeFirst + 2, "&3x"), I(MenuVideoSizeFirst + 3, "&4x"),
      I(MenuIntegerScaling, "&Integer Scaling"),
      I(MenuFullscreen, "&Fullscreen\tF11"),
      S(),
      P("GB &Color"),
        I(MenuPaletteBlackWhite, "&Black&&White"), I(MenuPaletteGray, "&Gray"), I(MenuPaletteBrown, "LCD alike &Brown"),
        I(MenuPaletteGreen, "LCD alike &Green"),
      E(),
      P("GB &Filter"),
        I(MenuFilterFirst, "&Off"), I(MenuFilterFirst + 1, "&Nearest Neighbour to 2x"),
        I(MenuFilterFirst + 2, "Nearest Neighbour to &8x"), I(MenuFilterFirst + 3, "Scale &2x"), I(MenuFilterFirst + 4, "Scale &3x"),
        S(),
        I(MenuUseMmx, "&Use MMX"),
      E(),
      P("Border F&ilter"),
        I(MenuBorderFilterFirst, "&Off"), I(MenuBorderFilterFirst + 1, "&Nearest Neighbour to 2x"),
        I(MenuBorderFilterFirst + 2, "Nearest Neighbour to &8x"), I(MenuBorderFilterFirst + 3, "Scale &2x"), I(MenuBorderFilterFirst + 4, "Scale &3x"),
      E(),
      P("Frame &skip"),
        I(MenuAutoFrameskip, "&Auto Frameskip"), S(),
        I(MenuFrameSkipFirst, "&0", true), I(MenuFrameSkipFirst + 1, "&1"), I(MenuFrameSkipFirst + 2, "&2"), I(MenuFrameSkipFirst + 3, "&3"), I(MenuFrameSkipFirst + 4, "&4"),
        I(MenuFrameSkipFirst + 5, "&5"), I(MenuFrameSkipFirst + 6, "&6"), I(MenuFrameSkipFirst + 7, "&7"), I(MenuFrameSkipFirst + 8, "&8"), I(MenuFrameSkipFirst + 9, "&9"),
      E(),
      P("&Mix Frames"),
        I(MenuMixFramesFirst, "&Off"), I(MenuMixFramesFirst + 1, "O&n", true), I(MenuMixFramesFirst + 2, "On, &Mix More Frames in GB Mode"),
      E(),
      S(),
      P("&Enable"),
        I(MenuLayerBackground, "&BG\tF5", true), I(MenuLayerWindow, "&WIN\tF6", true), I(MenuLayerSprites, "&Sprites\tF7", true),
      E(),
      I(MenuRealColors, "&Realistic GBC/GBA Colours"),
      I(MenuSpriteLimit, "Sprite &Limit", true),
      S(),
      I(MenuLcdOffClearScreen, "Empty Screen when LCD &Off", true),
      I(MenuVisualRumble, "&Visual Rumble", true),
    E(),
    P("&Sound"),
      I(MenuSoundOn, "&Sound On", true),
      P("&Enable"),
        I(MenuChannelFirst, "Channel &1", true), I(MenuChannelFirst + 1, "Channel &2", true), I(MenuChannelFirst + 2, "Channel &3", true),
        I(MenuChannelFirst + 3, "Channel &4", true),
      E(),
      S(),
      P("&Low Pass Filter"),
        I(MenuLowpassNone, "&None", true), I(MenuLowpassLevel1, "Level &1"), I(MenuLowpassLevel2, "Level &2"),
      E(),
      P("&Volume"),
        I(MenuVolumeFirst, "&100%"), I(MenuVolumeFirst + 1, "&200%"), I(MenuVolumeFirst + 2, "&300%"), I(MenuVolumeFirst + 3, "&400%"),
      E(),
      I(MenuReverseStereo, "&Reverse Stereo"),
    E(),
    P("&Controls"),
      I(MenuControlsFirst, "&1..."), I(MenuControlsFirst + 1, "&2..."),
      I(MenuControlsFirst + 2, "&3..."), I(MenuControlsFirst + 3, "&4..."),
      P("&Use Joystick for"),
        I(MenuJoystickPlayerFirst, "&1"), I(MenuJoystickPlayerFirst + 1, "&2"), I(MenuJoystickPlayerFirst + 2, "&3"), I(MenuJoystickPlayerFirst + 3, "&4"),
      E(),
      I(MenuJoystickButtons, "&Joystick Buttons..."),
      I(MenuSensor, "&Sensor..."),
      S(),
      I(MenuOppositeDirections, "&Allow Opposite Directions"),
      P("Autofire &Speed"),
        I(MenuAutofireFastest, "&Fastest", true), I(MenuAutofireFast, "F&ast"), I(MenuAutofireMedium, "&Medium"), I(MenuAutofireSlow, "&Slow"),
      E(),
      S(),
      I(MenuGamepad, "&Gamepad..."),
      I(MenuRumble, "Pad &Rumble", true),
    E(),
    P("&Options"),
      P("&Fast Forward Speed"),
        I(MenuFastForwardFirst, "&2x"), I(MenuFastForwardFirst + 1, "&3x"), I(MenuFastForwardFirst + 2, "&4x"),
        I(MenuFastForwardFirst + 3, "&8x"), I(MenuFastForwardFirst + 4, "&Unlimited", true),
      E(),
      P("&Rewind"),
        I(MenuRewind, "&On", true), S(),
        I(MenuRewindSecondsFirst, "&10 s"), I(MenuRewindSecondsFirst + 1, "&30 s"),
        I(MenuRewindSecondsFirst + 2, "&60 s", true), I(MenuRewindSecondsFirst + 3, "1&20 s"), S(),
        I(MenuRewindKey, "Rewind &Key..."),
      E(),
    E(),
    P("&Debug"),
      I(MenuDebugger, "&Debugger..."), S(),
      I(MenuDebugTiles, "&Tiles..."), I(MenuDebugTileMaps, "Tile &Maps..."), I(MenuDebugSprites, "&Sprites..."),
      I(MenuDebugPalettes, "&Palettes..."), S(),
      I(MenuDebugMemory, "M&emory..."), I(MenuDebugIoRegisters, "&I/O Registers..."),
    E(),
    P("&Help"),
      I(MenuKeysHelp, "&Keys and Bindings..."),
      S(),
      I(MenuAbout, "&About..."),
    E(),
};

QString qtText(const std::string& text) { return QString::fromStdString(text); }

// Plain items that carry a check mark at some time: the toggles and Pause.
bool plainItemChecks(int id) {
    // Consulted for ids below 0x100. A new toggle has to be listed here as well as in the table,
    // or its action is not made checkable and shows no mark.
    switch (id) {
    case MenuPause: case MenuSpeedupSkipFrames: case MenuSpeedupSoundOff:
    case MenuHaltOnUnknownOpcode: case MenuLayerBackground: case MenuLayerWindow:
    case MenuLayerSprites: case MenuSpriteLimit: case MenuLcdOffClearScreen:
    case MenuVisualRumble: case MenuReduceCpuUsage: case MenuOppositeDirections:
    case MenuSoundOn: case MenuChannelFirst: case MenuChannelFirst + 1:
    case MenuChannelFirst + 2: case MenuChannelFirst + 3: case MenuReverseStereo:
    case MenuAutoFrameskip: case MenuRealColors: case MenuUseMmx:
    case MenuIntegerScaling: case MenuFullscreen: case MenuRewind: case MenuRumble:
        return true;
    default:
        return false;
    }
}

// Escape pressed inside a popup closes it; its auto-repeat must not reach
// the main window, where Escape ends the program.
class EscapeWatch : public QObject {
public:
    // The parent owns the filter, so it is deleted together with the popup it watches.
    explicit EscapeWatch(Shell& shell, QObject* parent) : QObject(parent), shell_(shell) {}

protected:
    // Only takes note of the key. The event is passed on to the base class, which does not consume
    // it, so the popup still receives Escape and closes as usual.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
            shell_.escapeClosedMenu = true;
        return QObject::eventFilter(watched, e);
    }

private:
    // A reference, so the shell must outlive the popups that carry this filter.
    Shell& shell_;
};

// Once the last popup is gone the keyboard belongs to the game again, not
// to the menu bar's keyboard navigation.
void giveKeyboardBack(Shell& shell) {
    // A timer of zero delays the work until control is back in the event loop, giving a
    // neighbouring popup the chance to open first when the user moves along the bar. With the main
    // window as context, the call is dropped if the window is destroyed before then.
    QTimer::singleShot(0, shell.mainWindow, [&shell] {
        // Checked again because things may have changed since the timer was set: another popup may
        // be open, or the shell may be shutting down.
        if (shell.openMenus > 0 || shell.destroyed || !shell.mainWindow) return;
        QMenuBar* bar = shell.mainWindow->menuBar();
        // The bar still shows an open menu, so taking its active item away now would disturb the
        // user's navigation.
        if (bar->activeAction() && bar->activeAction()->menu() &&
            bar->activeAction()->menu()->isVisible())
            return;
        // Clearing the active item ends the bar's keyboard navigation; the focus then goes to the
        // main window, which receives the game keys.
        bar->setActiveAction(nullptr);
        shell.mainWindow->setFocus(Qt::OtherFocusReason);
    });
}

// Connects a popup to the shared count in shell.openMenus, so that nested menus act as one.
// Opening File takes it from 0 to 1 and mutes; opening Load Recent inside it makes 2 and does
// nothing more. Sound can return only when the count is back at 0.
void watchPopup(Shell& shell, QMenu* menu) {
    menu->installEventFilter(new EscapeWatch(shell, menu));
    // An open popup stops the frames and mutes, as a modal menu loop would.
    QObject::connect(menu, &QMenu::aboutToShow, [&shell] {
        // The old value is compared, so just the first popup to open mutes and clears the keys.
        if (shell.openMenus++ == 0) {
            mute(shell);
            // The popup takes the key releases: start the snapshot afresh.
            std::memset(shell.app.input.keys, 0, sizeof shell.app.input.keys);
        }
    });
    QObject::connect(menu, &QMenu::aboutToHide, [&shell] {
        // The first test keeps the count from going below zero if a hide signal arrives without a
        // matching show.
        if (shell.openMenus > 0 && --shell.openMenus == 0) {
            Machine* first = shell.app.firstMachine;
            // Closing a menu must not undo a pause or start sound without a game, which may have
            // changed through the command just chosen.
            if (first && first->romLoaded && !shell.app.paused) unmute(shell);
            if (borderMode(shell)) presentBorder(shell.app);
            giveKeyboardBack(shell);
        }
    });
}

// The radio group of an id: the sixteen ids sharing its high byte. Groups
// where a second choice of the checked item unchecks it may have none.
QActionGroup* radioGroup(Shell& shell, std::map<int, QActionGroup*>& groups, int id) {
    // Masks off the low byte: id 28674 is 0x7002 and belongs to group 0x7000.
    const int group = id & 0xFF00;
    auto it = groups.find(group);
    // The group is created at its first item and reused for the rest, so all items with that high
    // byte exclude one another.
    if (it != groups.end()) return it->second;
    auto* g = new QActionGroup(shell.mainWindow);
    // The optional policy lets a click uncheck the checked item. It matches chooseJoystickPlayer
    // and chooseGbcSgbBorder, where a second choice of the same item turns it off.
    const bool noneAllowed = group == 0xE000 || group == 0x2800;  // joystick player, SGB border
    g->setExclusionPolicy(noneAllowed ? QActionGroup::ExclusionPolicy::ExclusiveOptional
                                      : QActionGroup::ExclusionPolicy::Exclusive);
    groups[group] = g;
    return g;
}

}  // namespace

// Decides from the id alone how an item behaves. Id 28 is listed as a toggle and gives Check,
// 24577 (0x6001) gives Radio, and 20482 (0x5002) is a window size and gives Command.
ItemKind itemKind(int id) {
    if (id < 0x100) return plainItemChecks(id) ? ItemKind::Check : ItemKind::Command;
    // The window sizes carry no check marks.
    return (id & 0xFF00) == 0x5000 ? ItemKind::Command : ItemKind::Radio;
}

// Walks the table once and builds the real menus from it, filling shell.menuItems, which the
// functions below use to find an item by id. Those functions find nothing until this has run.
void buildMenuBar(Shell& shell) {
    QMenuBar* bar = shell.mainWindow->menuBar();
    // Holds the popups that are open at the current row, innermost last. While it is empty, a new
    // popup goes onto the bar itself.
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
        // Returns to the enclosing menu. An End without a popup before it would pop an empty
        // stack, so the table has to stay balanced.
        case Row::End: stack.pop_back(); break;
        case Row::Separator: stack.back()->addSeparator(); break;
        case Row::Item: {
            // The entry is created on first use. It keeps the program's own record of text, mark
            // and enabled state beside the Qt action.
            MenuItem& item = shell.menuItems[r.id];
            item.id = r.id;
            item.text = r.text;
            item.checked = r.checked;
            // This is the value isEnabled reports, and it comes from the table. The recent entries
            // are greyed below on the action alone, so their ids still pass the test in
            // menuCommand; loadRecent itself turns away an empty path.
            item.enabled = r.enabled;
            QAction* action = stack.back()->addAction(qtText(item.text));
            const ItemKind kind = itemKind(r.id);
            // Done before the group is joined and the first mark is set, since both depend on the
            // action being checkable.
            action->setCheckable(kind != ItemKind::Command);
            if (kind == ItemKind::Radio) action->setActionGroup(radioGroup(shell, groups, r.id));
            action->setChecked(r.checked);
            action->setEnabled(r.enabled);
            item.action = action;
            // Recent entries not yet filled keep their texts but cannot be chosen.
            if (r.id >= MenuRecentFirst && r.id <= MenuRecentLast) action->setEnabled(false);
            int id = r.id;
            // Qt emits triggered for a user's choice but not for setChecked, so the commands can
            // change marks without calling themselves again. The shell is captured by reference
            // and must outlive the actions.
            QObject::connect(action, &QAction::triggered, [&shell, id] {
                // Check marks follow the command, not Qt's own toggling.
                syncGroupChecks(shell, id);
                // Runs after the marks were put back to their stored state, so a command that
                // declines to act leaves them correct. With soundOn at -1, for example,
                // toggleSound returns at once and the click has not altered the mark.
                menuCommand(shell, id);
            });
            break;
        }
        }
    }
}

// Copies the stored marks to the actions and changes no stored state. A plain id covers just
// itself; a radio id covers its sixteen possible neighbours, so 28674 leads to 28672 through
// 28687.
void syncGroupChecks(Shell& shell, int id) {
    const int first = id < 0x100 ? id : (id & 0xFF00), last = id < 0x100 ? id : first + 15;
    // Unchecked first: in an exclusive group checking one drops the others.
    for (bool pass : {false, true})
        for (int other = first; other <= last; ++other) {
            auto it = shell.menuItems.find(other);
            // Ids without an item are skipped, as groups use far fewer than sixteen. The pass
            // value selects the items to clear in the first round and those to mark in the second.
            if (it != shell.menuItems.end() && it->second.action && it->second.checked == pass)
                it->second.action->setChecked(pass);
        }
}

// Updates the stored mark and the Qt action together; the stored one is what isChecked and
// syncGroupChecks rely on. Unknown ids are ignored, which lets checkRadio run over the gaps in a
// group.
void checkItem(Shell& shell, int id, bool checked) {
    auto it = shell.menuItems.find(id);
    if (it == shell.menuItems.end()) return;
    it->second.checked = checked;
    if (it->second.action) it->second.action->setChecked(checked);
}

void uncheckItem(Shell& shell, int id) { checkItem(shell, id, false); }

// Clears all sixteen ids of the group and then marks the chosen one: 6146 clears 6144 to 6159
// first. Meant for ids from 0x100 up, because a plain id would give group 0 and clear the marks of
// ids 0 to 15.
void checkRadio(Shell& shell, int id) {
    int group = id & 0xFF00;
    for (int other = group; other <= group + 15; ++other) checkItem(shell, other, false);
    checkItem(shell, id, true);
}

// The text is kept in the item as well as the action, so itemText returns the current wording
// rather than the one from the table.
void renameItem(Shell& shell, int id, const std::string& text) {
    auto it = shell.menuItems.find(id);
    if (it == shell.menuItems.end()) return;
    it->second.text = text;
    if (it->second.action) it->second.action->setText(qtText(text));
}

// Greys or ungreys the action without touching the stored enabled field. isEnabled therefore keeps
// its answer, and menuCommand does not refuse an id merely because its item is grey.
void showItemEnabled(Shell& shell, int id, bool enabled) {
    auto it = shell.menuItems.find(id);
    if (it != shell.menuItems.end() && it->second.action) it->second.action->setEnabled(enabled);
}

// Reports the stored mark, not the one Qt shows, which may differ for a moment while a click is
// being handled. An unknown id counts as unchecked.
bool isChecked(const Shell& shell, int id) {
    auto it = shell.menuItems.find(id);
    return it != shell.menuItems.end() && it->second.checked;
}

// The gate at the start of menuCommand: false for an id without a menu row, so such an id has no
// effect there.
bool isEnabled(const Shell& shell, int id) {
    auto it = shell.menuItems.find(id);
    return it != shell.menuItems.end() && it->second.enabled;
}

// An unknown id gives an empty string, which a caller cannot tell from an item whose text is
// empty.
std::string itemText(const Shell& shell, int id) {
    auto it = shell.menuItems.find(id);
    return it == shell.menuItems.end() ? std::string() : it->second.text;
}

}  // namespace velnor
