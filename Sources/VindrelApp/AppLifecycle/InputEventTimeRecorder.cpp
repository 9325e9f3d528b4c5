/*
 * Watches the application's events and keeps the timestamp of the latest key press, mouse press or
 * double click, without consuming the event.
 */
#include "VindrelApp/AppLifecycle/InputEventTimeRecorder.hpp"

#include <QtCore/QCoreApplication>
#include <QtGui/QInputEvent>

namespace vindrel {

InputEventTimeRecorder::InputEventTimeRecorder(QObject* parent) : QObject(parent) {
    if (auto* application = QCoreApplication::instance()) application->installEventFilter(this);
}

InputEventTimeRecorder::~InputEventTimeRecorder() {
    if (auto* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool InputEventTimeRecorder::eventFilter(QObject*, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return false;
    // Events made up by the program itself carry no time.
    const auto time = static_cast<std::uint32_t>(static_cast<const QInputEvent*>(event)->timestamp());
    // A zero leaves the earlier time in place. Timestamps are cut to their low 32 bits first, so
    // 4294967301 is stored as 5.
    if (time != 0) time_->store(time);
    return false;
}

}  // namespace vindrel
