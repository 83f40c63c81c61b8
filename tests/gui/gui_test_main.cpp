#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

// QTest::keyClick with a modifier ends with a release that still carries the modifier, and
// QApplication takes the held keys from the last key event it saw: Ctrl then stays "held" for
// every later test in the process, so an item view's setCurrentCell toggles rows into the
// selection instead of selecting one. Each test starts with no key held, as it would alone.
class TReleaseHeldKeys : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (QGuiApplication::keyboardModifiers() == Qt::NoModifier)
            return;
        QWidget sink;
        QTest::keyRelease(&sink, Qt::Key_Control, Qt::NoModifier);
    }
};

} // namespace

// Widget tests need a QApplication; the offscreen platform needs no display.
int main(int argc, char** argv) {
    QTemporaryDir root;
    PrepareTestProcess(root.path());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TReleaseHeldKeys);
    return RUN_ALL_TESTS();
}
