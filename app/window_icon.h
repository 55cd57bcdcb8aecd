// The window's icon, drawn the way data/velnor.svg draws it (Qt reads SVG
// files only with a plugin the program does not need otherwise).
#pragma once

class QIcon;

namespace velnor {

QIcon velnorIcon();

}  // namespace velnor
