#pragma once

#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

// Reads PDFs back with poppler's tools, independent of the writer.
namespace poppler {

inline QString Run(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: "
                      << p.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// "595 x 842", the size pdfinfo gives for the page (first page when page is 0).
inline QString PageSize(const QString& pdf, int page = 0) {
    QStringList args;
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    args << pdf;
    const QString info = Run("pdfinfo", args);
    const QRegularExpression re(page > 0 ? QString("Page +%1 size: +([0-9.]+ x [0-9.]+)").arg(page)
                                         : QString("Page size: +([0-9.]+ x [0-9.]+)"));
    return re.match(info).captured(1);
}

inline int Pages(const QString& pdf) {
    const QRegularExpression re("Pages: +([0-9]+)");
    return re.match(Run("pdfinfo", {pdf})).captured(1).toInt();
}

// The font list of pdffonts.
inline QString Fonts(const QString& pdf) {
    return Run("pdffonts", {pdf});
}

// The text of one page (from 1) in its layout.
inline QString Text(const QString& pdf, int page) {
    return Run("pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page),
                             pdf, "-"});
}

// The box of the first word equal to word on a page, in points from the top-left corner.
inline QRectF WordBox(const QString& pdf, int page, const QString& word) {
    const QString html = Run("pdftotext", {"-bbox", "-f", QString::number(page), "-l",
                                           QString::number(page), pdf, "-"});
    const QRegularExpression re(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">" +
        QRegularExpression::escape(word) + "</word>");
    const auto m = re.match(html);
    if (!m.hasMatch())
        return QRectF();
    return QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                  QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
}

struct Word {
    QString Text;
    QRectF Box;
};

// Every word of a page with its box, in points from the top-left corner.
inline std::vector<Word> Words(const QString& pdf, int page) {
    const QString html = Run("pdftotext", {"-bbox", "-f", QString::number(page), "-l",
                                           QString::number(page), pdf, "-"});
    const QRegularExpression re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                                "yMax=\"([0-9.]+)\">([^<]*)</word>");
    std::vector<Word> words;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(5),
                         QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

} // namespace poppler
