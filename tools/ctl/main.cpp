/*
 * Hands the process's arguments, environment and standard streams to RunCtl and returns its result
 * as the exit code.
 */
#include "platform/SessionBusClient.h"
#include "tools/ctl/Ctl.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    try {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        tesselix::ctl::CtlEnvironment environment = tesselix::ctl::ProcessEnvironment();
        environment.findRunningInstance = tesselix::FindRunningInstance;
        return tesselix::ctl::RunCtl(arguments, environment, std::cin, std::cout, std::cerr);
    } catch (...) {
        // An exception leaving main would call std::terminate instead of giving an exit code.
        return 1;
    }
}
