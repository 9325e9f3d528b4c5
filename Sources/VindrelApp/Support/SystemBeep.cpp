/*
 * Rings the desktop's bell by handing the call to Qt.
 */
#include "VindrelApp/Support/SystemBeep.hpp"

#include <QtWidgets/QApplication>

namespace vindrel {

void ApplicationSystemBeep::beep() { QApplication::beep(); }

}  // namespace vindrel
