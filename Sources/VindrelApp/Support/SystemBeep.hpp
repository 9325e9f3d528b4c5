#pragma once

namespace vindrel {

// The short alert sound for a key press that has nothing to act on.
class SystemBeep {
public:
    virtual ~SystemBeep() = default;
    virtual void beep() = 0;
};

// The application's sound: the desktop's bell, through Qt.
class ApplicationSystemBeep final : public SystemBeep {
public:
    void beep() override;
};

}  // namespace vindrel
