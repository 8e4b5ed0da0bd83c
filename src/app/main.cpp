/*
 * Hands the whole start-up, and the exit status, to ProcessEntry.
 */
#include "Startup.h"

int main(int argc, char** argv) {
    return ProcessEntry(argc, argv);
}
