#pragma once

#include <QtCore/QObject>
#include <atomic>
#include <cstdint>
#include <memory>

class QEvent;

namespace vindrel {

// The time of the latest key or button press the application's own windows received, as the event carries it (on
// xcb, the X server's time). A request made in answer to such a press (Enter in the search field, a click in the
// sidebar) is sent with this time: toolkits write it as their window's user time, and managers that prevent focus
// stealing refuse a request older than the last user time they know. Installed on the application object, main
// thread; the time is read from any thread through `time()`.
class InputEventTimeRecorder final : public QObject {
public:
    using SharedTime = std::shared_ptr<const std::atomic<std::uint32_t>>;

    explicit InputEventTimeRecorder(QObject* parent = nullptr);
    ~InputEventTimeRecorder() override;
    InputEventTimeRecorder(const InputEventTimeRecorder&) = delete;
    InputEventTimeRecorder& operator=(const InputEventTimeRecorder&) = delete;

    // Zero until a press with a time arrived; it outlives the recorder.
    SharedTime time() const { return time_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<std::atomic<std::uint32_t>> time_ = std::make_shared<std::atomic<std::uint32_t>>(0);
};

}  // namespace vindrel
