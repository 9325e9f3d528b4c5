#pragma once

#include <functional>
#include <memory>

#include "VindrelCore/Presentation/HostPlatformDescription.hpp"

class QAction;
class QMenu;
class QObject;

namespace vindrel {

// The per-window context menu of both window lists: "Activate Window", a separator, then the four window
// actions, each with its shortcut shown. A chosen item names its command by its data, the represented-object
// text ("activate-window", "close", "minimize", "hide-application", "quit-application").
namespace WindowListContextMenu {

using Handler = std::function<void(QAction& chosen)>;

// `target` is the receiver: the handlers are not called once it is gone. `naming` names the shortcuts' keys as the
// rest of the application does ("Super+M").
std::unique_ptr<QMenu> make(QObject& target, Handler activate, Handler action, const ShortcutNaming& naming);

}  // namespace WindowListContextMenu

}  // namespace vindrel
