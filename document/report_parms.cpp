/*
 * Gives report kinds their default titles and back, turns stored date-format entries into format
 * strings, builds and searches ";"-delimited selection texts, and reads and writes a report
 * definition as tagged values. During a load LoadExtra is called once per tag; AfterLoad then
 * renames old default titles, collapses doubled bodies and templates, and reapplies the roster's
 * dates to definitions still titled as their kind. SaveExtra stores margins as thousandths and the
 * font factor as hundredths, which LoadExtra divides back. Load-time choices read the global
 * CurrentRoster's Loading flag and OldVersion, so they only take effect while a roster is loading.
 */
#include "document/report_parms.h"

#include <array>
#include <cmath>

#include "document/roster.h"
#include "foundation/tagged_file.h"

namespace {

// Indexed by TReportType, so the order must follow the enum entry for entry: 24 titles for the 24
// kinds. ReportTypeTitle reads it by index and ReportTypeFromTitle searches it, so reordering or
// renaming a title changes which kind an existing definition's name maps to.
const std::array<QString, kReportTypeCount> kReportTypeTitles = {
    QStringLiteral("Individual Schedule"),
    QStringLiteral("Event per page"),
    QStringLiteral("Role per page"),
    QStringLiteral("Master Schedule"),
    QStringLiteral("Household Directory"),
    QStringLiteral("One-line Directory"),
    QStringLiteral("Bulk emails"),
    QStringLiteral("Mailing Labels"),
    QStringLiteral("Reminder Labels"),
    QStringLiteral("Role Inventory"),
    QStringLiteral("Personnel Inventory"),
    QStringLiteral("Role Distribution"),
    QStringLiteral("Role Members"),
    QStringLiteral("Attendance"),
    QStringLiteral("Association satisfaction"),
    QStringLiteral("Distribution Summary"),
    QStringLiteral("Absences"),
    QStringLiteral("Master Schedule II"),
    QStringLiteral("Event Distribution"),
    QStringLiteral("Reminders"),
    QStringLiteral("Calendar View"),
    QStringLiteral("Message"),
    QStringLiteral("Personal Profile"),
    QStringLiteral("Absence Summary"),
};

// Bodies beyond this many lines are cut when read.
constexpr int kMaxBodyLines = 999999;

// Calendar definitions of files older than this (version x 1000) always hid event names.
constexpr int kCalendarHidesEventNamesBefore = 3500;

// Margins and the font factor are stored as whole thousandths and hundredths. The small
// allowance keeps a value such as 0.29, whose binary form lies just below, from losing a unit at
// every save.
qint64 ScaledDown(double value, int scale) {
    // Truncates rather than rounds, so 0.2995 is stored as 299. A product that comes out a hair
    // below 290 still floors to 290, because 1e-6 is added before the floor.
    return static_cast<qint64>(std::floor(value * scale + 1e-6));
}

// Older versions could store a body or template twice over; such a list keeps one copy.
void DropRepeatedBlock(QStringList& lines) {
    // Collapses only when the list splits into two identical halves: ["a","b","a","b"] becomes
    // ["a","b"], and ["x","x"] becomes ["x"]. An odd count, a single line, or halves that differ
    // anywhere leave the list untouched.
    const qsizetype count = lines.size();
    if (count < 2 || count % 2 != 0)
        return;
    const qsizetype half = count / 2;
    for (qsizetype i = 0; i < half; ++i) {
        if (lines.at(i) != lines.at(half + i))
            return;
    }
    lines.resize(half);
}

// OldVersion is a decimal version scaled by 1000 and rounded, so 3.4 gives 3400, which is below
// 3500. Outside a load, or without a roster, this is always false.
bool LoadingFileOlderThan(int versionTimes1000) {
    return CurrentRoster != nullptr && CurrentRoster->Loading &&
           qRound(CurrentRoster->OldVersion * 1000) < versionTimes1000;
}

} // namespace

QString ReportTypeTitle(TReportType type) {
    // A value outside the enum, such as one read from a damaged file, yields an empty title rather
    // than reading past the array.
    if (type < 0 || type >= kReportTypeCount)
        return QString();
    return kReportTypeTitles[type];
}

// The compare is exact and case-sensitive after trimming. An unknown title falls back to
// rtIndividual, so it cannot be told apart from "Individual Schedule".
TReportType ReportTypeFromTitle(const QString& title) {
    const QString wanted = title.trimmed();
    for (int i = 0; i < kReportTypeCount; ++i) {
        if (kReportTypeTitles[i] == wanted)
            return static_cast<TReportType>(i);
    }
    return rtIndividual;
}

QString MarginUnitsCaption(TMarginUnits units) {
    switch (units) {
    case muInches:
        return QStringLiteral("Inches");
    case muCentimeters:
        return QStringLiteral("Centimeters");
    }
    // Reached only for a value outside the two units.
    return QString();
}

// Entries are chosen by position, so reordering or inserting entries changes what an index already
// stored in a definition selects. New entries belong at the end.
const QStringList& ReportDateFormats() {
    static const QStringList formats = {
        QStringLiteral("dd-mmm-yy;<Time>"),
        QStringLiteral("dd-mmm-yy;<Day>"),
        QStringLiteral("dd-mmm-yy;<Day> <Time>"),
        QStringLiteral("mmm-dd-yy;<Time>"),
        QStringLiteral("mmm-dd-yy;<Day>"),
        QStringLiteral("mmm-dd-yy;<Day> <Time>"),
        QStringLiteral("dd-mmm-yyyy;<Time>"),
        QStringLiteral("dd-mmm-yyyy;<Day>"),
        QStringLiteral("dd-mmm-yyyy;<Day> <Time>"),
        QStringLiteral("mmm-dd-yyyy;<Time>"),
        QStringLiteral("mmm-dd-yyyy;<Day>"),
        QStringLiteral("mmm-dd-yyyy;<Day> <Time>"),
        QStringLiteral("dd-mmm-yy"),
        QStringLiteral("mmm-dd-yy"),
        QStringLiteral("dd-mmm-yyyy"),
        QStringLiteral("mmm-dd-yyyy"),
        QStringLiteral("dd-mmm"),
        QStringLiteral("mmm-dd"),
        QStringLiteral("dd-mm"),
        QStringLiteral("mm-dd"),
        QStringLiteral("<Day> <Time>"),
        QStringLiteral("<Day>"),
        QStringLiteral("<Time>"),
        QStringLiteral("Don't show date/time"),
        QStringLiteral("mmm-dd <Day>"),
        QStringLiteral("dd <Day>"),
    };
    return formats;
}

// Example: index 2, "dd-mmm-yy;<Day> <Time>", with a space as separator, becomes "dd-mmm-yy ddd
// h:mmam/pm". The ";" is replaced last, so only the list's own separators change.
QString ReportDateFormatString(int index, QChar separator) {
    const QStringList& formats = ReportDateFormats();
    if (index < 0 || index >= formats.size())
        return QString();
    QString format = formats.at(index);
    if (format == QLatin1String("Don't show date/time"))
        return QString();
    format.replace(QLatin1String("<Time>"), QLatin1String("h:mmam/pm"));
    format.replace(QLatin1String("<Day>"), QLatin1String("ddd"));
    format.replace(QLatin1Char(';'), separator);
    return format;
}

// Each entry is followed by ";" behind a leading ";": {"12","17"} gives ";12;17;", and an empty
// list gives ";".
QString SelectionText(const QStringList& entries) {
    QString text = QStringLiteral(";");
    for (const QString& entry : entries)
        text += entry + QLatin1Char(';');
    return text;
}

QString SelectionText(const QList<int>& ids) {
    QStringList entries;
    for (int id : ids)
        entries << QString::number(id);
    return SelectionText(entries);
}

// Searching for ";entry;" keeps 1 from matching inside ";12;". The first entry is only found when
// the selection starts with ";".
bool SelectionHas(const QString& selection, const QString& entry) {
    return selection.contains(QLatin1Char(';') + entry + QLatin1Char(';'));
}

bool SelectionHas(const QString& selection, int id) {
    return SelectionHas(selection, QString::number(id));
}

// The "%" prefix keeps group 5 ("%5") from being read as role 5 in a roles selection.
QString RoleGroupEntry(int id) {
    return QLatin1Char('%') + QString::number(id);
}

TReportParms::TReportParms(TrvoCollection* collection) : TrvoCollectionItem(collection) {}

void TReportParms::RemoveEvent(int aEventID) {
    // Worked example: Events ";17;7;" and id 7. The prefixed text ";;17;7;" finds ";7;" at 4, and
    // position 4 of Events is the "7" itself, because the prefix shifts everything by one.
    // Removing id.size()+1 characters from there drops "7;" and leaves ";17;". Only the first
    // occurrence is removed.
    const QString id = QString::number(aEventID);
    // The leading ";" lets the first entry be found even in a list stored without one.
    const qsizetype at =
        (QLatin1Char(';') + Events).indexOf(QLatin1Char(';') + id + QLatin1Char(';'));
    if (at < 0)
        return;
    Events.remove(at, id.size() + 1);
}

void TReportParms::AssignFrom(TrvoCollectionItem* source) {
    // The base part is copied before the cast, so it is copied even when the source is some other
    // item type. Only a TReportParms source other than this object goes on to the report fields.
    TrvoCollectionItem::AssignFrom(source);
    const auto* from = dynamic_cast<const TReportParms*>(source);
    if (from == nullptr || from == this)
        return;
    ReportType = from->ReportType;
    PaperType = from->PaperType;
    Orientation = from->Orientation;
    MarginUnits = from->MarginUnits;
    PageMarginTop = from->PageMarginTop;
    PageMarginBottom = from->PageMarginBottom;
    PageMarginLeft = from->PageMarginLeft;
    PageMarginRight = from->PageMarginRight;
    PageColumns = from->PageColumns;
    PageRows = from->PageRows;
    NameFormat = from->NameFormat;
    DateFormat = from->DateFormat;
    MergeRecipient = from->MergeRecipient;
    VerticalAxisRoles = from->VerticalAxisRoles;
    HideNonScheduledEvents = from->HideNonScheduledEvents;
    DefaultDates = from->DefaultDates;
    DateFrom = from->DateFrom;
    DateTo = from->DateTo;
    Persons = from->Persons;
    Events = from->Events;
    Roles = from->Roles;
    EmailSubject = from->EmailSubject;
    EmailBody = from->EmailBody;
    Template = from->Template;
    ShowAttendanceCols = from->ShowAttendanceCols;
    ReportMeasure = from->ReportMeasure;
    Filter = from->Filter;
    Fields = from->Fields;
    CopyEmailToGroup = from->CopyEmailToGroup;
    CombineEventsForEachDay = from->CombineEventsForEachDay;
    MaxTableCols = from->MaxTableCols;
    ShowContactList = from->ShowContactList;
    HideBirthdates = from->HideBirthdates;
}

void TReportParms::LoadExtra(TGlobalIO& io) {
    // Called once per tag. Unknown tags are ignored, and a field whose tag is absent keeps its
    // constructor default, which is why SaveExtra may leave default values out.
    const QString& tag = io.XMLTag;
    auto intValue = [&io] { return static_cast<int>(io.XMLIntValue()); };
    if (tag == QLatin1String("ReportType")) {
        // A calendar hides event names by default. A HideEventName tag read later can still clear
        // this, except in files older than 3.5. That relies on SaveExtra writing ReportType before
        // HideEventName.
        ReportType = static_cast<TReportType>(intValue());
        if (ReportType == rtCalendar)
            HideEventName = true;
    } else if (tag == QLatin1String("PaperType"))
        PaperType = intValue();
    else if (tag == QLatin1String("Orientation"))
        Orientation = intValue();
    else if (tag == QLatin1String("MarginUnits"))
        MarginUnits = static_cast<TMarginUnits>(intValue());
    else if (tag == QLatin1String("MarginTop"))
        PageMarginTop = intValue() / 1000.0;
    else if (tag == QLatin1String("MarginBottom"))
        PageMarginBottom = intValue() / 1000.0;
    else if (tag == QLatin1String("MarginLeft"))
        PageMarginLeft = intValue() / 1000.0;
    else if (tag == QLatin1String("MarginRight"))
        PageMarginRight = intValue() / 1000.0;
    else if (tag == QLatin1String("PageColumns"))
        PageColumns = intValue();
    else if (tag == QLatin1String("PageRows"))
        PageRows = intValue();
    else if (tag == QLatin1String("NameFormat"))
        NameFormat = static_cast<TNameFormat>(intValue());
    else if (tag == QLatin1String("DateFormat"))
        DateFormat = intValue();
    else if (tag == QLatin1String("MergeRecipient"))
        MergeRecipient = intValue();
    else if (tag == QLatin1String("VerticalAxisRoles") || tag == QLatin1String("HorizontalDates"))
        VerticalAxisRoles = io.XMLBoolValue();
    else if (tag == QLatin1String("HideNonScheduledEvents"))
        HideNonScheduledEvents = io.XMLBoolValue();
    else if (tag == QLatin1String("HideNonRecipients"))
        HideNonRecipients = io.XMLBoolValue();
    else if (tag == QLatin1String("BookletStyle"))
        BookletStyle = io.XMLBoolValue();
    else if (tag == QLatin1String("HideEventName"))
        HideEventName =
            (ReportType == rtCalendar && LoadingFileOlderThan(kCalendarHidesEventNamesBefore)) ||
            io.XMLBoolValue();
    else if (tag == QLatin1String("ShowAttendanceCols"))
        ShowAttendanceCols = io.XMLBoolValue();
    else if (tag == QLatin1String("DefaultDates"))
        DefaultDates = io.XMLBoolValue();
    else if (tag == QLatin1String("FontExpansion"))
        FontExpansion = intValue() / 100.0;
    else if (tag == QLatin1String("DateFrom"))
        DateFrom = io.XMLDateValue();
    else if (tag == QLatin1String("DateTo"))
        DateTo = io.XMLDateValue();
    else if (tag == QLatin1String("Persons"))
        Persons = io.XMLValue;
    else if (tag == QLatin1String("Events"))
        Events = io.XMLValue;
    else if (tag == QLatin1String("Roles"))
        Roles = io.XMLValue;
    else if (tag == QLatin1String("CopyEmailToGroup"))
        CopyEmailToGroup = io.XMLBoolValue();
    else if (tag == QLatin1String("CombineEventsForEachDay"))
        CombineEventsForEachDay = io.XMLBoolValue();
    else if (tag == QLatin1String("HideBirthdates"))
        HideBirthdates = io.XMLBoolValue();
    else if (tag == QLatin1String("ShowContactList"))
        ShowContactList = io.XMLBoolValue();
    else if (tag == QLatin1String("Filter"))
        Filter = io.XMLHtmlValue();
    else if (tag == QLatin1String("ReportMeasure"))
        ReportMeasure = static_cast<TReportMeasure>(intValue());
    else if (tag == QLatin1String("Subject"))
        EmailSubject = io.XMLHtmlValue();
    else if (tag == QLatin1String("SMSText"))
        SMSText = io.XMLHtmlValue();
    else if (tag == QLatin1String("MaxTableCols"))
        MaxTableCols = intValue();
    else if (tag == QLatin1String("Bodyline")) {
        // Lines past the cap are silently dropped. Template lines have no such cap.
        if (EmailBody.size() < kMaxBodyLines)
            EmailBody << io.XMLHtmlValue();
    } else if (tag == QLatin1String("Template"))
        Template << io.XMLHtmlValue();
    else if (tag == QLatin1String("Fields"))
        Fields = io.XMLValue;
    else if (tag == QLatin1String("LoginUser"))
        fLoginUserID = intValue();
}

// The tag order matters: ReportType must come before HideEventName for LoadExtra's calendar rule.
// Fields written only when set, such as ShowAttendanceCols or Filter, read back as their defaults
// when absent.
void TReportParms::SaveExtra(TGlobalIO& io) {
    io.WriteHtmlField(QStringLiteral("Name"), fName);
    io.WriteIntField(QStringLiteral("ReportType"), ReportType);
    io.WriteIntField(QStringLiteral("PaperType"), PaperType);
    io.WriteIntField(QStringLiteral("Orientation"), Orientation);
    io.WriteIntField(QStringLiteral("MarginUnits"), MarginUnits);
    // Stored in whole thousandths: a margin of 2.54 is written as 2540 and read back as 2.54.
    io.WriteIntField(QStringLiteral("MarginTop"), ScaledDown(PageMarginTop, 1000));
    io.WriteIntField(QStringLiteral("MarginBottom"), ScaledDown(PageMarginBottom, 1000));
    io.WriteIntField(QStringLiteral("MarginLeft"), ScaledDown(PageMarginLeft, 1000));
    io.WriteIntField(QStringLiteral("MarginRight"), ScaledDown(PageMarginRight, 1000));
    io.WriteIntField(QStringLiteral("PageColumns"), PageColumns);
    io.WriteIntField(QStringLiteral("PageRows"), PageRows);
    io.WriteIntField(QStringLiteral("NameFormat"), NameFormat);
    io.WriteIntField(QStringLiteral("DateFormat"), DateFormat);
    io.WriteIntField(QStringLiteral("MergeRecipient"), MergeRecipient);
    io.WriteBoolField(QStringLiteral("VerticalAxisRoles"), VerticalAxisRoles);
    io.WriteBoolField(QStringLiteral("HideNonScheduledEvents"), HideNonScheduledEvents);
    io.WriteBoolField(QStringLiteral("HideNonRecipients"), HideNonRecipients);
    io.WriteBoolField(QStringLiteral("BookletStyle"), BookletStyle);
    io.WriteBoolField(QStringLiteral("HideEventName"), HideEventName);
    if (ShowAttendanceCols)
        io.WriteBoolField(QStringLiteral("ShowAttendanceCols"), true);
    io.WriteBoolField(QStringLiteral("DefaultDates"), DefaultDates);
    // A factor of 1.25 is written as 125. LoadExtra divides by 100.
    io.WriteIntField(QStringLiteral("FontExpansion"), ScaledDown(FontExpansion, 100));
    io.WriteDateField(QStringLiteral("DateFrom"), DateFrom);
    io.WriteDateField(QStringLiteral("DateTo"), DateTo);
    io.WriteTagFieldEx(QStringLiteral("Persons"), Persons);
    io.WriteTagFieldEx(QStringLiteral("Events"), Events);
    io.WriteTagFieldEx(QStringLiteral("Roles"), Roles);
    if (CopyEmailToGroup)
        io.WriteBoolField(QStringLiteral("CopyEmailToGroup"), true);
    if (CombineEventsForEachDay)
        io.WriteBoolField(QStringLiteral("CombineEventsForEachDay"), true);
    if (HideBirthdates)
        io.WriteBoolField(QStringLiteral("HideBirthdates"), true);
    if (ShowContactList)
        io.WriteBoolField(QStringLiteral("ShowContactList"), true);
    if (!Filter.isEmpty())
        io.WriteHtmlField(QStringLiteral("Filter"), Filter);
    // rmCount is the default measure, so a file without this tag reads back the same value.
    if (ReportMeasure != rmCount)
        io.WriteIntField(QStringLiteral("ReportMeasure"), ReportMeasure);
    // Subjects and text messages are free texts: escaped like the body, so an angle bracket
    // cannot cut them short.
    if (!EmailSubject.isEmpty())
        io.WriteHtmlField(QStringLiteral("Subject"), EmailSubject);
    if (!SMSText.isEmpty())
        io.WriteHtmlField(QStringLiteral("SMSText"), SMSText);
    if (MaxTableCols > 1)
        io.WriteIntField(QStringLiteral("MaxTableCols"), MaxTableCols);
    // One tag per line. LoadExtra appends them in file order, so line order survives a save and
    // load.
    for (const QString& line : EmailBody)
        io.WriteHtmlField(QStringLiteral("Bodyline"), line);
    for (const QString& line : Template)
        io.WriteHtmlField(QStringLiteral("Template"), line);
    // ";" is the empty selection text, so it is not worth a tag.
    if (!Fields.isEmpty() && Fields != QLatin1String(";"))
        io.WriteTagField(QStringLiteral("Fields"), Fields);
    if (fLoginUserID != 0)
        io.WriteIntField(QStringLiteral("LoginUser"), fLoginUserID);
}

void TReportParms::AfterLoad() {
    // Renaming comes before ApplyDefaultDates, so a definition loaded as "Master Roster" now
    // matches its kind's title and takes the roster's dates.
    if (fName == QLatin1String("Master Roster"))
        SetName(QStringLiteral("Master Schedule"));
    else if (fName == QLatin1String("Individual Roster"))
        SetName(QStringLiteral("Individual Schedule"));
    // Collapsing on every load keeps a doubled block from older versions from surviving into the
    // next save.
    DropRepeatedBlock(EmailBody);
    DropRepeatedBlock(Template);
    ApplyDefaultDates();
}

void TReportParms::ApplyDefaultDates() {
    // Depends on the name, not on the DefaultDates flag. A Master Schedule definition still named
    // "Master Schedule" gets the roster's start and end dates, while one renamed to anything else
    // keeps its stored dates.
    if (CurrentRoster != nullptr && fName.trimmed() == ReportTypeTitle(ReportType)) {
        DateFrom = CurrentRoster->StartDate();
        DateTo = CurrentRoster->EndDate();
    }
}

TReportParms* EnsureReminderDefinition(TReportParmsList& reports, const QString& oldSubject,
                                       const QStringList& oldBody) {
    // The old top-level subject and body are used only when a new definition is made; an existing
    // one keeps its own texts.
    TReportParms* reminders = reports.FindName(kReminderDefinitionName);
    if (reminders == nullptr) {
        reminders = reports.AddItem(0);
        reminders->SetName(kReminderDefinitionName);
        reminders->EmailSubject = oldSubject;
        reminders->EmailBody = oldBody;
    }
    reminders->ReportType = rtReminder;
    // As a load would, so that the next load finds the definition unchanged.
    reminders->ApplyDefaultDates();
    return reminders;
}
