/*
 * Drives the people import and export dialogs against a real roster, with files in a temporary
 * folder and scripted message boxes. Each import test writes a delimited file and points the
 * dialog at it. It then adjusts the column-to-field map or the check boxes, calls Accept, and
 * checks the people list, the stored roster settings and the messages recorded in ui. Export tests
 * start from a fixed roster of two people and one household, choose columns and a target path, and
 * compare the written text byte for byte. Refusals are checked to leave both the people and the
 * stored settings untouched.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

#include "app/gui/people_exchange_dialogs.h"
#include "document/roster.h"
#include "domain/people_exchange.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "tests/support/test_support.h"

namespace {

// Shared fixture: the roster the dialogs edit, the temporary folder the files live in, and the
// scripted interaction whose shown list records the messages raised and whose answers list
// supplies replies to questions.
class PeopleExchangeTest : public ::testing::Test {
protected:
    // Writes text into the temporary folder under name and returns the full path the dialogs are
    // given; a failed open is reported as a test failure, but the path is still returned.
    QString Write(const QString& name, const QByteArray& text) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    // Text rather than bytes, so that a failure shows readable lines.
    std::string Read(const QString& name) const {
        // A missing or unreadable file yields an empty string, so a failed export shows up as a
        // mismatch in the comparison.
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    // Message texts in the order shown, so one comparison checks both which messages appeared and
    // that no others did.
    QStringList Shown() const {
        QStringList texts;
        for (const auto& s : ui.shown)
            texts << s.text;
        return texts;
    }
    // Looks up by family and preferred name with the third criterion left empty; null means no
    // such person.
    TPerson* Find(const char* family, const char* preferred) const {
        return roster.Personnel->FindPerson(QString::fromUtf8(family), QString::fromUtf8(preferred),
                                            QString());
    }

    TScopedConfig config;
    TScriptedInteraction ui;
    QTemporaryDir dir;
    TRoster roster;
};

// --- import

struct TImportCase {
    // Test name suffix, returned by the instantiation's name generator.
    const char* what;
    const char* file;
    // File column -> people field (-1 ignores it); empty keeps the proposed map.
    std::vector<int> map;
    // Expected roster.ImportColumns after Accept: one entry per people field in field order, each
    // the file column feeding that field, or -1.
    const char* importColumns;
};

class ImportMappings : public PeopleExchangeTest,
                       public ::testing::WithParamInterface<TImportCase> {};

// The three cases reach the same two people three ways: titles the dialog recognises; its own
// titles in a tab-delimited file with a quoted comma and an ignored notes column; and a recognised
// home-phone column switched off by hand. That is why the third case stores the same map as the
// first.
TEST_P(ImportMappings, PeopleAndSettingsFollowTheMap) {
    const TImportCase& c = GetParam();
    const QString path = Write(QStringLiteral("people.csv"), c.file);
    TfmImportPeople dialog(roster);
    dialog.SetFileName(path);
    // Only the first map.size() columns are overridden; an empty map leaves every column at the
    // dialog's proposal from the title line.
    for (int column = 0; column < static_cast<int>(c.map.size()); ++column)
        dialog.SetColumnField(column, c.map[column]);
    // Auto-import on and delete-old-records off, so no confirmation is asked, and the checks below
    // can confirm both were stored as set.
    dialog.findChild<QCheckBox*>(QStringLiteral("chkAutoImport"))->setChecked(true);
    dialog.findChild<QCheckBox*>(QStringLiteral("chkImportDeleteOldRecords"))->setChecked(false);

    ASSERT_TRUE(dialog.Accept());

    EXPECT_TRUE(dialog.PeopleChanged());
    // Exactly one message, so a successful import asks nothing else.
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("Import complete")});
    EXPECT_EQ(roster.Personnel->Count(), 2);
    const TPerson* grace = Find("Okafor", "Grace");
    const TPerson* tom = Find("Lindqvist", "Tom");
    ASSERT_NE(grace, nullptr);
    ASSERT_NE(tom, nullptr);
    EXPECT_EQ(grace->Town, QStringLiteral("Leeds"));
    EXPECT_EQ(grace->Email, QStringLiteral("grace@example.org"));
    EXPECT_EQ(tom->Town, QStringLiteral("York"));
    // A blank last cell imports as an empty e-mail rather than dropping the row.
    EXPECT_EQ(tom->Email, QString());

    EXPECT_EQ(roster.ImportPeopleFile, path);
    // In the hand-mapped case Mail is column 0 and feeds personal e-mail, so index 15 holds 0;
    // Surname is column 4 and feeds family name, so index 1 holds 4.
    EXPECT_EQ(roster.ImportColumns, QString::fromUtf8(c.importColumns));
    EXPECT_TRUE(roster.FirstLineLabels);
    EXPECT_TRUE(roster.AutoImport);
    EXPECT_FALSE(roster.ImportDeleteOldRecords);
    // Neither of these boxes was touched, so these pin what the dialog stores when they are left
    // alone.
    EXPECT_FALSE(roster.AutoCreateHousehold);
}

// Maps of the 29 standard fields: family, preferred, town and personal e-mail set, others -1.
INSTANTIATE_TEST_SUITE_P(
    , ImportMappings,
    ::testing::Values(
        TImportCase{"StandardTitlesAreProposed",
                    "FamilyName,PreferredName,Town,PersonalEmail\n"
                    "Okafor,Grace,Leeds,grace@example.org\n"
                    "Lindqvist,Tom,York,\n",
                    {},
                    "-1;0;1;-1;-1;-1;-1;-1;-1;-1;-1;2;-1;-1;-1;3;-1;-1;-1;-1;-1;-1;-1;-1;-1;-1;"
                    "-1;-1;-1;"},
        TImportCase{"OwnTitlesMappedByHand",
                    "Mail\tCity\tNotes\tGiven\tSurname\n"
                    "grace@example.org\tLeeds\tvegan\tGrace\tOkafor\n"
                    "\tYork\t\"tall, fair\"\tTom\tLindqvist\n",
                    {icPersonalEmail, icTown, -1, icPreferredName, icFamilyName},
                    "-1;4;3;-1;-1;-1;-1;-1;-1;-1;-1;1;-1;-1;-1;0;-1;-1;-1;-1;-1;-1;-1;-1;-1;-1;"
                    "-1;-1;-1;"},
        TImportCase{"ProposalOverriddenToIgnoreAColumn",
                    "FamilyName,PreferredName,Town,PersonalEmail,HomePhone\n"
                    "Okafor,Grace,Leeds,grace@example.org,0113 496 0000\n"
                    "Lindqvist,Tom,York,,\n",
                    {icFamilyName, icPreferredName, icTown, icPersonalEmail, -1},
                    "-1;0;1;-1;-1;-1;-1;-1;-1;-1;-1;2;-1;-1;-1;3;-1;-1;-1;-1;-1;-1;-1;-1;-1;-1;"
                    "-1;-1;-1;"}),
    [](const auto& info) { return std::string(info.param.what); });

// The stored map "-1;1;0;" reads field 1 (family name) from column 1 and field 2 (preferred name)
// from column 0. Reopening the same file turns it back into per-column fields: column 0 is
// preferred, column 1 is family.
TEST_F(PeopleExchangeTest, ReopeningTheSameFileShowsTheStoredMap) {
    const QString path = Write(QStringLiteral("people.txt"), "Given\tSurname\nGrace\tOkafor\n");
    roster.ImportPeopleFile = path;
    roster.ImportColumns = QStringLiteral("-1;1;0;");
    roster.FirstLineLabels = true;
    TfmImportPeople dialog(roster);
    EXPECT_EQ(dialog.FileName(), path);
    EXPECT_EQ(dialog.ColumnField(0), icPreferredName);
    EXPECT_EQ(dialog.ColumnField(1), icFamilyName);

    // Under the map row: the data lines, and the label line too once it no longer holds labels.
    auto* grid = dialog.findChild<QTableWidget*>(QStringLiteral("grdColumns"));
    // Row 0 is the map row, so with labels on, the single data line sits in row 1.
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("Okafor"));
    dialog.findChild<QCheckBox*>(QStringLiteral("chkFirstLineLabels"))->setChecked(false);
    // Unticking puts the Given/Surname line back as data, which pushes Grace down to row 2.
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("Surname"));

    // Another file gets its own proposal, not the stored map.
    dialog.SetFileName(Write(QStringLiteral("other.csv"), "PreferredName,ID\nTom,3\n"));
    // These come from the recognised titles PreferredName and ID, not from the stored map.
    EXPECT_EQ(dialog.ColumnField(0), icPreferredName);
    EXPECT_EQ(dialog.ColumnField(1), icID);
}

// A path typed or pasted into the box shows the file and proposes its columns just as choosing
// it does; Enter there loads it and imports nothing yet.
TEST_F(PeopleExchangeTest, ATypedPathLoadsThePreviewAsChoosingItDoes) {
    const QString path = Write(QStringLiteral("people.csv"),
                               "FamilyName,PreferredName,Town\nOkafor,Grace,Leeds\n");
    // A second dialog given the path directly supplies the reference map that typing must
    // reproduce.
    TfmImportPeople chosen(roster);
    chosen.SetFileName(path);

    TfmImportPeople dialog(roster);
    // Shown so the box can take focus and key clicks, and so isVisible below tells whether Enter
    // closed the window.
    dialog.show();
    auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("edtFileName"));
    auto* grid = dialog.findChild<QTableWidget*>(QStringLiteral("grdColumns"));
    ASSERT_TRUE(box && grid);
    // The second form wraps the path in spaces and double quotes; FileName must still come back as
    // the bare path.
    for (const QString& typed : {path, QStringLiteral(" \"") + path + QStringLiteral("\" ")}) {
        box->clear();
        box->setFocus();
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible()) << "Enter in the box does not import";
        EXPECT_EQ(roster.Personnel->Count(), 0);
        EXPECT_EQ(dialog.FileName(), path);
        EXPECT_EQ(dialog.ImportColumns(), chosen.ImportColumns());
        ASSERT_EQ(grid->rowCount(), 2);
        // Column 0 holds the family name in this file.
        EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("Okafor"));
    }
    // Leaving the box loads the file too; Import then imports it with that map.
    box->setText(Write(QStringLiteral("other.csv"), "PreferredName,FamilyName\nTom,Lindqvist\n"));
    // The new path was set without Enter; Accept still imports from it, since Tom exists
    // afterwards.
    ASSERT_TRUE(dialog.Accept());
    EXPECT_NE(roster.Personnel->FindPerson(QStringLiteral("Lindqvist"), QStringLiteral("Tom"),
                                           QString()),
              nullptr);
    // FileFilter is static and needs no dialog instance.
    EXPECT_TRUE(TfmImportPeople::FileFilter().startsWith(QStringLiteral("Tab/comma delimited")));
}

TEST_F(PeopleExchangeTest, UserDefinedFieldsCanBeMapped) {
    roster.UserDefinedFields = QStringLiteral("Shirt;Parking;");
    const QString path = Write(QStringLiteral("people.csv"), "FamilyName,Size\nOkafor,XL\n");
    TfmImportPeople dialog(roster);
    dialog.SetFileName(path);
    // kPeopleColumnCount is the first index past the standard fields, i.e. the first user-defined
    // field, here Shirt.
    dialog.SetColumnField(1, kPeopleColumnCount);
    ASSERT_TRUE(dialog.Accept());
    const TPerson* grace =
        roster.Personnel->FindPerson(QStringLiteral("Okafor"), QString(), QString());
    ASSERT_NE(grace, nullptr);
    EXPECT_EQ(grace->UserField(QStringLiteral("Shirt")), QStringLiteral("XL"));
    // The map ends with the two user fields: Shirt reads column 1, Parking reads nothing.
    EXPECT_TRUE(roster.ImportColumns.endsWith(QStringLiteral(";-1;1;-1;")));
}

TEST_F(PeopleExchangeTest, RefusedImportIsNotReportedComplete) {
    roster.Personnel->AddPerson(QStringLiteral("Okafor, Grace B"), ptPerson);
    // The one data row has a blank family name, which makes Accept fail.
    const QString path = Write(QStringLiteral("people.csv"), "FamilyName,PreferredName\n,Tom\n");
    TfmImportPeople dialog(roster);
    dialog.SetFileName(path);
    ASSERT_TRUE(
        dialog.findChild<QCheckBox*>(QStringLiteral("chkImportDeleteOldRecords"))->isChecked());
    EXPECT_FALSE(dialog.Accept());
    EXPECT_FALSE(dialog.PeopleChanged());
    EXPECT_FALSE(Shown().contains(QStringLiteral("Import complete")));
    // Delete old records is ticked, yet Grace survives, so a refused import deletes nothing.
    EXPECT_EQ(roster.Personnel->Count(), 1);
}

// "Delete old records" is ticked by default: before anyone goes, the window names how many and
// asks; No leaves people and settings as they were and keeps the window open.
TEST_F(PeopleExchangeTest, DeletingOldRecordsIsAskedFirstWithTheNumbers) {
    // Grace is matched and updated in place, so this pointer serves to check her Town both before
    // and after the import.
    TPerson* grace = roster.Personnel->AddPerson(QStringLiteral("Okafor, Grace"), ptPerson);
    grace->Town = QStringLiteral("Leeds");
    roster.Personnel->AddPerson(QStringLiteral("Lindqvist, Tom"), ptPerson);
    roster.Personnel->AddPerson(QStringLiteral("Berg, Ann"), ptPerson);
    roster.Personnel->AddPerson(QStringLiteral("Berg"), ptHousehold);
    const QString path = Write(QStringLiteral("people.csv"),
                               "FamilyName,PreferredName,Town\nOkafor,Grace,York\nNew,Nia,Hull\n");
    auto names = [this] {
        QStringList list;
        for (TPerson* p : roster.Personnel->Items())
            list << p->Name();
        return list;
    };
    const QStringList before = names();

    TfmImportPeople dialog(roster);
    dialog.SetFileName(path);
    ASSERT_TRUE(
        dialog.findChild<QCheckBox*>(QStringLiteral("chkImportDeleteOldRecords"))->isChecked());
    // mrNo answers the single confirmation; nothing is imported, and no setting is stored.
    ui.answers = {mrNo};
    EXPECT_FALSE(dialog.Accept());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].type, mtConfirmation);
    // Tom and Ann are absent from the file and Berg is the only household, giving 2 people and 1
    // household; Grace is matched and kept.
    EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral("will delete 2 people and 1 household")))
        << ui.shown[0].text.toStdString();
    EXPECT_FALSE(dialog.PeopleChanged());
    EXPECT_EQ(names(), before);
    EXPECT_EQ(grace->Town, QStringLiteral("Leeds"));
    EXPECT_EQ(roster.ImportPeopleFile, QString());
    EXPECT_EQ(roster.ImportColumns, QString());

    ui.shown.clear();
    ui.answers = {mrYes};
    ASSERT_TRUE(dialog.Accept());
    // The confirmation, then the completion message.
    EXPECT_EQ(Shown().size(), 2);
    EXPECT_EQ(Shown().last(), QStringLiteral("Import complete"));
    // Nia is added, and Grace's Town moves from Leeds to York.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("New, Nia"), QStringLiteral("Okafor, Grace")}));
    EXPECT_EQ(grace->Town, QStringLiteral("York"));
    EXPECT_EQ(roster.ImportPeopleFile, path);
    EXPECT_TRUE(roster.ImportDeleteOldRecords);
}

TEST_F(PeopleExchangeTest, BlankOrMissingImportFileIsRefused) {
    // An empty name, blanks only, a missing file and a folder all give the same refusal.
    for (const QString& name :
         {QString(), QStringLiteral("   "), dir.filePath("nowhere.csv"), dir.path()}) {
        SCOPED_TRACE(name.toStdString());
        ui.shown.clear();
        TfmImportPeople dialog(roster);
        dialog.SetFileName(name);
        EXPECT_FALSE(dialog.Accept());
        EXPECT_FALSE(dialog.PeopleChanged());
        EXPECT_EQ(Shown(), QStringList{QStringLiteral("The import file is blank or not found")});
        // Nothing is stored for a refused file.
        EXPECT_EQ(roster.ImportPeopleFile, QString());
        EXPECT_EQ(roster.Personnel->Count(), 0);
    }
}

// --- export

class PeopleExportTest : public PeopleExchangeTest {
protected:
    // Two people and one household; only Grace has Shirt set, so Tom's Shirt cell exports empty.
    void SetUp() override {
        roster.UserDefinedFields = QStringLiteral("Shirt;");
        TPerson* grace = roster.Personnel->AddPerson(QStringLiteral("Okafor, Grace B"), ptPerson);
        grace->Town = QStringLiteral("Leeds");
        grace->SetUserField(QStringLiteral("Shirt"), QStringLiteral("XL"));
        roster.Personnel->AddPerson(QStringLiteral("Lindqvist, Tom"), ptPerson)->Town =
            QStringLiteral("York");
        roster.Personnel->AddPerson(QStringLiteral("Okafor"), ptHousehold);
    }
};

TEST_F(PeopleExportTest, ChosenColumnsAreWrittenAndStored) {
    // 99 names no column and is dropped when the stored list is read, leaving Town then family
    // name in stored order.
    roster.ExportColumns = QStringLiteral("11;1;99;");
    TfmExportPeople dialog(roster);
    EXPECT_EQ(dialog.ChosenColumns(), (std::vector<int>{11, 1}));

    // 28 is the first user-defined field.
    dialog.SetChosenColumns({icPreferredName, icFamilyName, icTown, 28});
    // Neither out nor nested exists yet; Accept creates both.
    dialog.SetFileName(dir.filePath("out/nested/people.csv"));
    ASSERT_TRUE(dialog.Accept());

    EXPECT_TRUE(dialog.SettingsChanged());
    // Stored in chosen order, with 28 kept as the user field.
    EXPECT_EQ(roster.ExportColumns, QStringLiteral("2;1;11;28;"));
    EXPECT_EQ(roster.ExportColumnTitles,
              QStringLiteral("\"PreferredName\"\t\"FamilyName\"\t\"Town\"\t\"Shirt\""));
    EXPECT_EQ(roster.ExportPeopleFile, dir.filePath("out/nested/people.csv"));
    // Every text value is quoted, fields are tab separated and lines end in CR LF. The household
    // is left out, and Lindqvist precedes Okafor.
    EXPECT_EQ(Read(QStringLiteral("out/nested/people.csv")),
              std::string("\"PreferredName\"\t\"FamilyName\"\t\"Town\"\t\"Shirt\"\r\n"
                          "\"Tom\"\t\"Lindqvist\"\t\"York\"\t\"\"\r\n"
                          "\"Grace\"\t\"Okafor\"\t\"Leeds\"\t\"XL\"\r\n"));
    // A successful export shows no message.
    EXPECT_TRUE(Shown().isEmpty());
}

TEST_F(PeopleExportTest, CheckBoxesDecideLabelsAndHouseholds) {
    TfmExportPeople dialog(roster);
    dialog.SetChosenColumns({icFamilyName, icPersonType});
    dialog.SetFileName(dir.filePath("people.txt"));
    dialog.findChild<QCheckBox*>(QStringLiteral("chkExportHouseholds"))->setChecked(true);
    dialog.findChild<QCheckBox*>(QStringLiteral("chkExportFirstLineLabels"))->setChecked(false);
    ASSERT_TRUE(dialog.Accept());
    EXPECT_TRUE(roster.ExportHouseholds);
    EXPECT_FALSE(roster.ExportFirstLineLabels);
    // PersonType is written unquoted: 1 for the Okafor household and 0 for each person. With
    // labels off there is no title line.
    EXPECT_EQ(Read(QStringLiteral("people.txt")),
              std::string("\"Lindqvist\"\t0\r\n\"Okafor\"\t1\r\n\"Okafor\"\t0\r\n"));

    // The same choices again change no setting.
    TfmExportPeople again(roster);
    // A fresh dialog starts from the stored columns, file and boxes, so accepting it unchanged
    // reports no setting change.
    ASSERT_TRUE(again.Accept());
    EXPECT_FALSE(again.SettingsChanged());
}

TEST_F(PeopleExportTest, RefusalsStoreNothing) {
    // A plain file sits where a folder is needed, so creating the export folder fails.
    const QString blocker = Write(QStringLiteral("plain-file"), "x");
    const struct {
        QString file;
        const char* message;
    } cases[] = {
        {QString(), "You need to specify a file to export to!"},
        {QStringLiteral("  "), "You need to specify a file to export to!"},
        {blocker + QStringLiteral("/sub/people.txt"),
         "Unable to create folder for this export file!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        ui.shown.clear();
        TfmExportPeople dialog(roster);
        dialog.SetChosenColumns({icFamilyName});
        dialog.SetFileName(c.file);
        EXPECT_FALSE(dialog.Accept());
        EXPECT_FALSE(dialog.SettingsChanged());
        EXPECT_EQ(Shown(), QStringList{QString::fromUtf8(c.message)});
        // Failed exports leave the stored file and columns empty.
        EXPECT_EQ(roster.ExportPeopleFile, QString());
        EXPECT_EQ(roster.ExportColumns, QString());
    }
}

} // namespace
