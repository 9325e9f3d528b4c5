#pragma once

#include <optional>
#include <string>

namespace vindrel::x11 {

// Whether another client holds a Super key pressed alone, as a desktop's launcher or menu key does: such a client
// takes every Super combination from its first key, even though our grab of the combination succeeded. Told by
// trying to grab each Super key with no modifiers on the root, both as a core and as an XInput2 passive grab
// (mutter grabs through XInput2, icewm through the core, and the server checks each kind only against its own
// kind): another client's grab makes ours fail with BadAccess. A grab that succeeds is released at once. Asked on a
// connection of its own, opened and closed here, so no other connection's events are read; none when the display
// cannot be opened.
std::optional<bool> isSuperKeyHeldAlone(const std::string& display);

}  // namespace vindrel::x11
