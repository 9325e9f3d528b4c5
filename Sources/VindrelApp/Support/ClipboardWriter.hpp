#pragma once

#include <string>

namespace vindrel {

// Puts plain text on the clipboard. Main thread.
class ClipboardWriter {
public:
    virtual ~ClipboardWriter() = default;
    // True when the clipboard now holds the text.
    virtual bool setText(const std::string& text) = 0;
};

// The system clipboard through QClipboard.
class SystemClipboardWriter final : public ClipboardWriter {
public:
    bool setText(const std::string& text) override;
};

}  // namespace vindrel
