#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

// Widget tests need a QApplication; the offscreen platform needs no display.
int main(int argc, char** argv) {
    QTemporaryDir root;
    PrepareTestProcess(root.path());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
