#pragma once

#include <QtCore/QString>

namespace vindrel {

// Where copied text goes. Main thread.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's contents with the plain text; false when the clipboard did not take it.
    virtual bool writeText(const QString& text) = 0;
};

// The desktop's clipboard, and its primary selection where there is one, so both pasting styles of X11 get
// the text.
class SystemClipboard final : public Clipboard {
public:
    bool writeText(const QString& text) override;
};

}  // namespace vindrel
