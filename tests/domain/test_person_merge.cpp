/*
 * Tests the mail-merge substitution of person fields, and the calendar files written for a
 * person's turns. The fixture sets up a roster for June 2024 with its own person and role lists.
 * Its helpers add people, events, roles and turns; each turn is a slot of a role on an event with
 * one occupant, and the slot is also appended to that person's XTimeslots. Merge runs
 * SubstituteText over the fixed week of 1 to 7 June. Calendar tests split the ';'-terminated path
 * list from GetiCalFiles and read each file back through a Python icalendar script, with the
 * process time zone set per test through TZ.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <cmath>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <ctime>

#include "document/roster.h"
#include "domain/calendar_file.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_fields.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "engine/time_slot.h"
#include "engine/usage.h"
#include "foundation/config.h"
#include "foundation/date_format.h"
#include "foundation/utils.h"
#include "tests/support/qt_print.h"
#include "tests/support/test_support.h"

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// Sets the process time zone for one test; Qt's local time follows the C library's.
class TScopedTimeZone {
public:
    // Remembers both the old value of TZ and whether it was set at all, so the destructor can
    // restore an unset variable as unset rather than as an empty one; tzset makes the C library,
    // and so Qt's local time, follow the new zone at once.
    explicit TScopedTimeZone(const char* zone) : fOld(qgetenv("TZ")), fHadOld(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        ::tzset();
    }
    // Restores TZ to its earlier state and calls tzset again, so tests that follow see the zone
    // they started with.
    ~TScopedTimeZone() {
        if (fHadOld)
            qputenv("TZ", fOld);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray fOld;
    bool fHadOld;
};

// Reads calendar files with the icalendar package, so the files are checked by a parser that
// is not ours: one JSON object per file with its events' fields.
QJsonArray ParseCalendars(const QStringList& files) {
    // Prints one JSON array, one object per file in argument order. Each object has VERSION,
    // METHOD and PRODID, and 'crlf', which is true when removing every CRLF pair leaves no bare
    // LF. It also has 'longest', the byte length of the longest line without its CRLF. Each VEVENT
    // gives its SUMMARY, decoded from quoted-printable when its ENCODING parameter says so, and
    // its DTSTART and DTEND as plain text. It also gives whether the start has a zero UTC offset,
    // the UID, and whether a DTSTAMP is present.
    static const char* kScript = R"PY(
import json, quopri, sys
from icalendar import Calendar
out = []
for path in sys.argv[1:]:
    raw = open(path, 'rb').read()
    cal = Calendar.from_ical(raw)
    events = []
    for ev in cal.walk('VEVENT'):
        summary = ev.get('SUMMARY')
        params = dict(summary.params) if hasattr(summary, 'params') else {}
        text = str(summary)
        if params.get('ENCODING') == 'QUOTED-PRINTABLE':
            text = quopri.decodestring(text.encode('ascii')).decode(params.get('CHARSET', 'ascii'))
        start = ev.get('DTSTART').dt
        end = ev.get('DTEND').dt
        events.append({'summary': text,
                       'start': start.strftime('%Y-%m-%d %H:%M:%S'),
                       'end': end.strftime('%Y-%m-%d %H:%M:%S'),
                       'utc': bool(start.utcoffset() is not None and start.utcoffset().total_seconds() == 0),
                       'uid': str(ev.get('UID', '')),
                       'stamp': bool(ev.get('DTSTAMP'))})
    out.append({'version': str(cal.get('VERSION')), 'method': str(cal.get('METHOD', '')),
                'prodid': str(cal.get('PRODID', '')), 'events': events,
                'crlf': b'\n' not in raw.replace(b'\r\n', b''),
                'longest': max(len(l) for l in raw.split(b'\r\n'))})
print(json.dumps(out))
)PY";
    QProcess python;
    // The script is passed with -c and the file paths follow it as the script's own arguments,
    // which it reads from sys.argv[1:].
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral("-c"), QString::fromUtf8(kScript)} + files);
    // A run longer than 60 seconds, or a non-zero exit, is recorded as a failure with the script's
    // stderr. The empty array returned then makes the callers' size assertions fail instead of
    // reading missing entries.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << "calendar parser failed: " << python.readAllStandardError().toStdString();
        return {};
    }
    // Output that is not a JSON array gives an empty array.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

QStringList Paths(const QString& list) {
    // GetiCalFiles ends every path with ';', so the last piece of the split is always empty. For
    // example "a;b;" splits to a, b and an empty piece, and an empty input splits to one empty
    // piece and yields no paths.
    QStringList paths = list.split(u';');
    // takeLast both drops and checks the trailing piece. A list without the final ';' would lose
    // its last real path here and fail the check.
    EXPECT_EQ(paths.takeLast(), QString()) << "each path is followed by \";\"";
    return paths;
}

class PersonMergeTest : public ::testing::Test {
protected:
    // Every test starts from a cleared roster with the period 1 to 30 June 2024, and with person
    // and role lists created fresh for that roster.
    void SetUp() override {
        roster.Clear();
        roster.SetStartDate(Day(2024, 6, 1));
        roster.SetEndDate(Day(2024, 6, 30));
        people = std::make_unique<TPersonList>(&roster);
        roles = std::make_unique<TRoleList>(&roster);
    }

    // Creates a person of the given type in the fixture's list, with the family and preferred
    // names and an empty third name.
    TPerson* Add(const QString& family, const QString& preferred, TPersonType type = ptPerson) {
        TPerson* p = people->AddItem(0);
        p->PersonType = type;
        p->SetNames(family, preferred, QString());
        return p;
    }

    // Adds a named date pattern to the roster; the tests use these patterns as events.
    TDatePattern* Event(const QString& name) {
        TDatePattern* event = roster.Patterns->AddItem(0);
        event->SetName(name);
        return event;
    }

    TRole* Role(const QString& name) {
        TRole* role = roles->AddItem(0);
        role->SetName(name);
        return role;
    }

    // Creates one slot of the role on the event at the given moment, with hours as its duration (0
    // by default) and who as its only occupant.
    TTimeSlot* Turn(TRole* role, TDatePattern* event, double date, TPerson* who,
                    double hours = 0) {
        TTimeSlot* slot = role->TimeSlots->AddItem(0);
        slot->SetMyEvent(event);
        slot->SetSlotDate(date);
        slot->DurationHours = hours;
        slot->NewOccupant(nullptr, who);
        // The slot is added to the person's own list of turns here as well as to the role.
        who->XTimeslots.push_back(slot);
        return slot;
    }

    QString Merge(TPerson* p, const QString& text, const QString& title = QStringLiteral("Roster"),
                  bool html = false) {
        // The merge period is fixed at 1 to 7 June, so a turn on 8 June is outside it even though
        // it lies inside the roster's June period.
        return SubstituteText(p, text, title, Day(2024, 6, 1), Day(2024, 6, 7), false, html);
    }

    TScopedConfig config;
    TRoster roster;
    std::unique_ptr<TPersonList> people;
    std::unique_ptr<TRoleList> roles;
};

TEST_F(PersonMergeTest, CodesMergeWithoutRegardToCaseAndSilentContactsStayEmpty) {
    roster.OrgTitle = QStringLiteral("St Mary's");
    roster.UserDefinedFields = QStringLiteral("Shirt;Car");
    // Ann belongs to a household that holds the e-mail and the fixed phone, while Bob has no
    // household and holds his own contact details.
    TPerson* household = Add(QStringLiteral("Smith"), QString(), ptHousehold);
    household->Email = QStringLiteral("smiths@example.org");
    household->Phone.Fixed = QStringLiteral("9111 1111");
    TPerson* ann = Add(QStringLiteral("Smith"), QStringLiteral("Ann"));
    ann->SetHousehold(household);
    ann->Town = QStringLiteral("Perth");
    ann->Postcode = QStringLiteral("6000");
    ann->Address = QStringList{QStringLiteral("1 Main Rd"), QStringLiteral("Unit 2")};
    ann->Phone.Mobile = QStringLiteral("0400");
    ann->SetUserField(QStringLiteral("Shirt"), QStringLiteral("Large"));
    TPerson* bob = Add(QStringLiteral("Jones"), QStringLiteral("Bob"));
    bob->Town = QStringLiteral("Albany");
    bob->Email = QStringLiteral("bob@example.org");
    bob->Notes = QStringList{QStringLiteral("Says [notes] often")};

    // Each row is a person, a template and the expected merge result. Codes match in any letter
    // case, and a code the merge does not know, such as [Unknown], stays as written.
    const struct {
        TPerson* person;
        QString in;
        QString out;
    } cases[] = {
        {ann, QStringLiteral("Dear [preferredname] / [firstname] [SURNAME]"),
         QStringLiteral("Dear Ann / Ann Smith")},
        {ann, QStringLiteral("[Household]|[Fullname]|[HomePhone]|[Cellphone]"),
         QStringLiteral("Smith|Ann Smith|9111 1111|0400")},
        {ann, QStringLiteral("[Address]"), QStringLiteral("1 Main Rd\r\nUnit 2\r\nPerth       6000")},
        // The e-mail code is the person's own address: no household fallback in a merge.
        {ann, QStringLiteral("<[Email]>"), QStringLiteral("<>")},
        {bob, QStringLiteral("<[Email]>[Household]"), QStringLiteral("<bob@example.org>")},
        {ann, QStringLiteral("[ORG] / [Organisation] / [ReportTitle]"),
         QStringLiteral("St Mary's / St Mary's / Roster")},
        {ann, QStringLiteral("[custom_shirt]|[Custom_Car]|[Custom_Hat]"),
         QStringLiteral("Large||[Custom_Hat]")},
        {ann, QStringLiteral("[PersonType] [Active] [Unknown] [Age]"),
         QStringLiteral("Person Active [Unknown] 999")},
        // A value holding its own code is inserted once.
        {bob, QStringLiteral("[Notes][NOTES]"),
         QStringLiteral("Says [notes] often\r\nSays [notes] often\r\n")},
        {bob, QStringLiteral("[SchedulePeriod] = [when]"),
         DateRangeText(Day(2024, 6, 7), Day(2024, 6, 1)) + QStringLiteral(" = ") +
             DateRangeText(Day(2024, 6, 7), Day(2024, 6, 1))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Merge(c.person, c.in), c.out) << c.in.toStdString();

    // With the household silent, Ann's contact codes merge empty, including the town and mobile
    // she holds herself, while her name and age still merge.
    household->Silent = true;
    EXPECT_EQ(Merge(ann, QStringLiteral("[Fullname]|[Age]|[Town]|[Address]|[Cellphone]|[HomePhone]")),
              QStringLiteral("Ann Smith|999||||"));
    // A silent person with no household also loses every contact code, so this template of contact
    // codes only merges to nothing.
    bob->Silent = true;
    EXPECT_EQ(Merge(bob, QStringLiteral("[Town][Email][Postcode][State][FixedPhone][Fax]")),
              QString());
}

TEST_F(PersonMergeTest, ScheduleCodeKeepsItsDateFormatAndMarksRemindersOnce) {
    TDatePattern* mass = Event(QStringLiteral("Mass"));
    TRole* reader = Role(QStringLiteral("Reader"));
    TPerson* ann = Add(QStringLiteral("Smith"), QStringLiteral("Ann"));
    // Turns are added out of date order. The merge lists them sorted by moment and leaves out the
    // 8th, which falls after the 7 June end of the period.
    Turn(reader, mass, At(2024, 6, 7, 23), ann);
    Turn(reader, mass, At(2024, 6, 3, 19, 30), ann);
    Turn(reader, mass, At(2024, 6, 8, 9), ann);
    Turn(reader, mass, At(2024, 6, 5, 0), ann);

    // With a format, the date uses it and the time follows in 12-hour form, so the turn at 0:00 on
    // the 5th shows as 'Wed 5 Jun 12:00am'. Lines are joined by CRLF with none after the last.
    EXPECT_EQ(Merge(ann, QStringLiteral("<[Schedule:ddd d mmm]>")),
              QStringLiteral("<Mon 3 Jun 7:30pm / Mass / Reader\r\nWed 5 Jun 12:00am / Mass / "
                             "Reader\r\nFri 7 Jun 11:00pm / Mass / Reader>"));
    // Without a format: the short date, the time only where it is not midnight.
    EXPECT_EQ(Merge(ann, QStringLiteral("[schedule]")),
              DateDisplay(At(2024, 6, 3, 19, 30)) + QStringLiteral(" / Mass / Reader\r\n") +
                  LocaleShortDate(Day(2024, 6, 5)) + QStringLiteral(" / Mass / Reader\r\n") +
                  DateDisplay(At(2024, 6, 7, 23)) + QStringLiteral(" / Mass / Reader"));
    // The format's letter case matters for the format code: lower case stays a plain code.
    EXPECT_EQ(Merge(ann, QStringLiteral("[schedule:d]")), QStringLiteral("[schedule:d]"));

    // A template without the schedule code marks nothing.
    EXPECT_EQ(Merge(ann, QStringLiteral("[Fullname]"), QStringLiteral("Reminders")),
              QStringLiteral("Ann Smith"));
    // With the report title 'Reminders', the turns a [Schedule] merge lists become marked: this
    // call lists the 3rd, 5th and 7th.
    EXPECT_FALSE(Merge(ann, QStringLiteral("[Schedule]"), QStringLiteral("Reminders")).isEmpty());
    // The same call again finds every turn in the period already marked and merges to an empty
    // string.
    EXPECT_EQ(Merge(ann, QStringLiteral("[Schedule]"), QStringLiteral("Reminders")), QString());
    // The turn of the 8th lies outside the period and stays unmarked.
    EXPECT_EQ(SubstituteText(ann, QStringLiteral("[Schedule:d]"), QStringLiteral("Reminders"),
                             Day(2024, 6, 1), Day(2024, 6, 30), false, false),
              QStringLiteral("8 9:00am / Mass / Reader"));
}

TEST_F(PersonMergeTest, ScheduledCountMergesForThePeriodOrEverything) {
    TDatePattern* mass = Event(QStringLiteral("Mass"));
    TRole* reader = Role(QStringLiteral("Reader"));
    TPerson* ann = Add(QStringLiteral("Smith"), QStringLiteral("Ann"));
    for (TTimeSlot* slot : {Turn(reader, mass, At(2024, 6, 7, 23), ann),
                            Turn(reader, mass, At(2024, 6, 8, 9), ann),
                            Turn(reader, mass, At(2024, 6, 1, 9), ann)})
        ann->Usage->Add(slot, true);
    // The count is limited to the merge period of 1 to 7 June, which holds the 1st and the 7th, so
    // 2.
    EXPECT_EQ(Merge(ann, QStringLiteral("[ScheduledCount]")), QStringLiteral("2"));
    // Both dates 0: no limit, as for the field.
    EXPECT_EQ(SubstituteText(ann, QStringLiteral("[scheduledcount]"), QString(), 0, 0, true, false),
              QStringLiteral("3"));
}

TEST_F(PersonMergeTest, HtmlMergeEscapesValuesAndBreaksLinesWithBr) {
    // Values are escaped for HTML, so <, >, & and double quotes become entities, while the
    // template's own tags pass through unchanged.
    TPerson* eve = Add(QStringLiteral("<b>Evil</b> & Co"), QStringLiteral("Eve"));
    // Each address line is escaped before the lines are joined with <br>, so the break stays
    // markup while the angle brackets and quotes inside the lines do not.
    eve->Address = QStringList{QStringLiteral("1 <Main> Rd"), QStringLiteral("Unit \"2\"")};
    // The address keeps the separator it ends with, as it does with "<br>" written directly.
    EXPECT_EQ(Merge(eve, QStringLiteral("<p>[Surname]</p><p>[Address]</p>"), QStringLiteral("R"),
                    true),
              QStringLiteral("<p>&lt;b&gt;Evil&lt;/b&gt; &amp; Co</p><p>1 &lt;Main&gt; Rd<br>Unit "
                             "&quot;2&quot;<br></p>"));
}

TEST_F(PersonMergeTest, CalendarFilesCarryUtcTimesOfTheirDateAndReadBack) {
    // Central European time: +1 in winter, +2 in summer.
    TScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // The event name holds a comma, a semicolon and double quotes, which iCalendar text must
    // escape. The parsed summary must return them unchanged.
    TDatePattern* mass = Event(QStringLiteral("Mass, Sunday; \"late\""));
    // Long enough to be folded, with characters outside ASCII near the fold.
    const QString roleName = QStringLiteral("Reader of the first and second lessons ÄÖÜ äöü ÄÖÜ äöü €€€");
    TRole* reader = Role(roleName);
    TPerson* household = Add(QStringLiteral("Smith"), QString(), ptHousehold);
    TPerson* zoe = Add(QStringLiteral("Żak-Ørsted"), QStringLiteral("Zoë"));
    zoe->SetHousehold(household);
    // The household's own turn: 19:30 local on 2 June, in summer time, for 2 hours.
    Turn(reader, mass, At(2024, 6, 2, 19, 30), household, 2);
    // Zoë's turn at 23:30 local in January, for one hour, so its end is past local midnight.
    Turn(reader, mass, At(2024, 1, 14, 23, 30), zoe, 1);
    // Outside the period.
    Turn(reader, mass, At(2024, 7, 1, 9), zoe, 1);

    // Asking for the household over January to June gives one file per turn: the household's own
    // turn in _1 and the member's in _2. The July turn is left out.
    const QStringList files = Paths(GetiCalFiles(household, Day(2024, 1, 1), Day(2024, 6, 30),
                                                 true, false, nfLastnamePrefname, cfICalendar));
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("Smith_vCal_1.ics"))) << files[0].toStdString();
    EXPECT_TRUE(files[1].endsWith(QStringLiteral("Smith_vCal_2.ics"))) << files[1].toStdString();

    const QJsonArray parsed = ParseCalendars(files);
    ASSERT_EQ(parsed.size(), 2);
    for (const auto& value : parsed) {
        const QJsonObject cal = value.toObject();
        // Each file must be iCalendar 2.0 with METHOD PUBLISH, have a non-empty PRODID, use CRLF
        // line ends only, and keep every line within 75 bytes, the folding limit of that standard.
        EXPECT_EQ(cal[QStringLiteral("version")].toString(), QStringLiteral("2.0"));
        EXPECT_EQ(cal[QStringLiteral("method")].toString(), QStringLiteral("PUBLISH"));
        EXPECT_FALSE(cal[QStringLiteral("prodid")].toString().isEmpty());
        EXPECT_TRUE(cal[QStringLiteral("crlf")].toBool());
        EXPECT_LE(cal[QStringLiteral("longest")].toInt(), 75);
        ASSERT_EQ(cal[QStringLiteral("events")].toArray().size(), 1);
    }
    const QJsonObject own = parsed[0].toObject()[QStringLiteral("events")].toArray()[0].toObject();
    EXPECT_EQ(own[QStringLiteral("summary")].toString(),
              household->ViewName() + QStringLiteral(" / Mass, Sunday; \"late\" / ") + roleName);
    // 19:30 at UTC+2 in June is 17:30 UTC, and the two-hour duration ends at 19:30 UTC.
    EXPECT_EQ(own[QStringLiteral("start")].toString(), QStringLiteral("2024-06-02 17:30:00"));
    EXPECT_EQ(own[QStringLiteral("end")].toString(), QStringLiteral("2024-06-02 19:30:00"));
    EXPECT_TRUE(own[QStringLiteral("utc")].toBool());
    EXPECT_TRUE(own[QStringLiteral("stamp")].toBool());
    // A member's turn: the member's name first; winter time, across midnight in UTC terms.
    const QJsonObject member =
        parsed[1].toObject()[QStringLiteral("events")].toArray()[0].toObject();
    // A member's summary puts the member's name, in the requested last-name-first form, before the
    // household's view name, the event and the role.
    EXPECT_EQ(member[QStringLiteral("summary")].toString(),
              zoe->FormattedName(nfLastnamePrefname) + u' ' + household->ViewName() +
                  QStringLiteral(" / Mass, Sunday; \"late\" / ") + roleName);
    // 23:30 at UTC+1 in January is 22:30 UTC on the same date, and the end at 00:30 local on the
    // 15th is 23:30 UTC on the 14th.
    EXPECT_EQ(member[QStringLiteral("start")].toString(), QStringLiteral("2024-01-14 22:30:00"));
    EXPECT_EQ(member[QStringLiteral("end")].toString(), QStringLiteral("2024-01-14 23:30:00"));

    // The same turns sent again keep their identity; different turns never share one.
    const QJsonArray again = ParseCalendars(Paths(GetiCalFiles(
        household, Day(2024, 1, 1), Day(2024, 6, 30), true, false, nfLastnamePrefname,
        cfICalendar)));
    ASSERT_EQ(again.size(), 2);
    // Returns the UID of the one event in file i of a parsed array.
    auto uid = [](const QJsonArray& a, int i) {
        return a[i].toObject()[QStringLiteral("events")].toArray()[0].toObject()[QStringLiteral(
            "uid")].toString();
    };
    EXPECT_FALSE(uid(parsed, 0).isEmpty());
    EXPECT_EQ(uid(parsed, 0), uid(again, 0));
    EXPECT_EQ(uid(parsed, 1), uid(again, 1));
    EXPECT_NE(uid(parsed, 0), uid(parsed, 1));
    // Another recipient of the same turn gets an entry of its own.
    const QStringList zoeFiles = Paths(GetiCalFiles(zoe, Day(2024, 1, 1), Day(2024, 6, 30), true,
                                                    true, nfLastnamePrefname, cfICalendar));
    ASSERT_EQ(zoeFiles.size(), 1);
    EXPECT_NE(uid(ParseCalendars(zoeFiles), 0), uid(parsed, 1));
}

TEST_F(PersonMergeTest, VCalendarFilesAndTheReminderTestOfTheCalledPerson) {
    TScopedTimeZone zone("UTC-10"); // ten hours ahead of UTC, as in eastern Australia
    TDatePattern* mass = Event(QStringLiteral("Mass"));
    TRole* reader = Role(QStringLiteral("Reader"));
    // '=' must be encoded in quoted-printable text, so reading the summary back checks that the
    // encoding is reversible.
    TPerson* ann = Add(QStringLiteral("Smith"), QStringLiteral("Ann = A"));
    TTimeSlot* first = Turn(reader, mass, At(2024, 6, 2, 19, 30), ann, 2);
    Turn(reader, mass, At(2024, 6, 9, 9), ann, 1);
    // The first turn is marked as reminded through Ann's occupant entry in that slot.
    first->FindOccupant(ann)->Reminded = true;

    // With the fourth argument false, the reminded turn of 2 June is left out and only the 9 June
    // turn is written.
    const QStringList files = Paths(GetiCalFiles(ann, Day(2024, 6, 1), Day(2024, 6, 30), false,
                                                 true, nfLastnamePrefname, cfVCalendar));
    ASSERT_EQ(files.size(), 1) << "the reminded turn is left out";
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("_vCal_1.vcs")));
    const QByteArray raw = ReadAll(files[0]);
    // In the vCalendar 1.0 text the event follows VERSION directly, and its last property is
    // PRIORITY:3.
    EXPECT_TRUE(raw.startsWith("BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\n")) << raw.toStdString();
    EXPECT_TRUE(raw.endsWith("PRIORITY:3\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")) << raw.toStdString();
    const QJsonArray parsed = ParseCalendars(files);
    ASSERT_EQ(parsed.size(), 1);
    const QJsonObject ev = parsed[0].toObject()[QStringLiteral("events")].toArray()[0].toObject();
    EXPECT_EQ(ev[QStringLiteral("summary")].toString(), ann->ViewName() + QStringLiteral(" / Reader"));
    // 9:00 on 9 June at UTC+10 is 23:00 UTC on the 8th, and one hour later is midnight UTC.
    EXPECT_EQ(ev[QStringLiteral("start")].toString(), QStringLiteral("2024-06-08 23:00:00"));
    EXPECT_EQ(ev[QStringLiteral("end")].toString(), QStringLiteral("2024-06-09 00:00:00"));

    // With the fourth argument true, the reminded turn is written again, so there are two files.
    // The first is the 2 June evening, where 19:30 local is 09:30 UTC.
    const QStringList all = Paths(GetiCalFiles(ann, Day(2024, 6, 1), Day(2024, 6, 30), true, true,
                                               nfLastnamePrefname, cfVCalendar));
    ASSERT_EQ(all.size(), 2);
    const QJsonObject evening =
        ParseCalendars({all[0]})[0].toObject()[QStringLiteral("events")].toArray()[0].toObject();
    EXPECT_EQ(evening[QStringLiteral("start")].toString(), QStringLiteral("2024-06-02 09:30:00"));
    EXPECT_EQ(evening[QStringLiteral("end")].toString(), QStringLiteral("2024-06-02 11:30:00"));
}

// A duration from a damaged or hand-made file must not give an end before the start or an
// empty end, which calendar programs refuse.
TEST(CalendarText, EndIsLeftOutWhenTheDurationGivesNoSoundOne) {
    TScopedTimeZone zone("UTC0");
    const double start = At(2024, 6, 2, 9);
    const QDateTime stamp(QDate(2024, 6, 1), QTime(0, 0), Qt::UTC);
    // Negative, zero, very large and NaN durations each give text with DTSTART but no DTEND, in
    // both the iCalendar and the vCalendar form.
    for (const double hours : {-1.0, 0.0, 1e8, std::nan("")}) {
        SCOPED_TRACE(hours);
        const TCalendarEntry entry{start, hours, QStringLiteral("Mass"), QStringLiteral("u@k")};
        for (const QByteArray& text : {ICalendarText(entry, stamp), VCalendarText(entry)}) {
            EXPECT_TRUE(text.contains("DTSTART:20240602T090000Z\r\n")) << text.toStdString();
            EXPECT_FALSE(text.contains("DTEND")) << text.toStdString();
        }
    }
    // A sound two-hour duration from 09:00 UTC gives DTEND at 11:00 UTC in both forms.
    const TCalendarEntry twoHours{start, 2, QStringLiteral("Mass"), QStringLiteral("u@k")};
    EXPECT_TRUE(ICalendarText(twoHours, stamp).contains("DTEND:20240602T110000Z\r\n"));
    EXPECT_TRUE(VCalendarText(twoHours).contains("DTEND:20240602T110000Z\r\n"));
}

TEST_F(PersonMergeTest, CalendarFileNamesStayInTheTemporaryFolder) {
    TDatePattern* mass = Event(QStringLiteral("Mass"));
    TRole* reader = Role(QStringLiteral("Reader"));
    // The canonical path resolves links and '..', so it can be compared with each file's own
    // canonical folder.
    const QString folder = QDir(ConfigFiles().TempDir()).canonicalPath();
    // Each family name tries to leave the folder, holds characters that file systems reject, is
    // far too long, or contains the ';' that separates the returned paths.
    for (const QString& family : {QStringLiteral("../../etc"), QStringLiteral(".."),
                                  QStringLiteral("a/b\\c:\"d\"\n|*?"), QString(500, u'x'),
                                  // Three UTF-8 bytes a character: a cut by characters still
                                  // leaves a name too long for the file system.
                                  QString(300, QChar(0x6F22)),
                                  // ";" separates the paths of the list returned
                                  QStringLiteral("Smith; Ann;")}) {
        // Each pass adds a new person with no preferred name and one turn inside the period.
        TPerson* p = Add(family, QString());
        Turn(reader, mass, At(2024, 6, 2, 9), p, 1);
        const QStringList files = Paths(GetiCalFiles(p, Day(2024, 6, 1), Day(2024, 6, 30), true,
                                                     false, nfLastnamePrefname, cfICalendar));
        // One path means the ';' in a name did not split the list returned.
        ASSERT_EQ(files.size(), 1) << family.toStdString();
        const QFileInfo info(files[0]);
        EXPECT_TRUE(info.isFile()) << files[0].toStdString();
        // The file must exist and sit directly in the temporary folder, whatever the family name
        // held.
        EXPECT_EQ(info.absoluteDir().canonicalPath(), folder) << files[0].toStdString();
    }
}

} // namespace
