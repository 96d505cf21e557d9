#pragma once

#include <string>
#include <vector>

namespace vesko::test {

// The main of a test program that needs a display: when tests are to run (not merely listed), it
// starts an Xvfb, points DISPLAY at it, puts Qt on the xcb platform, creates the QApplication and
// runs the tests; then tears everything down.
int runTestsOnXvfb(int argc, char** argv, const std::vector<std::string>& xvfbArguments = {});

// The display of the running Xvfb (":N").
const std::string& testDisplay();

} // namespace vesko::test
