#include "QtBenchmarkApplication.hpp"

#include <QtWidgets/QApplication>

namespace vindrel::benchmarks {

void ensureQtApplication() {
    if (QApplication::instance() != nullptr) return;
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "VindrelBenchmarks";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
}

}  // namespace vindrel::benchmarks
