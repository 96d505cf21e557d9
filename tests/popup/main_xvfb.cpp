/*
 * Runs the popup tests on an Xvfb of their own.
 */
#include "support/PopupTestMain.h"

int main(int argc, char** argv) {
    return vesko::test::runPopupTests(argc, argv, vesko::test::Display::xvfb);
}
