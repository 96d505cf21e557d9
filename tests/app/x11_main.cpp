/*
 * Passes the arguments to runTestsOnXvfb() and exits with its result.
 */
#include "X11TestMain.h"

int main(int argc, char** argv) {
    return vesko::test::runTestsOnXvfb(argc, argv);
}
