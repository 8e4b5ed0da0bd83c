#pragma once

#include "CliOptions.h"

// One run of the command line: the inputs expanded and shared out, the batch run on them, each
// failure named on standard error, the report written. Gives the process's exit status: 0 when
// every file was written or was there already, 1 when some failed, 2 for a usage error found
// before anything was written, 130 when stopped by a signal.
class CliRun {
  public:
    static int run(const CliOptions& options);
};
