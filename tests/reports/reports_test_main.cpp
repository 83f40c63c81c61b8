#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

// Layout measures fonts and pages are drawn, which needs a QGuiApplication; the offscreen
// platform needs no display.
int main(int argc, char** argv) {
    QTemporaryDir root;
    PrepareTestProcess(root.path());
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
