#pragma once
// The main of the popup test programs: isolated settings, Qt WebEngine initialised before the
// application object, and a display (offscreen, or an Xvfb of the program's own).

namespace vesko::test {

enum class Display { offscreen, xvfb };

int runPopupTests(int argc, char** argv, Display display);

} // namespace vesko::test
