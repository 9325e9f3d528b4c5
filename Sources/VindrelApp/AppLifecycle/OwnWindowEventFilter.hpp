#pragma once

#include <QtCore/QObject>
#include <cstdint>
#include <functional>
#include <map>

class QEvent;
class QWidget;

namespace vindrel {

// Watches every top-level window of the application (installed on the application object): hands each window's
// id to `registerWindow` when it shows (those already on screen at once), to `unregisterWindow` when it is
// destroyed or its id changes (Qt destroys the native window of a closed one), and reports windows that are asked
// to close. Menus and tool tips are not windows in this sense. Main thread.
class OwnWindowEventFilter final : public QObject {
public:
    struct Callbacks {
        std::function<void(std::uint32_t windowNumber)> registerWindow;
        std::function<void(std::uint32_t windowNumber)> unregisterWindow;
        std::function<void(QWidget& window)> windowWillClose;
    };

    explicit OwnWindowEventFilter(Callbacks callbacks);
    ~OwnWindowEventFilter() override;
    OwnWindowEventFilter(const OwnWindowEventFilter&) = delete;
    OwnWindowEventFilter& operator=(const OwnWindowEventFilter&) = delete;

    // Stops watching: no callback runs afterwards.
    void stop();

    // A top-level window that is neither a menu nor a tool tip.
    static bool isOwnWindow(const QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void track(QWidget& window);
    void forget(QObject* window);

    Callbacks callbacks_;
    bool isInstalled_ = false;
    std::map<QObject*, std::uint32_t> registered_;
};

}  // namespace vindrel
