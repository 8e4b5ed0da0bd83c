#include "MagickRuntime.h"

void MagickRuntime::initialize(const char*) {}
