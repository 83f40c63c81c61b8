#pragma once

#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/config.h"
#include "reports/print_preview.h"
#include "reports/report.h"
#include "tests/reports/poppler.h"
#include "tests/support/test_support.h"

// An A4 report with 10 mm margins on a fresh preview; Build runs one write as a report run does.
template <class Base> class ReportFixtureOf : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        MakeReport(pA4, 0);
    }

    void MakeReport(TPaperType paper, int orientation, int columns = 1) {
        report.reset();
        preview = std::make_unique<TPrintPreview>();
        report = std::make_unique<TReport>(preview.get());
        report->Title = QStringLiteral("Layout");
        report->MarginLeft = report->MarginRight = 1000;
        report->MarginTop = report->MarginBottom = 1000;
        report->Orientation = orientation;
        report->Columns = columns;
        report->SetPaperType(paper);
        report->SetPageSettings();
    }

    // Begins the preview document (with its PDF in the temporary folder), writes the report
    // once and ends the document; returns the transcript.
    QString Build(TPerson* person = nullptr, const QString& pdfName = QString()) {
        preview->CreatePDF = true;
        preview->PDFBox().SetFileName(ConfigFiles().TempPDFFile(QStringLiteral("whole report")));
        report->CreatePDF = true;
        preview->BeginDoc();
        report->Write(person, pdfName);
        preview->EndDoc();
        return preview->Transcript;
    }

    QString Pdf() const { return preview->PDFFile(); }

    // Line height of a cell in the default font: the text height and a fifth, plus one.
    static int LineAdvance(const TReportFont& font = TReportFont()) {
        return int(1.2 * std::lround(QFontMetricsF(font.ToQFont()).height()) + 1);
    }

    // Page n of the preview drawn at 1:100 of layout units (one pixel per millimetre).
    QImage PageImage(int n) const {
        QImage image(preview->PaperWidth() / 100, preview->PaperHeight() / 100,
                     QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        preview->DrawPage(painter, n, QRectF(image.rect()));
        return image;
    }

    TScopedConfig config;
    std::unique_ptr<TPrintPreview> preview;
    std::unique_ptr<TReport> report;
};

using ReportFixture = ReportFixtureOf<::testing::Test>;
