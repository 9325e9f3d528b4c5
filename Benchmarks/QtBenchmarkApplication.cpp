#include "QtBenchmarkApplication.hpp"

#include <QtWidgets/QApplication>

namespace vindrel::benchmarks {

void ensureQtApplication() {
    if (QApplication::instance() != nullptr) return;
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "VindrelBenchmarks";
    static char* argv[] = {name, nullptr};
    // Never destroyed: run at exit, after other static objects of Qt are gone, its clean-up would crash.
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

}  // namespace vindrel::benchmarks
