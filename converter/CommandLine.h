#pragma once
// The headless front end: the converter's start-up without a window.
#include <string>
#include <vector>

namespace zandrel {

// The usage text of the command line.
std::string UsageText();

// Runs the converter on arguments (arguments[0] is the program) through the current forms backend and
// answers the exit status: 0, or 1 when an error was reported or a question could not be asked. Without arguments, or
// with "--help", prints the usage; a file opened without a conversion is described (DescribeForm); a conversion prints
// the caption that reports the save.
int RunHeadless(const std::vector<std::string>& arguments, const std::string& exeName);

}  // namespace zandrel
