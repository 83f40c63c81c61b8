// Writes a small preview file for the real-program checks: make_kvr FILE PAGES
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <iostream>

#include "reports/print_preview.h"

int main(int argc, char** argv) {
    // This is set before QGuiApplication is built, so fonts and painting work with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: make_kvr FILE PAGES\n";
        return 2;
    }
    TPrintPreview preview;
    preview.BeginDoc();
    // A PAGES argument that is not a number gives 0, and the loop then draws nothing.
    const int pages = QByteArray(argv[2]).toInt();
    for (int n = 1; n <= pages; ++n) {
        // Page 1 is drawn without NewPage; each later page opens its own page first.
        if (n > 1)
            preview.NewPage();
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(400);
        preview.Canvas()->setFont(font);
        preview.Canvas()->drawText(QPointF(2000, 3000), QStringLiteral("Page %1").arg(n));
    }
    preview.EndDoc();
    QString error;
    // A failed save prints its error text and exits with 1; a wrong argument count exits with 2
    // earlier.
    if (!preview.SaveToKVR(QString::fromLocal8Bit(argv[1]), &error)) {
        std::cerr << error.toStdString() << "\n";
        return 1;
    }
    return 0;
}
