// For tests linked with support/program_main.cpp: the sandbox the run's program folders are in.
#pragma once

#include "support/sandbox.h"

const Sandbox &testSandbox();
