/*
 * Checks the schedule exports: the tab-separated data file that ScheduleDataText writes and
 * ImportDIZ reads back, the grid text and HTML built from a TScheduleTable, and the CSV and
 * calendar exports. The fixture builds on EngineFixture a roster with two daily events, two roles
 * and three people. Each test adds turns through Serve and exports them. Many then empty the
 * schedule with RemoveAllSlots and import a file written to the temporary directory, so that equal
 * export text before and after proves the round trip. A data line holds six tab-separated fields
 * (role, event, date, person name, person IDX, flags) and ends with CRLF.
 */
#include "document/schedule_export.h"

#include <QTemporaryDir>

#include "document/schedule_table.h"
#include "domain/person_fields.h"
#include "foundation/text_codec.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Two events a day in June 2024 (Mass at 10:00, Vigil at 18:30), two roles, three people.
class ScheduleExportTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        mass = DailyEvent(QStringLiteral("Mass"), 10, 1);
        vigil = Event(QStringLiteral("Vigil"));
        TDateSpec* spec = vigil->DateSpecs.AddItem(0);
        spec->Interval = riDaily;
        spec->StartingAt = Day(2024, 6, 1);
        // The start time is a fraction of a day: 18.5 / 24 = 0.7708 gives 18:30, the time every
        // vigil turn below uses.
        spec->EventStartTime = 18.5 / 24.0;
        spec->DurationHours = 1;
        reader = Role(QStringLiteral("Reader"));
        usher = Role(QStringLiteral("Usher"));
        ann = Person(QStringLiteral("Smith"), QStringLiteral("Ann"));
        bob = Person(QStringLiteral("Brown"), QStringLiteral("Bob"));
        cat = Person(QStringLiteral("Jones"), QStringLiteral("Cat"));
        // A failed assertion here ends the test before any file is written into a missing
        // directory.
        ASSERT_TRUE(dir.isValid());
    }

    // Adds a turn and reuses the role's slot for that date and event when there is one, so several
    // calls can place several occupants in one slot.
    TOccupant* Serve(TRole* role, double date, TDatePattern* event, TPerson* who,
                     const QString& flags = QString()) {
        TTimeSlot* slot = role->TimeSlots->FindSlotOf(date, event);
        if (slot == nullptr)
            slot = Slot(role, date, event);
        TOccupant* oc = slot->AddOccupant(who);
        // Flags are set only when AddOccupant gives back an occupant; a null result is passed on
        // to the caller unchanged.
        if (oc)
            oc->SetFlags(flags);
        return oc;
    }

    // Files written here live in the fixture's temporary directory and vanish with it, so every
    // test can reuse a name.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        WriteAll(path, bytes);
        return path;
    }

    // Totals the slots of every role, so an import can be checked for slots it must not add or
    // remove.
    int SlotCount() const {
        int slotCount = 0;
        for (TRole* role : roster.Roles->Items())
            slotCount += role->TimeSlots->Count();
        return slotCount;
    }

    // Deleting index 0 until the count is zero clears each role's slots but keeps the roles,
    // events and people that an import must find again.
    void RemoveAllSlots() {
        for (TRole* role : roster.Roles->Items())
            while (role->TimeSlots->Count() > 0)
                role->TimeSlots->Delete(0);
    }

    // Builds one expected data line. For example, Line(reader, "Mass", "2024-06-03 10:00:00", bob,
    // "LR") gives "Reader", tab, "Mass", tab, the date, tab, Bob's Name(), tab, his IDX, tab,
    // "LR", then CRLF.
    QString Line(TRole* role, const QString& event, const QString& date, TPerson* who,
                 const QString& flags) const {
        return role->Name() + u'\t' + event + u'\t' + date + u'\t' + who->Name() + u'\t' +
               QString::number(who->IDX) + u'\t' + flags + QStringLiteral("\r\n");
    }

    QTemporaryDir dir;
    TDatePattern* mass = nullptr;
    TDatePattern* vigil = nullptr;
    TRole* reader = nullptr;
    TRole* usher = nullptr;
    TPerson* ann = nullptr;
    TPerson* bob = nullptr;
    TPerson* cat = nullptr;
};

// A time part is expected only when the serial is not at midnight, and serial 0 is expected to
// print as an all-zero date.
TEST(ScheduleDataDate, TimeOnlyWhenNotMidnight) {
    struct TCase {
        double serial;
        const char* text;
    };
    const TCase cases[] = {
        {At(2024, 3, 5, 9, 30), "2024-03-05 09:30:00"},
        {At(2024, 3, 5, 10, 0), "2024-03-05 10:00:00"},
        {Day(2024, 3, 5), "2024-03-05"},
        {0, "0000-00-00"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ScheduleDataDate(c.serial), QString::fromLatin1(c.text)) << c.text;
}

TEST_F(ScheduleExportTest, DataFileGroupsByRoleSlotAndOccupantWithFlags) {
    // Usher's slot is made first but Reader leads the role list.
    Serve(usher, At(2024, 6, 2, 10), mass, cat);
    Serve(reader, At(2024, 6, 3, 10), mass, bob, QStringLiteral("LR"));
    Serve(reader, At(2024, 6, 3, 10), mass, ann, QStringLiteral("P"));
    Serve(reader, At(2024, 6, 2, 18, 30), vigil, ann);
    Slot(reader, At(2024, 6, 4, 10), mass); // no occupants: no line

    // A role's slots stand in date order.
    const QString expected = Line(reader, "Vigil", "2024-06-02 18:30:00", ann, "") +
                             Line(reader, "Mass", "2024-06-03 10:00:00", bob, "LR") +
                             Line(reader, "Mass", "2024-06-03 10:00:00", ann, "P") +
                             Line(usher, "Mass", "2024-06-02 10:00:00", cat, "");
    // Roles come in role-list order and slots in date order. Occupants of one slot keep the order
    // they were added in, so Bob comes before Ann, and the empty slot of the 4th writes nothing.
    EXPECT_EQ(QString::fromUtf8(ScheduleDataText(roster)), expected);

    // A filter with only Events set keeps the lines of those events in every role.
    TScheduleDataFilter onlyVigil;
    onlyVigil.Events = {vigil};
    EXPECT_EQ(QString::fromUtf8(ScheduleDataText(roster, onlyVigil)),
              Line(reader, "Vigil", "2024-06-02 18:30:00", ann, ""));
    TScheduleDataFilter range;
    range.Roles = {reader};
    // With dRange the 2nd's vigil and the 4th's empty slot fall outside the range, and only
    // Reader's lines are kept.
    range.Dates = TScheduleDataFilter::dRange;
    range.From = Day(2024, 6, 3);
    range.To = Day(2024, 6, 3); // the whole day of the 3rd, 10:00 included
    EXPECT_EQ(QString::fromUtf8(ScheduleDataText(roster, range)),
              Line(reader, "Mass", "2024-06-03 10:00:00", bob, "LR") +
                  Line(reader, "Mass", "2024-06-03 10:00:00", ann, "P"));
}

TEST_F(ScheduleExportTest, TabsAndLineBreaksInNamesAreBlankedAndStillImport) {
    reader->SetName(QStringLiteral("Read\ter"));
    ann->SetNames(QStringLiteral("Smith\r\nJones"), QStringLiteral("A\tnn"), QString());
    Serve(reader, At(2024, 6, 2, 10), mass, ann, QStringLiteral("L"));
    const QByteArray data = ScheduleDataText(roster);
    const QStringList lines = QString::fromUtf8(data).split(QStringLiteral("\r\n"));
    // Splitting on CRLF gives the single line and the empty piece after its final CRLF, so a line
    // break in a name that leaked through would make more pieces.
    ASSERT_EQ(lines.size(), 2);
    // Exactly six fields show that no tab from a name was written as a separator.
    EXPECT_EQ(lines[0].split(u'\t').size(), 6) << lines[0].toStdString();
    // The tab inside "Read\ter" is expected to come out as a space.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Read er\tMass\t"))) << lines[0].toStdString();

    RemoveAllSlots();
    const int roles = roster.Roles->Count();
    const TScheduleImportResult result = ImportDIZ(roster, Write("blanks.kvd", data));
    ASSERT_TRUE(result.Imported) << result.Message.toStdString();
    EXPECT_EQ(result.Placed, 1);
    // An unchanged role count shows that the import matched "Read er" to the existing role instead
    // of creating a new one.
    EXPECT_EQ(roster.Roles->Count(), roles) << "the blanked name found its role";
    // Byte-for-byte equal output shows the blanked names and the flag came back unchanged.
    EXPECT_EQ(ScheduleDataText(roster), data);
}

TEST_F(ScheduleExportTest, RoundTripIntoAnEmptiedScheduleGivesTheSameTurnsAndFlags) {
    Serve(reader, At(2024, 6, 2, 10), mass, ann, QStringLiteral("L"));
    Serve(reader, At(2024, 6, 2, 10), mass, bob, QStringLiteral("RP"));
    Serve(reader, At(2024, 6, 9, 18, 30), vigil, cat, QStringLiteral("LRP"));
    Serve(usher, At(2024, 6, 2, 18, 30), vigil, bob);
    Serve(usher, At(2024, 6, 16, 10), mass, cat, QStringLiteral("L"));
    const QByteArray before = ScheduleDataText(roster);
    const int slotCount = SlotCount();
    const QString path = Write("round.kvd", before);

    RemoveAllSlots();
    // An empty export proves every turn is gone before the import runs.
    ASSERT_TRUE(ScheduleDataText(roster).isEmpty());
    const TScheduleImportResult result = ImportDIZ(roster, path);
    ASSERT_TRUE(result.Imported) << result.Message.toStdString();
    // The five written lines give five placed turns.
    EXPECT_EQ(result.Placed, 5);
    EXPECT_EQ(result.Skipped(), 0);
    EXPECT_EQ(ScheduleDataText(roster), before);
    // The slot check brings every dated slot back; the turns sit in the ones they came from.
    EXPECT_GE(SlotCount(), slotCount);
    TTimeSlot* slot = reader->TimeSlots->FindSlotOf(At(2024, 6, 9, 18, 30), vigil);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->Occupants.size(), 1u);
    // The flags bear out one letter per mark: L for Locked, R for Reminded, P for PreAssigned.
    EXPECT_TRUE(slot->Occupants[0]->Locked && slot->Occupants[0]->Reminded &&
                slot->Occupants[0]->PreAssigned);

    // A second import of the same file adds no second turn.
    const TScheduleImportResult again = ImportDIZ(roster, path);
    ASSERT_TRUE(again.Imported);
    // Unchanged text after the second import shows each turn was matched rather than added twice.
    EXPECT_EQ(ScheduleDataText(roster), before);
}

TEST_F(ScheduleExportTest, ImportSkipsBadLinesCountsThemAndCreatesMissingRoles) {
    const QString good = Line(reader, "Mass", "2024-06-02 10:00:00", ann, "PL");
    // Each bad line fails one check, and the expected counters below follow line by line.
    QString bad = QStringLiteral("Reader\tMass\t2024-06-02\r\n") +               // short
                  QStringLiteral("  \tMass\t2024-06-02 10:00:00\tSmith, Ann\t") +
                  QString::number(ann->IDX) + QStringLiteral("\t\r\n") +          // no role
                  QStringLiteral("Reader\tNoSuchEvent\t2024-06-02 10:00:00\tSmith, Ann\t") +
                  QString::number(ann->IDX) + QStringLiteral("\t\r\n") +          // no event
                  QStringLiteral("Reader\tMass\t2024-13-45\tSmith, Ann\t") +
                  QString::number(ann->IDX) + QStringLiteral("\t\r\n") +          // bad date
                  QStringLiteral("Reader\tMass\t2024-06-03 10:00:00\tSmith, Ann\t") +
                  QString::number(bob->IDX) + QStringLiteral("\t\r\n") +          // wrong ID
                  QStringLiteral("Reader\tMass\t2024-06-03 10:00:00\tNobody, Here\t99\t\r\n") +
                  // a role of its own for a line that is skipped
                  QStringLiteral("Ghost\tMass\t2024-06-04 10:00:00\tNobody, Here\t98\t\r\n");
    // The role Cantor is not in the roster and the event is written in lower case, yet this line
    // is expected to be placed. So a missing role is created for a line that succeeds, and event
    // names match without regard to case.
    const QString created = QStringLiteral("Cantor\tmass\t2024-06-05 10:00:00\tJones, Cat\t") +
                            QString::number(cat->IDX) + QStringLiteral("\tR\r\n");
    const TScheduleImportResult result =
        ImportDIZ(roster, Write("mixed.kvd", (bad + good + created).toUtf8()));
    ASSERT_TRUE(result.Imported) << result.Message.toStdString();
    // The two placed turns are the good line and the Cantor line.
    EXPECT_EQ(result.Placed, 2);
    EXPECT_EQ(result.ShortLines, 1);
    EXPECT_EQ(result.EmptyRoles, 1);
    EXPECT_EQ(result.UnknownEvents, 1);
    EXPECT_EQ(result.BadDates, 1);
    // The three unknown people come from the line with Bob's IDX under Ann's name, and from the
    // Nobody lines with IDs 99 and 98. With the other four bad lines that makes 7 skipped.
    EXPECT_EQ(result.UnknownPeople, 3);
    EXPECT_EQ(result.Summary(),
              QStringLiteral("Placed 2 turns; skipped 7 lines: 1 short, 1 without a role name, "
                             "1 with an unknown event, 1 with a date that cannot be read, 3 "
                             "whose person is not in this roster under that name and ID"));
    EXPECT_EQ(roster.Roles->FindName(QStringLiteral("Ghost")), nullptr)
        << "a skipped line leaves no role behind";

    TOccupant* oc = reader->TimeSlots->FindSlotOf(At(2024, 6, 2, 10), mass)->FindOccupant(ann);
    ASSERT_NE(oc, nullptr);
    // "PL" sets Locked and PreAssigned but leaves Reminded off.
    EXPECT_TRUE(oc->Locked && oc->PreAssigned && !oc->Reminded);
    // The line with the wrong ID leaves its slot without Ann.
    TTimeSlot* third = reader->TimeSlots->FindSlotOf(At(2024, 6, 3, 10), mass);
    EXPECT_TRUE(third == nullptr || third->Occupants.empty());
    TRole* cantor = roster.Roles->FindName(QStringLiteral("Cantor"));
    ASSERT_NE(cantor, nullptr);
    // The created role got a slot on the 5th, and the "R" flag set Reminded.
    EXPECT_TRUE(cantor->TimeSlots->FindSlotOf(At(2024, 6, 5, 10), mass)->FindOccupant(cat)->Reminded);
}

TEST_F(ScheduleExportTest, FileOfAnotherRosterOrNoScheduleChangesNothing) {
    Serve(reader, At(2024, 6, 2, 10), mass, ann);
    const QByteArray before = ScheduleDataText(roster);
    const int roles = roster.Roles->Count();
    const int slotCount = SlotCount();
    struct TCase {
        const char* name;
        QByteArray content;
        const char* says;
    };
    // The first file's names match the roster but none of its IDs do, so the whole file is refused
    // rather than each line being counted as skipped.
    const TCase cases[] = {
        // Same names, other IDs: another roster's people.
        {"other.kvd",
         ("Organist\tMass\t2024-06-03 10:00:00\tSmith, Ann\t4711\tL\r\n"
          "Organist\tMass\t2024-06-03 10:00:00\tBrown, Bob\t4712\t\r\n"),
         "not a schedule file for this roster"},
        {"empty.kvd", "", "not a schedule file"},
        {"notes.kvd", "Shopping list\r\nmilk, eggs\r\n", "not a schedule file"},
    };
    for (const TCase& c : cases) {
        const TScheduleImportResult result = ImportDIZ(roster, Write(c.name, c.content));
        EXPECT_FALSE(result.Imported) << c.name;
        EXPECT_TRUE(result.Message.contains(QString::fromLatin1(c.says))) << result.Message.toStdString();
        EXPECT_TRUE(result.Message.contains(QString::fromLatin1(c.name))) << result.Message.toStdString();
        // A refused file must not add roles or slots, not even the Organist role.
        EXPECT_EQ(roster.Roles->Count(), roles) << c.name;
        EXPECT_EQ(SlotCount(), slotCount) << c.name;
        EXPECT_EQ(ScheduleDataText(roster), before) << c.name;
    }
    // A file that does not exist fails the same way, and its name is given in the message.
    const TScheduleImportResult missing = ImportDIZ(roster, dir.filePath("missing.kvd"));
    EXPECT_FALSE(missing.Imported);
    EXPECT_TRUE(missing.Message.contains(QStringLiteral("missing.kvd"))) << missing.Message.toStdString();
}

TEST_F(ScheduleExportTest, TruncatedFileImportsItsWholeLinesAndCountsTheCutOne) {
    Serve(reader, At(2024, 6, 2, 10), mass, ann, QStringLiteral("L"));
    Serve(reader, At(2024, 6, 3, 10), mass, bob);
    const QByteArray full = ScheduleDataText(roster);
    // Cut inside the second line's person name.
    const QByteArray cut = full.left(full.indexOf("Brown") + 3);
    RemoveAllSlots();
    const TScheduleImportResult result = ImportDIZ(roster, Write("cut.kvd", cut));
    ASSERT_TRUE(result.Imported) << result.Message.toStdString();
    EXPECT_EQ(result.Placed, 1);
    EXPECT_EQ(result.ShortLines, 1);
    // Only the first whole line, up to and including its CRLF, is expected to survive the import.
    EXPECT_EQ(ScheduleDataText(roster), full.left(full.indexOf("\r\n") + 2));
}

TEST_F(ScheduleExportTest, WindowsFileIsReadAsWindows1252AndAByteOrderMarkIsDropped) {
    ann->SetNames(QStringLiteral("Müller"), QStringLiteral("Zoë"), QString());
    const QString line = QStringLiteral("Reader\tMass\t2024-06-02 10:00:00\t") + ann->Name() +
                         u'\t' + QString::number(ann->IDX) + QStringLiteral("\tL\r\n");
    const TScheduleImportResult result =
        ImportDIZ(roster, Write("windows.kvd", ToWindows1252(line)));
    ASSERT_TRUE(result.Imported) << result.Message.toStdString();
    EXPECT_EQ(result.Placed, 1);
    EXPECT_EQ(QString::fromUtf8(ScheduleDataText(roster)), line);

    // UTF-8 with a byte order mark: the mark is no part of the role's name.
    RemoveAllSlots();
    const int roles = roster.Roles->Count();
    const TScheduleImportResult marked =
        ImportDIZ(roster, Write("bom.kvd", "\xEF\xBB\xBF" + line.toUtf8()));
    ASSERT_TRUE(marked.Imported) << marked.Message.toStdString();
    // An unchanged role count shows that "Reader" was found, which can only happen if the byte
    // order mark was not kept at the start of the role name.
    EXPECT_EQ(roster.Roles->Count(), roles);
    EXPECT_EQ(QString::fromUtf8(ScheduleDataText(roster)), line);
}

TEST_F(ScheduleExportTest, GridTextAndHtmlShowCellsAsDisplayedAndEscapeNames) {
    GlobalSettings().GridNameFormat = nfPrefnameLastname;
    ann->SetNames(QStringLiteral("<script>alert(1)</script>"), QStringLiteral("\"Ann\""),
                  QString());
    bob->SetNames(QStringLiteral("Brown\tTab"), QStringLiteral("Bob\nLine"), QString());
    Serve(reader, At(2024, 6, 2, 10), mass, ann, QStringLiteral("LP"));
    Serve(reader, At(2024, 6, 2, 10), mass, bob);
    Serve(usher, At(2024, 6, 2, 10), mass, cat);
    // Locking the usher role must leave no mark on its column caption in the text export.
    usher->SetLocked(true);

    TScheduleTable table;
    table.Build(&roster, gfNames, nfPrefnameLastname, false);
    int row = -1;
    // Looks for the row whose first-column slot falls on the 2nd, the day of all three turns.
    for (int r = 0; r < table.RowCount(); ++r)
        if (table.SlotAt(r, 0) && table.SlotAt(r, 0)->SlotDateKey() ==
                                      SameDayKey(At(2024, 6, 2, 10)))
            row = r;
    ASSERT_GE(row, 0);
    // Line breaks in the row caption become ';', the same way the text export joins the lines of a
    // cell.
    const QString caption = ReadableCaption(table.RowCaptionText(row)).replace(u'\n', u';');

    // The pieces are the caption line, one per table row, and the empty tail after the last CRLF.
    const QStringList text = QString::fromUtf8(RosterGridText(table)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(text.size(), table.RowCount() + 2); // captions, rows, the final empty piece
    EXPECT_EQ(text[0], QStringLiteral("\tReader\tUsher")) << "no lock mark on the caption";
    // The name keeps its quotes whatever case the names take.
    const QString first = ann->PreferredName() + QStringLiteral(" <script>alert(1)</script>");
    ASSERT_TRUE(first.startsWith(u'"'));
    // Two occupants of one cell are joined by ';', and the tab and newline in Bob's names are
    // expected as spaces.
    EXPECT_EQ(text[row + 1], caption + u'\t' + first +
                                 QStringLiteral(";Bob Line Brown Tab\tCat Jones"));

    const QString html = QString::fromUtf8(RosterGridHtml(table));
    EXPECT_TRUE(html.contains(QStringLiteral("charset=utf-8")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
    EXPECT_TRUE(html.contains(QStringLiteral("&quot;")));
    // In HTML the same two occupants are joined by <BR>, and each name is HTML-escaped.
    EXPECT_TRUE(html.contains(
        QStringLiteral("    <td>") + first.toHtmlEscaped() +
        QStringLiteral("<BR>Bob Line Brown Tab</td>\r\n    <td>Cat Jones</td>\r\n")))
        << html.toStdString();
    // The caption row opens with a blank corner cell written as &nbsp;.
    EXPECT_TRUE(html.contains(QStringLiteral("  <tr>\r\n    <td>&nbsp;</td>\r\n    <td>Reader</td>")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</table>\r\n</body>\r\n</html>\r\n")));
}

TEST_F(ScheduleExportTest, CsvAndCalendarHaveOneEntryPerTurnInDateOrder) {
    ann->SetNames(QStringLiteral("O\"Neil"), QStringLiteral("Ann"), QString());
    ann->Email = QStringLiteral("ann@example.org");
    Serve(usher, At(2024, 6, 9, 18, 30), vigil, bob);
    Serve(reader, At(2024, 6, 2, 10), mass, ann);
    // A comment-type entry in the slot is expected to give neither a CSV row nor a calendar event.
    TPerson* note = Person(QStringLiteral("Bring keys"), QString());
    note->PersonType = ptComment;
    Serve(reader, At(2024, 6, 2, 10), mass, note);

    const QString csv = QString::fromUtf8(ScheduleCsvText(roster));
    // The header fields and text fields are quoted, and a quote inside a field is doubled, so
    // O"Neil becomes O""Neil. Date and time are not quoted, a missing e-mail gives "", and rows
    // follow date order although Bob's turn was served first.
    EXPECT_EQ(csv, QStringLiteral("\"Date\",\"Time\",\"Event\",\"Role\",\"Person\",\"E-mail\"\r\n") +
                       "2024-06-02,10:00,\"Mass\",\"Reader\",\"" +
                       QString(ann->ViewName()).replace(u'"', QStringLiteral("\"\"")) +
                       "\",\"ann@example.org\"\r\n" + "2024-06-09,18:30,\"Vigil\",\"Usher\",\"" +
                       bob->ViewName() + "\",\"\"\r\n");

    const QString ics =
        QString::fromUtf8(ScheduleCalendarText(roster, QDateTime::currentDateTimeUtc()));
    // Two events match the two real turns, and the comment entry adds none.
    EXPECT_EQ(ics.count(QStringLiteral("BEGIN:VEVENT")), 2);
    TTimeSlot* slot = reader->TimeSlots->FindSlotOf(At(2024, 6, 2, 10), mass);
    EXPECT_TRUE(ics.contains(QStringLiteral("UID:") + TurnUid(ann, ann, slot)));
}

} // namespace
