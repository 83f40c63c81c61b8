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

} // namespace
