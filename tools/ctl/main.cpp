/*
 * Hands the arguments, without the program name, to RunCtl and turns any exception that escapes
 * into exit code 1.
 */
#include "tools/ctl/Ctl.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    try {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        return tesselix::ctl::RunCtl(arguments, tesselix::ctl::ProcessEnvironment(), std::cin,
                                     std::cout, std::cerr);
    } catch (...) {
        return 1;
    }
}
