// SPDX-License-Identifier: MIT
// The commands of quindle-cli. Exit status: 0 when no error message was shown, 1 when one was, 2 for a
// usage error.
#pragma once

int runCli(int argc, char** argv);
