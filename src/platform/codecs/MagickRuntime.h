#pragma once

// ImageMagick, set up once for the whole process: our own policy (only the coders we use, with
// resource limits in line with ours) is put in place before ImageMagick reads its configuration.
namespace MagickRuntime {

// Called once at start-up with the program's path; safe to call again, and called lazily by the
// readers and writers so that no caller has to remember it.
void initialize(const char* programPath = nullptr);

}  // namespace MagickRuntime
