// The state report: everything the program holds, as one JSON object, with
// every float written as the shortest text that reads back to the same
// single-precision value, so a reader can check results to the last bit.
#pragma once

#include <string>

struct ProgramRun;

std::string formatFloat(float value);
std::string renderStateJson(const ProgramRun& run);
