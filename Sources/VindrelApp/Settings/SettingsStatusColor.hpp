#pragma once

#include <QtGui/QColor>

class QPalette;

namespace vindrel {

// The colours of the settings window's status texts: neutral information, what needs the user's attention,
// and errors.
enum class SettingsStatusColor { secondaryLabel, orange, red };

QColor resolvedColor(SettingsStatusColor color, const QPalette& palette);

}  // namespace vindrel
