#include "X11TestMain.h"

int main(int argc, char** argv) {
    return vesko::testing::runTestsOnXvfb(argc, argv);
}
