/*
 * Keeps the one service in a function-local slot; current creates Qt's dialog service on first use
 * when none is installed, and install swaps in another and returns the one it replaced.
 */
#include "DialogService.h"

#include "QtDialogService.h"

namespace {
std::unique_ptr<DialogService>& slot() {
    static std::unique_ptr<DialogService> service;
    return service;
}
}  // namespace

DialogService& DialogService::current() {
    if (!slot()) {
        slot() = std::make_unique<QtDialogService>();
    }
    return *slot();
}

std::unique_ptr<DialogService> DialogService::install(std::unique_ptr<DialogService> service) {
    std::swap(slot(), service);
    return service;
}
