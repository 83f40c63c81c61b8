#include <QLocale>

#include "tests/reports/schedule_fixture.h"

namespace {

class LabelReportTest : public ScheduleReportFixture {
protected:
    // A label definition for the people given, ten rows of three page columns on A4.
    TReportParms* Labels(const std::vector<TPerson*>& people, const QStringList& templ) {
        TReportParms* d = Definition(rtMailingLabels, QStringLiteral("Labels"));
        QList<int> ids;
        for (TPerson* p : people)
            ids << p->IDX;
        d->Persons = SelectionText(ids);
        d->PageRows = 10;
        d->PageColumns = 3;
        d->Template = templ;
        return d;
    }
};

TEST_F(LabelReportTest, EleventhLabelHeadsTheSecondPageColumn) {
    std::vector<TPerson*> people;
    // Made out of order: labels follow the names.
    for (int i = 11; i >= 1; --i)
        people.push_back(Person(QStringLiteral("Label"), QStringLiteral("P%1").arg(i, 2, 10,
                                                                              QChar(u'0'))));
    ASSERT_TRUE(Run(*Labels(people, {QStringLiteral("[Fullname]"), QStringLiteral("Town")})));
    const QString pdf = preview.PDFFile();
    ASSERT_EQ(poppler::Pages(pdf), 1);
    const QRectF first = poppler::WordBox(pdf, 1, "P01");
    const QRectF tenth = poppler::WordBox(pdf, 1, "P10");
    const QRectF eleventh = poppler::WordBox(pdf, 1, "P11");
    ASSERT_FALSE(first.isNull() || tenth.isNull() || eleventh.isNull());
    const double pointsPerUnit = 72 / 2540.0;
    const double rowHeight = run->Report().RowHeight() * pointsPerUnit;
    EXPECT_NEAR(eleventh.top(), first.top(), 0.5) << "label 11 starts the second column at the top";
    EXPECT_NEAR(eleventh.left() - first.left(), 21000 / 3.0 * pointsPerUnit, 1.0);
    EXPECT_NEAR(tenth.top() - first.top(), 9 * rowHeight, 1.0) << "label 10 is the column's last";
    EXPECT_NEAR(tenth.left(), first.left(), 0.5);
    // The second line of a label follows its first.
    const QString transcript = preview.Transcript;
    EXPECT_TRUE(transcript.startsWith(QStringLiteral("P01 Label\t\nTown\t\nP02 Label")))
        << transcript.left(80).toStdString();
}

// Names are data: quotes and "/" print as they are, and a line break or a layout control
// character in a name neither moves the next label nor turns the page.
TEST_F(LabelReportTest, HostileNamesPrintAsTextInTheirOwnLabel) {
    TPerson* quoted = Person(QStringLiteral("Doe/Roe"), QStringLiteral("A \"Jo\" O'Neil"));
    TPerson* broken = Person(QStringLiteral("Line\r\nBreak"), QStringLiteral("B"));
    TPerson* control = Person(QString(QChar(14)), QStringLiteral("C") + QChar(14));
    TPerson* last = Person(QStringLiteral("Last"), QStringLiteral("D"));
    ASSERT_TRUE(Run(*Labels({quoted, broken, control, last},
                            {QStringLiteral("[Fullname]"), QStringLiteral("[Surname]")})));
    const QString pdf = preview.PDFFile();
    EXPECT_EQ(poppler::Pages(pdf), 1);
    const QString text = Text(pdf);
    EXPECT_TRUE(text.contains(quoted->FormattedName(nfPrefnameLastname))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Doe/Roe")));
    const QRectF a = poppler::WordBox(pdf, 1, "A"), d = poppler::WordBox(pdf, 1, "D");
    ASSERT_FALSE(a.isNull() || d.isNull()) << text.toStdString();
    EXPECT_NEAR(d.top() - a.top(), 3 * run->Report().RowHeight() * 72 / 2540.0, 1.0)
        << "the fourth label keeps its place";
    EXPECT_NEAR(d.left(), a.left(), 0.5) << "and its page column";
}

TEST_F(LabelReportTest, PlaceholdersInNamesAreNotFilledIn) {
    TPerson* page = Person(QStringLiteral("{PAGE}"), QStringLiteral("Pia"));
    TPerson* date = Person(QStringLiteral("{Date}"), QStringLiteral("Dan"));
    TPerson* empty = Person(QStringLiteral("{MT}"), QStringLiteral("Mo"));
    ASSERT_TRUE(Run(*Labels({page, date, empty}, {QStringLiteral("[Surname]")})));
    const QString text = Text(preview.PDFFile());
    for (const char* name : {"{PAGE}", "{Date}", "{MT}"})
        EXPECT_TRUE(text.contains(name)) << text.toStdString();
    EXPECT_FALSE(text.contains(QLocale().toString(QDate(2024, 7, 1), QLocale::ShortFormat)));
}

// The definition's date format dates the turns a label lists; a format written into the
// template itself still wins.
TEST_F(LabelReportTest, ScheduleOnALabelFollowsTheDefinitionsDateFormat) {
    Serve(cat, reader, 2);
    const struct {
        QString field;
        QString expected;
    } cases[] = {
        {QStringLiteral("[Schedule]"), QStringLiteral("02-Jun-2024 Sun 10:00am / Mass / Reader")},
        {QStringLiteral("[Schedule:d mmm]"), QStringLiteral("2 Jun 10:00am / Mass / Reader")},
    };
    for (const auto& c : cases) {
        TReportParms* d = Labels({cat}, {QStringLiteral("[Fullname]"), c.field});
        d->DateFormat = 8; // dd-mmm-yyyy;<Day> <Time>
        ASSERT_TRUE(Run(*d));
        EXPECT_TRUE(preview.Transcript.contains(c.expected + u'\t'))
            << c.field.toStdString() << ": " << preview.Transcript.toStdString();
    }
}

// A template longer than a label is cut at the label's edge instead of printing over the
// labels below it (or pushing the column's last label onto a new page).
TEST_F(LabelReportTest, OverlongLabelsStayWithinTheirOwnLabel) {
    QStringList templ{QStringLiteral("[Surname]")};
    for (int i = 1; i <= 30; ++i)
        templ << QStringLiteral("[Surname]%1").arg(i, 2, 10, QChar(u'0'));
    std::vector<TPerson*> people;
    for (const char* name : {"Aaa", "Bbb", "Ccc", "Ddd", "Eee", "Fff", "Ggg", "Hhh", "Iii", "Jjj"})
        people.push_back(Person(QString::fromLatin1(name), QStringLiteral("X")));
    ASSERT_TRUE(Run(*Labels(people, templ)));
    const QString pdf = preview.PDFFile();
    EXPECT_EQ(poppler::Pages(pdf), 1) << "ten labels fill one page column";
    const double rowHeight = run->Report().RowHeight() * 72 / 2540.0;
    const QRectF first = poppler::WordBox(pdf, 1, "Aaa");
    const QRectF second = poppler::WordBox(pdf, 1, "Bbb");
    const QRectF last = poppler::WordBox(pdf, 1, "Jjj");
    ASSERT_FALSE(first.isNull() || second.isNull() || last.isNull());
    EXPECT_NEAR(second.top() - first.top(), rowHeight, 1.0);
    EXPECT_NEAR(last.top() - first.top(), 9 * rowHeight, 1.0);
    EXPECT_NEAR(last.left(), first.left(), 0.5) << "the tenth label keeps the first column";
    EXPECT_FALSE(poppler::WordBox(pdf, 1, "Aaa01").isNull()) << "lines that fit are kept";
    int kept = 0;
    for (int i = 1; i <= 30; ++i) {
        const QString word = QStringLiteral("Aaa%1").arg(i, 2, 10, QChar(u'0'));
        const QRectF box = poppler::WordBox(pdf, 1, word);
        if (box.isNull())
            continue;
        ++kept;
        EXPECT_LE(box.bottom(), second.top()) << word.toStdString() << " runs into the next label";
    }
    EXPECT_LT(kept, 30) << "the overflowing lines are cut";
}

// One message to a page: a message longer than its page runs on to the next one, and the next
// recipient's message still starts a page of its own.
TEST_F(LabelReportTest, LongPrintedMessageRunsOnInsteadOfLosingText) {
    QStringList templ{QStringLiteral("[Surname]")};
    for (int i = 1; i <= 90; ++i)
        templ << QStringLiteral("[Surname]%1").arg(i, 2, 10, QChar(u'0'));
    TReportParms* d = Labels({Person(QStringLiteral("Aaa"), QStringLiteral("X")),
                              Person(QStringLiteral("Bbb"), QStringLiteral("Y"))},
                             templ);
    d->ReportType = rtMessage;
    d->PageRows = 1;
    d->PageColumns = 1;
    ASSERT_TRUE(Run(*d));
    const QString pdf = preview.PDFFile();
    const int pages = poppler::Pages(pdf);
    ASSERT_GE(pages, 3) << "each message needs more than a page";
    const QString text = WholeText(pdf);
    for (const char* word : {"Aaa90", "Bbb90"})
        EXPECT_TRUE(text.contains(QLatin1String(word))) << word << " was lost";
    EXPECT_FALSE(Text(pdf, 1).contains(QStringLiteral("Bbb")));
}

} // namespace
