#pragma once

namespace vindrel {

// Called once at start-up, before any file is written. A write past the file-size limit then fails
// with EFBIG, which the writers report and recover from (the old file stays, no temporary file is
// left), instead of the kernel ending the process with SIGXFSZ halfway through.
void ignoreFileSizeLimitSignal();

}  // namespace vindrel
