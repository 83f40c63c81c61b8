/*
 * Moves the process's home, configuration and temporary folders into one temporary root before
 * QCoreApplication exists, then runs every gtest test.
 */
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

int main(int argc, char** argv) {
    QTemporaryDir root;
    PrepareTestProcess(root.path());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
