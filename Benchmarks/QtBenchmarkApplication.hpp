#pragma once

namespace vindrel::benchmarks {

// The views need one application object; the benchmarks draw offscreen unless told otherwise.
void ensureQtApplication();

}  // namespace vindrel::benchmarks
