/*
 * Chooses between a running program and the keyboard as the target of a command, and turns that
 * program's refusals into errors of the command itself.
 */
#include "tools/ctl/Instance.h"

#include "tools/ctl/Errors.h"

namespace tesselix::ctl {

std::unique_ptr<CRunningInstance> RunningInstance(const CtlContext& context) {
    const Route route = context.options.route;
    if (route == Route::Keyboard || (route == Route::Automatic && context.options.emulate)) {
        return nullptr;
    }
    std::unique_ptr<CRunningInstance> instance;
    if (context.environment.findRunningInstance) {
        instance = context.environment.findRunningInstance();
    }
    if (instance == nullptr && route == Route::Program) {
        throw CtlError(kExitNoKeyboard, "--bus: Tesselix is not running on the session bus");
    }
    return instance;
}

void RequireDone(const CRunningInstance::Answer& answer) {
    if (answer.Succeeded()) {
        return;
    }
    if (answer.unreachable) {
        Fail("the running Tesselix did not answer: " + answer.reason);
    }
    // UsageError has no break after it and must not return, or its case would run on into
    // NoKeyboard and leave with that exit code.
    switch (answer.error) {
    case CallError::InvalidArgument:
        UsageError(answer.reason);
    case CallError::NoKeyboard:
        throw CtlError(kExitNoKeyboard, answer.reason);
    default:
        Fail(answer.reason);
    }
}

} // namespace tesselix::ctl
