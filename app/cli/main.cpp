// SPDX-License-Identifier: MIT
// quindle-cli: the analysis of a stored measurement without the desktop program.
#include "CliCommands.h"

int main(int argc, char** argv) {
    return runCli(argc, argv);
}
