#include "VindrelApp/AppLifecycle/ProcessSignals.hpp"

#include <csignal>

namespace vindrel {

void ignoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace vindrel
