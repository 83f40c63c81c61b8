// A window for the close-by-title test: it shows the title given and closes when asked, or with
// --refuse-close stays open so that only ending its process removes it.
#include <QApplication>
#include <QCloseEvent>
#include <QWidget>

namespace {

class TTestWindow : public QWidget {
public:
    explicit TTestWindow(bool refuseClose) : fRefuseClose(refuseClose) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        if (fRefuseClose)
            event->ignore();
        else
            event->accept();
    }

private:
    bool fRefuseClose;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments();
    const bool refuseClose = arguments.removeAll(QStringLiteral("--refuse-close")) > 0;
    TTestWindow window(refuseClose);
    window.setWindowTitle(arguments.value(1));
    window.resize(240, 80);
    window.show();
    return app.exec();
}
