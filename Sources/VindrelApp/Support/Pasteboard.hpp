#pragma once

#include <optional>
#include <string>

namespace vindrel {

// Where pasted text comes from: the clipboard (Ctrl-V, Super-V, the context menu) or the X primary selection
// (a middle click).
enum class PasteboardSource { clipboard, selection };

// The plain text the user can paste. Main thread.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // None when the source holds no text or the platform has no such source.
    virtual std::optional<std::string> plainText(PasteboardSource source) = 0;
};

// The application's clipboard.
class ApplicationPasteboard final : public Pasteboard {
public:
    std::optional<std::string> plainText(PasteboardSource source) override;
};

}  // namespace vindrel
