/*
 * Fills a roster with invented parish data: weekly and monthly events, roles, people in households
 * or alone, groups, role memberships, absences, targets and priorities, associations, role rules
 * and one report definition of each kind. Every choice comes from one std::mt19937 seeded from the
 * options, and Run calls the steps in a fixed order, so the same seed and options give the same
 * choices. Later steps draw from the lists earlier ones fill (fWeekly, fMonthly, fRoles,
 * fIndividuals, fHouseholds, fGroups), so the step order matters. Counts of what was made return
 * in a TFabricateResult.
 */
#include "domain/fabricate.h"

#include <QDate>
#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "document/report_parms.h"
#include "document/roster.h"
#include "domain/association.h"
#include "domain/date_pattern.h"
#include "domain/date_rule.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/restriction.h"
#include "engine/usage.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

namespace {

const char* const kSurnames[] = {
    "Smith",    "Jones",     "Taylor",   "Brown",   "Williams",   "Wilson",  "Johnson", "Davies",
    "Robinson", "Wright",    "Thompson", "Evans",   "Walker",     "White",   "Roberts", "Green",
    "Hall",     "Wood",      "Jackson",  "Clarke",  "Patel",      "Harris",  "Lewis",   "Martin",
    "Cooper",   "King",      "Baker",    "Morgan",  "Hughes",     "Edwards", "Hill",    "Moore",
    "Clark",    "Turner",    "Murphy",   "O'Brien", "Kelly",      "Walsh",   "Byrne",   "Ryan",
    "Doyle",    "Gallagher", "Murray",   "Quinn",   "Fitzgerald", "Brennan", "Burke",   "Collins"};

const char* const kFemaleNames[] = {
    "Mary",  "Anne",     "Margaret", "Elizabeth", "Catherine",  "Sarah",  "Helen",  "Susan",
    "Joan",  "Patricia", "Claire",   "Emma",      "Rachel",     "Louise", "Fiona",  "Siobhan",
    "Grace", "Ruth",     "Alice",    "Julia",     "Bernadette", "Teresa", "Monica", "Veronica"};

const char* const kMaleNames[] = {"John",   "Michael", "Patrick", "James",   "David",   "Peter",
                                  "Paul",   "Thomas",  "Joseph",  "Brian",   "Kevin",   "Stephen",
                                  "Martin", "Sean",    "Declan",  "Anthony", "Richard", "Robert",
                                  "Andrew", "Mark",    "Simon",   "Francis", "Gerard",  "Vincent"};

const char* const kGirlNames[] = {"Emily", "Sophie", "Chloe", "Lucy",  "Hannah", "Olivia",
                                  "Ella",  "Niamh",  "Aoife", "Molly", "Isla",   "Amelia"};

const char* const kBoyNames[] = {"Jack", "Harry", "Oliver", "Daniel", "Liam", "Conor",
                                 "Ben",  "Luke",  "Adam",   "Ryan",   "Noah", "Ethan"};

const char* const kStreets[] = {
    "Church Street", "High Street",   "Station Road",    "Mill Lane",     "Park Avenue",
    "Orchard Close", "Victoria Road", "Kings Road",      "Meadow Way",    "The Green",
    "Chapel Lane",   "School Road",   "Riverside Drive", "Oak Crescent",  "Elm Grove",
    "Abbey Road",    "Queens Walk",   "Priory Gardens",  "Bridge Street", "Hillside Terrace"};

struct TTown {
    const char* Name;
    const char* State;
    const char* Postcode;
};

// Each town's Postcode field is the first half; Postcode() adds a space, a district digit 1 to 9
// and two letters.
const TTown kTowns[] = {{"Ashford", "Kent", "TN23"},   {"Wye", "Kent", "TN25"},
                        {"Charing", "Kent", "TN27"},   {"Hamstreet", "Kent", "TN26"},
                        {"Tenterden", "Kent", "TN30"}, {"Chilham", "Kent", "CT4"}};

const char* const kRoleNames[] = {"Reader",
                                  "Usher",
                                  "Eucharistic Minister",
                                  "Altar Server",
                                  "Cantor",
                                  "Organist",
                                  "Sacristan",
                                  "Welcomer",
                                  "Collection Counter",
                                  "Flower Arranger",
                                  "Tea and Coffee",
                                  "Sound Desk",
                                  "Children's Liturgy",
                                  "Intercessions",
                                  "Projection",
                                  "Car Park Steward",
                                  "Cleaner",
                                  "Creche Helper",
                                  "Choir",
                                  "Bell Ringer"};

const char* const kGroupNames[] = {"Youth Group",     "Bell Ringers",       "Music Group",
                                   "Knitting Circle", "St Vincent de Paul", "Prayer Group",
                                   "Bible Study"};

// One weekly event template: Day is a three-letter name as a rule's DayOfWeekMask takes it, Hour
// and Minute its start, Hours its duration.
struct TWeeklyEvent {
    const char* Name;
    const char* Day;
    int Hour;
    int Minute;
    double Hours;
};

const TWeeklyEvent kWeeklyEvents[] = {{"Sunday Mass", "Sun", 10, 0, 1.25},
                                      {"Saturday Vigil", "Sat", 18, 0, 1},
                                      {"Wednesday Evening Prayer", "Wed", 19, 30, 1},
                                      {"Friday Youth Club", "Fri", 19, 0, 2},
                                      {"Sunday Evening Service", "Sun", 18, 30, 1},
                                      {"Thursday Morning Mass", "Thu", 9, 30, 0.75},
                                      {"Monday Rosary", "Mon", 19, 0, 0.5}};

// The element count of a built-in array as an int, at compile time.
template <class T, std::size_t N> constexpr int Size(const T (&)[N]) {
    return int(N);
}

class TFabricator {
public:
    TFabricator(TRoster& roster, const TFabricateOptions& options)
        : fRoster(roster), fOptions(options), fRandom(options.Seed) {}

    TFabricateResult Run();

private:
    // Raw generator output modulo n rather than a std distribution, whose results differ between
    // standard libraries, while mt19937 itself is fixed by the standard. n of 0 or 1 gives 0
    // without drawing, so it shifts no later draw.
    int Pick(int n) { return n <= 1 ? 0 : int(fRandom() % std::uint32_t(n)); }
    // True with a percent-in-a-hundred chance; Chance(0) is never true and Chance(100) always, yet
    // each call still draws.
    bool Chance(int percent) { return Pick(100) < percent; }
    template <class T, std::size_t N> QString From(const T (&list)[N]) {
        return QString::fromUtf8(list[Pick(int(N))]);
    }

    void MakePeriod();
    void MakeEvents();
    void MakeRoles();
    void MakePeople();
    TPerson* MakeIndividual(const QString& family, const QString& first, THouseholdStatus status,
                            int birthYear);
    void MakeHousehold();
    void MakeSingle();
    void MakeGroups();
    void MakeMemberships();
    void MakeAbsences();
    void MakeTargetsAndPriorities();
    void MakeAssociations();
    void MakeRoleRules();
    void MakeReports();

    // Six digits from 100000 to 999999 after a fixed prefix; mobiles take 700 to 999 and then six
    // digits.
    QString Phone() { return QStringLiteral("01233 %1").arg(100000 + Pick(900000)); }
    QString Mobile() {
        return QStringLiteral("07%1 %2").arg(700 + Pick(300)).arg(100000 + Pick(900000));
    }
    // Every draw is a statement of its own: the order in which a compiler evaluates the operands
    // of one expression is unspecified, and the same seed must give the same file everywhere.
    QString StreetAddress(int highestNumber) {
        const int number = 1 + Pick(highestNumber);
        return QString::number(number) + u' ' + From(kStreets);
    }
    QString Postcode(const TTown& town) {
        const int district = 1 + Pick(9);
        // Letters A to Z.
        const QChar first(u'A' + Pick(26));
        const QChar second(u'A' + Pick(26));
        return QString::fromUtf8(town.Postcode) + u' ' + QString::number(district) + first + second;
    }
    QString Mail(const QString& first, const QString& family) {
        // Lower-cased with apostrophes and spaces removed, so Mary and O'Brien give "mary.obrien";
        // with no first name the family alone is used, and the domains are reserved example
        // domains.
        QString local = (first.isEmpty() ? family : first + u'.' + family).toLower();
        local.remove(u'\'');
        local.remove(u' ');
        static const char* const domains[] = {"example.org", "example.com", "example.net"};
        return local + u'@' + From(domains);
    }

    TRoster& fRoster;
    TFabricateOptions fOptions;
    std::mt19937 fRandom;
    TFabricateResult fResult;
    // The first day of the roster period, a whole-day serial set by MakePeriod.
    double fStart = 0;
    // Weekly events in creation order; the first is the one every role serves.
    std::vector<TDatePattern*> fWeekly;
    TDatePattern* fMonthly = nullptr;
    std::vector<TRole*> fRoles;
    // Persons of type ptPerson only; households and groups have their own lists.
    std::vector<TPerson*> fIndividuals;
    std::vector<TPerson*> fHouseholds;
    std::vector<TPerson*> fGroups;
};

TFabricateResult TFabricator::Run() {
    fRoster.Load(kUntitled, false);
    MakePeriod();
    MakeEvents();
    MakeRoles();
    MakePeople();
    MakeGroups();
    MakeMemberships();
    MakeAbsences();
    MakeTargetsAndPriorities();
    MakeAssociations();
    MakeRoleRules();
    // What the first load of a saved new document would add, so that the file is settled.
    fRoster.ReminderParms = EnsureReminderDefinition(*fRoster.Reports, fRoster.OldReminderSubject,
                                                     fRoster.OldReminderMsg);
    MakeReports();
    fRoster.ClearDateArrays();
    return fResult;
}

void TFabricator::MakePeriod() {
    // A given start loses its time; with none a fixed day is used.
    fStart =
        fOptions.StartDate > 0 ? std::floor(fOptions.StartDate) : EncodeSerial(QDate(2027, 1, 3));
    fRoster.SetStartDate(fStart);
    // The end is the first day of the last week: 4 weeks from day S end at S + 21, and Weeks below
    // 1 count as 1, making the end equal the start.
    fRoster.SetEndDate(fStart + 7.0 * std::max(1, fOptions.Weeks) - 7);
    fRoster.OrgTitle = fOptions.OrgTitle;
}

void TFabricator::MakeEvents() {
    QDate first;
    QTime unused;
    DecodeSerial(fStart, first, unused);
    // Every rule starts on the 1st of the start's month.
    const double ruleStart = EncodeSerial(QDate(first.year(), first.month(), 1));
    auto rule = [&](TDatePattern* event, TInterval interval, const QString& day, int hour,
                    int minute, double hours) {
        TDateSpec* spec = event->DateSpecs.AddItem(0);
        spec->Interval = interval;
        spec->StartingAt = ruleStart;
        spec->DurationHours = hours;
        // Minutes past midnight over 1440, e.g. 10:00 gives 600 / 1440 = 0.41667.
        spec->EventStartTime = (hour * 60 + minute) / 1440.0;
        spec->DayOfWeekMask = day;
    };
    const int weekly = std::max(0, fOptions.EventsPerWeek);
    for (int i = 0; i < weekly; ++i) {
        const TWeeklyEvent& e = kWeeklyEvents[i % Size(kWeeklyEvents)];
        // Past the seven templates, names repeat with a round number and starts move two hours
        // later per round, wrapping at 24: i = 8 gives "Saturday Vigil 2" at 20:00.
        const int round = i / Size(kWeeklyEvents);
        TDatePattern* event = fRoster.Patterns->AddItem(0);
        event->SetName(round == 0 ? QString::fromUtf8(e.Name)
                                  : QString::fromUtf8(e.Name) + u' ' + QString::number(round + 1));
        rule(event, riWeekly, QString::fromUtf8(e.Day), (e.Hour + 2 * round) % 24, e.Minute,
             e.Hours);
        fWeekly.push_back(event);
    }
    fMonthly = fRoster.Patterns->AddItem(0);
    fMonthly->SetName(QStringLiteral("Parish Council"));
    // No week mask is set, so the rule keeps the one it was created with; the class default "1"
    // means the first Tuesday of each month.
    rule(fMonthly, riWeekdayOfMonth, QStringLiteral("Tue"), 19, 30, 2);
    fResult.Events = fRoster.Patterns->Count();
}

void TFabricator::MakeRoles() {
    for (int i = 0; i < fOptions.Roles; ++i) {
        const int round = i / Size(kRoleNames);
        // Past twenty roles names repeat with a round number, so the 21st role is "Reader 2".
        const QString name = QString::fromUtf8(kRoleNames[i % Size(kRoleNames)]) +
                             (round == 0 ? QString() : u' ' + QString::number(round + 1));
        TRole* role = fRoster.Roles->AddItem(0);
        role->SetName(name);
        // Autofill order follows creation order.
        role->AutofillOrder = i;
        // Roles starting with Usher or Eucharistic need 2 or 3 people, others 1, or 2 in a quarter
        // of cases; repeats such as "Usher 2" match too.
        const int needed =
            name.startsWith(QLatin1String("Usher")) || name.startsWith(QLatin1String("Eucharistic"))
                ? 2 + Pick(2)
                : 1 + (Chance(25) ? 1 : 0);
        role->DefaultValidEvent->MinRequired = 1;
        role->DefaultValidEvent->MaxRequired = needed;
        if (name.startsWith(QLatin1String("Eucharistic")))
            role->Abbreviation = QStringLiteral("EM");
        // Each role serves the first weekly event and most of the others; none serves the
        // meeting but the tea and coffee that follows it.
        if (!fWeekly.empty()) {
            for (std::size_t e = 0; e < fWeekly.size(); ++e) {
                // The first weekly event is always kept; each later one is dropped with a 30%
                // chance.
                if (e > 0 && Chance(30))
                    continue;
                TValidRoleEvent entry;
                entry.Event = fWeekly[e];
                entry.MinRequired = 1;
                entry.MaxRequired = needed;
                role->AddValidEvent(&entry);
            }
            if (name.startsWith(QLatin1String("Tea and Coffee"))) {
                TValidRoleEvent entry;
                // The meeting entry keeps TValidRoleEvent's own minimum and maximum, and with no
                // weekly events no valid events are added at all.
                entry.Event = fMonthly;
                role->AddValidEvent(&entry);
            }
        }
        fRoles.push_back(role);
    }
    fResult.Roles = fRoster.Roles->Count();
}

TPerson* TFabricator::MakeIndividual(const QString& family, const QString& first,
                                     THouseholdStatus status, int birthYear) {
    QString initials;
    // Appends random letters to the initials until no one has the same family name, first name and
    // initials, so a second Mary Smith gets one letter.
    while (fRoster.Personnel->FindPerson(family, first, initials) != nullptr)
        initials += QChar(u'A' + Pick(26));
    TPerson* p = fRoster.Personnel->AddItem(0);
    p->PersonType = ptPerson;
    p->SetNames(family, first, initials);
    p->HouseholdStatus = status;
    // A birth year of 0 leaves DOB unset; days stop at 28 so every month has them.
    if (birthYear > 0) {
        const int month = 1 + Pick(12);
        const int day = 1 + Pick(28);
        p->DOB = QDate(birthYear, month, day).toString(QStringLiteral("yyyy-MM-dd"));
    }
    // Mothers, grandmothers and adult women get Mrs or Ms at even odds, their male counterparts
    // Mr, children no title.
    p->Title = status == fsMother || status == fsGrandmother || status == fsAdultFemale
                   ? (Chance(50) ? QStringLiteral("Mrs") : QStringLiteral("Ms"))
               : status == fsFather || status == fsGrandfather || status == fsAdultMale
                   ? QStringLiteral("Mr")
                   : QString();
    fIndividuals.push_back(p);
    ++fResult.Individuals;
    return p;
}

void TFabricator::MakeHousehold() {
    const QString family = From(kSurnames);
    const TTown& town = kTowns[Pick(Size(kTowns))];
    TPerson* h = fRoster.Personnel->AddItem(0);
    h->PersonType = ptHousehold;
    // The household itself is a person record of type ptHousehold with no first name, holding the
    // shared address and phone; members are linked to it by SetHousehold.
    h->SetNames(family, QString(), QString());
    h->Address << StreetAddress(120);
    h->Town = QString::fromUtf8(town.Name);
    h->State = QString::fromUtf8(town.State);
    h->Postcode = Postcode(town);
    h->Phone.Fixed = Phone();
    // The household mail uses the family name and a number 0 to 99, e.g. "smith42".
    h->Email = Mail(QString(), family + QString::number(Pick(100)));
    fHouseholds.push_back(h);
    ++fResult.Households;

    const int year = 2026;
    // Parent ages 30 to 64 count back from a fixed year, so birth years do not depend on the
    // clock.
    const int parentAge = 30 + Pick(35);
    auto join = [&](TPerson* p) {
        p->SetHousehold(h);
        if (Chance(70))
            p->Phone.Mobile = Mobile();
        if (Chance(50))
            p->Email = Mail(p->PreferredName(), family);
    };
    // The mother is always added: MakePeople calls this only while below the People target, so she
    // fits. The father and each child check the target again, so the total stops at People
    // exactly.
    join(MakeIndividual(family, From(kFemaleNames), fsMother, year - parentAge));
    if (Chance(75) && fResult.Individuals < fOptions.People) {
        const QString first = From(kMaleNames);
        join(MakeIndividual(family, first, fsFather, year - parentAge - Pick(5)));
    }
    // Up to three children, only when the parent is under 55, aged 8 to parentAge - 19: parentAge
    // 40 gives ages 8 to 21.
    const int children = parentAge < 55 ? Pick(4) : 0;
    for (int c = 0; c < children && fResult.Individuals < fOptions.People; ++c) {
        const bool girl = Chance(50);
        const QString first = girl ? From(kGirlNames) : From(kBoyNames);
        join(MakeIndividual(family, first, girl ? fsDaughter : fsSon,
                            year - 8 - Pick(std::max(1, parentAge - 26))));
    }
    // A quarter of households get an enforced break of 1 to 6 days, given in hours, between
    // members, with CascadeAvailabilityUp off.
    if (Chance(25)) {
        h->CascadeAvailabilityUp = false;
        h->EBBetweenMembers = true;
        h->SetEnforcedBreakHrs(24 * (1 + Pick(6)));
    }
}

void TFabricator::MakeSingle() {
    const bool female = Chance(55);
    const QString family = From(kSurnames);
    const QString first = female ? From(kFemaleNames) : From(kMaleNames);
    // Four in five get a birth year from 1940 to 2004; the rest get none.
    const int birthYear = Chance(80) ? 1940 + Pick(65) : 0;
    TPerson* p =
        MakeIndividual(family, first, female ? fsAdultFemale : fsAdultMale, birthYear);
    const TTown& town = kTowns[Pick(Size(kTowns))];
    p->Address << StreetAddress(200);
    // A second address line in a fifth of cases.
    if (Chance(20))
        p->Address << QStringLiteral("Flat ") + QString::number(1 + Pick(12));
    p->Town = QString::fromUtf8(town.Name);
    p->State = QString::fromUtf8(town.State);
    p->Postcode = Postcode(town);
    p->Phone2.Fixed = Phone();
    p->Phone.Mobile = Mobile();
    p->Email = Mail(p->PreferredName(), p->FamilyName());
    if (Chance(10))
        p->Silent = true;
    if (Chance(10))
        p->Enabled = false;
}

void TFabricator::MakePeople() {
    // A household adds one to five people and a single one; 45% of steps make a household.
    while (fResult.Individuals < fOptions.People) {
        if (Chance(45))
            MakeHousehold();
        else
            MakeSingle();
    }
    for (TPerson* p : fIndividuals)
        if (Chance(8))
            p->Notes << QStringLiteral("Prefers the early service") << QString()
                     << QStringLiteral("Ask before the feast days");
}

void TFabricator::MakeGroups() {
    // People / 25 groups, at least one from 10 people and at most one per name: 60 people give 2,
    // 9 give 0, 500 give 7. A group exists only with 10 or more people, so fIndividuals is not
    // empty below.
    const int groups =
        std::min(Size(kGroupNames), std::max(fOptions.People >= 10 ? 1 : 0, fOptions.People / 25));
    for (int g = 0; g < groups; ++g) {
        TPerson* group = fRoster.Personnel->AddItem(0);
        group->PersonType = ptGroup;
        group->SetNames(QString::fromUtf8(kGroupNames[g]), QString(), QString());
        const int size = 3 + Pick(5);
        // 3 to 7 members drawn with replacement, so a person may be drawn twice.
        for (int m = 0; m < size; ++m)
            group->AddMember(fIndividuals[Pick(int(fIndividuals.size()))]);
        if (Chance(50) && !fHouseholds.empty())
            group->AddMember(fHouseholds[Pick(int(fHouseholds.size()))]);
        fGroups.push_back(group);
        ++fResult.Groups;
    }
}

void TFabricator::MakeMemberships() {
    if (fIndividuals.empty())
        return;
    for (TRole* role : fRoles) {
        // Between a sixth and a third of the people, so that roles share members.
        const int wanted = std::max(2, int(fIndividuals.size()) / 6 +
                                           Pick(std::max(1, int(fIndividuals.size()) / 6)));
        for (int m = 0; m < wanted; ++m) {
            TPerson* person = fIndividuals[Pick(int(fIndividuals.size()))];
            const bool child =
                person->HouseholdStatus == fsSon || person->HouseholdStatus == fsDaughter;
            // Children join only Altar Server and Choir roles.
            if (child && !role->Name().startsWith(QLatin1String("Altar Server")) &&
                !role->Name().startsWith(QLatin1String("Choir")))
                continue;
            TDatePattern* event = nullptr;
            // A fifth of draws on roles with several events tie the member to one of them; the
            // rest get a null event.
            if (role->ValidEvents.size() > 1 && Chance(20))
                event = role->ValidEvents[Pick(int(role->ValidEvents.size()))]->Event;
            // A person already present with the same event is skipped, and AddMember may also
            // refuse with nullptr.
            if (role->FindMember(person, event) != nullptr)
                continue;
            TRoleMember* member = role->AddMember(person, event);
            if (member == nullptr)
                continue;
            ++fResult.Memberships;
            member->Enabled = !Chance(5);
            member->Spare = Chance(5);
            member->Trainee = Chance(5);
            // A tenth get a usage target of 1 to 3 per month.
            if (Chance(10)) {
                member->UsageTarget->Enabled = true;
                member->UsageTarget->FixedUsage = 1 + Pick(3);
                member->UsageTarget->UsagePeriod = {1, ptMonth};
            }
            // 8% get a week's enforced break, given in hours.
            if (Chance(8))
                member->EnforcedBreakHrs = 24 * 7;
        }
        // Flower and Tea roles take up to two households as members, without an event.
        if (role->Name().startsWith(QLatin1String("Flower")) ||
            role->Name().startsWith(QLatin1String("Tea"))) {
            for (int h = 0; h < 2 && !fHouseholds.empty(); ++h) {
                TPerson* household = fHouseholds[Pick(int(fHouseholds.size()))];
                if (role->FindMember(household, nullptr) == nullptr &&
                    role->AddMember(household, nullptr))
                    ++fResult.Memberships;
            }
        }
        // Choir roles take the first group.
        if (!fGroups.empty() && role->Name().startsWith(QLatin1String("Choir"))) {
            if (role->AddMember(fGroups.front(), nullptr))
                ++fResult.Memberships;
        }
        // The contact person is the person of a random member.
        if (Chance(60) && role->RoleMembers->Count() > 0)
            role->ContactPerson = role->RoleMembers->At(Pick(role->RoleMembers->Count()))->Person();
    }
}

void TFabricator::MakeAbsences() {
    const double end = fRoster.EndDate();
    for (TPerson* p : fIndividuals) {
        if (!Chance(15))
            continue;
        // Each absent person gets an absence pattern of their own, named after them.
        TDatePattern* pattern = fRoster.Absences->AddItem(0);
        pattern->SetName(p->Name());
        pattern->IsReferenced = true;
        const int count = 1 + Pick(2);
        for (int a = 0; a < count; ++a) {
            TDateSpec* spec = pattern->DateSpecs.AddItem(0);
            spec->Interval = riAdhoc;
            // Starts on a whole day from the first to the last day of the period: 4 weeks give
            // offsets 0 to 21.
            spec->StartingAt = fStart + Pick(int(end - fStart) + 1);
            spec->DurationHours = 24;
            // As the absence editor and the people import make a range of days: to 23:59:59
            // of its last day.
            if (Chance(30))
                spec->SetEndDate(spec->StartingAt + 1 + Pick(13));
            if (Chance(20))
                spec->Comment = Chance(50) ? QStringLiteral("Holiday") : QStringLiteral("Away");
        }
        // The pattern is linked from the person; one absence is counted per person, not per range.
        p->MyAbsences = pattern;
        ++fResult.Absences;
    }
}

void TFabricator::MakeTargetsAndPriorities() {
    for (TPerson* p : fIndividuals) {
        if (Chance(10)) {
            TUsageTarget target;
            // A tenth of people get a target of 1 to 3 per month or week, stored as its text.
            target.FixedUsage = 1 + Pick(3);
            target.UsagePeriod = {1, Chance(50) ? ptMonth : ptWeek};
            target.UsageType = Chance(50) ? utAverage : utMaxAnyPeriod;
            p->AddUsageTarget(target.AsString());
        }
        // With more than one weekly event, about one person in eight rates every weekly event with
        // a random priority value from 0 to epVeryHigh.
        if (Chance(12) && fWeekly.size() > 1) {
            for (TDatePattern* event : fWeekly)
                p->AddEvent(event, TEventPriority(Pick(epVeryHigh + 1)));
        }
        // 1 to 13 days, given in hours.
        if (Chance(5))
            p->SetEnforcedBreakHrs(24 * (1 + Pick(13)));
    }
}

void TFabricator::MakeAssociations() {
    auto& constraints = *fRoster.Personnel->Constraints;
    static const TConstraintStrength strengths[] = {csNever, csStrongAnti, csMildAnti,
                                                    csMild,  csStrong,     csAlways};
    // One pair per ten people; a pair drawing the same person twice is dropped, so fewer may be
    // made.
    const int pairs = int(fIndividuals.size()) / 10;
    for (int i = 0; i < pairs && fIndividuals.size() > 1; ++i) {
        TPerson* a = fIndividuals[Pick(int(fIndividuals.size()))];
        TPerson* b = fIndividuals[Pick(int(fIndividuals.size()))];
        if (a == b)
            continue;
        TAssociation* association = constraints.AddItem(0);
        association->Person = a;
        association->Person2 = b;
        association->CompatibleStrength = strengths[Pick(Size(strengths))];
        association->SameRole = Chance(20);
        association->UniDirectional = Chance(15);
        // A quarter are limited to one weekly event.
        if (Chance(25) && !fWeekly.empty())
            association->Event = fWeekly[Pick(int(fWeekly.size()))];
        ++fResult.Associations;
    }
    for (TPerson* h : fHouseholds) {
        if (!Chance(30))
            continue;
        TAssociation* association = constraints.AddItem(0);
        // Household associations set only Person; the household points back through both GrpAssoc
        // and the association's IDX.
        association->Person = h;
        association->CompatibleStrength = Chance(50) ? csStrong : csMild;
        h->GrpAssoc = association;
        h->FGrpAssociationID = association->IDX;
        ++fResult.Associations;
    }
}

void TFabricator::MakeRoleRules() {
    auto& compatible = *fRoster.Roles->CompatibleRoles;
    static const TConstraintStrength strengths[] = {csNever, csMildAnti, csNil, csMild, csStrong};
    // Pairs roles i and i + 1 for i = 0, 3, 6, …: 8 roles give (0,1), (3,4) and (6,7).
    for (std::size_t i = 0; i + 1 < fRoles.size(); i += 3) {
        TRoleConstraint* c = compatible.AddItem(0);
        c->SetRoles(fRoles[i], fRoles[i + 1]);
        c->CompatibleStrength = strengths[Pick(Size(strengths))];
        if (Chance(30) && !fWeekly.empty())
            c->Event = fWeekly.front();
    }
    if (!fHouseholds.empty()) {
        // One at-most-2 restriction on a random household, tied to the first weekly event when
        // there is one, handed to the roster's list.
        auto restriction = std::make_unique<TRestriction>();
        restriction->Group = fHouseholds[Pick(int(fHouseholds.size()))];
        restriction->RestrictionType = rtAtMost;
        restriction->Count = 2;
        if (!fWeekly.empty())
            restriction->Event = fWeekly.front();
        fRoster.Restrictions.push_back(std::move(restriction));
    }
}

// One ready definition of each schedule, address book, label, role-member, profile, inventory
// and analysis report, titled as its kind, so that it always covers the schedule period.
void TFabricator::MakeReports() {
    // Reports select every pattern that is not a role pattern, by IDX.
    QList<int> events;
    for (TDatePattern* event : fRoster.Patterns->Items())
        if (!event->IsRolePattern)
            events << event->IDX;
    struct TKind {
        TReportType Type;
        int Orientation;
        QString Persons;
        int MaxTableCols;
        QString Fields = QString();
    };
    const QString masterCopy = SelectionText(QList<int>{kMasterCopyID});
    // Orientation, persons selection and table columns per kind; Fields is set only for the
    // personnel inventory here and for the personal profile in the switch below.
    const TKind kinds[] = {
        {rtIndividual, 0, kSelectOnRoster, 0}, {rtMaster, 1, masterCopy, 0},
        {rtMasterII, 1, kSelectOnRoster, 9},   {rtCalendar, 1, masterCopy, 7},
        {rtEvent, 0, kSelectOnRoster, 0},      {rtRolePerPage, 0, kSelectOnRoster, 0},
        {rtAddressbookFamily, 0, kSelectAll, 0}, {rtAddressBookSimple, 0, kSelectAll, 0},
        {rtMailingLabels, 0, kSelectAll, 0},   {rtReminderLabels, 0, kSelectOnRoster, 0},
        {rtRoleMembers, 0, kSelectAll, 0},     {rtPersonalProfile, 0, kSelectAll, 0},
        {rtRoleInventory, 0, kSelectAll, 0},
        {rtPersonnelInventory, 1, kSelectAll, 8,
         QStringLiteral(";Fullname;FixedPhone;Email;Roles;")},
        {rtRoleDistribution, 1, kSelectOnRoster, 0},
        {rtEventDistribution, 0, kSelectOnRoster, 0},
        {rtDistributionSummary, 0, kSelectOnRoster, 0},
        {rtActivity, 0, kSelectOnRoster, 0},
        {rtSatisfiedPrefs, 1, kSelectAll, 0},
        {rtAbsences, 0, kSelectAll, 0},
        {rtAbsenceSummary, 1, kSelectAll, 15},
    };
    for (const TKind& kind : kinds) {
        TReportParms* d = fRoster.Reports->AddItem(0);
        d->SetName(ReportTypeTitle(kind.Type));
        d->ReportType = kind.Type;
        d->HideEventName = kind.Type == rtCalendar;
        d->PaperType = 8; // A4
        d->Orientation = kind.Orientation;
        d->NameFormat = nfPrefnameLastname;
        d->DateFormat = 2; // dd-mmm-yy, then the weekday and time
        d->MaxTableCols = kind.MaxTableCols;
        d->Fields = kind.Fields;
        // Every role of a busy parish in a day's box of the calendar wants a smaller type.
        if (kind.Type == rtCalendar)
            d->FontExpansion = 0.7;
        d->Persons = kind.Persons;
        d->Events = SelectionText(events);
        // Every kind selects all roles except the family address book.
        d->Roles = kSelectAll;
        switch (kind.Type) {
        case rtAddressbookFamily:
            // "Clear All" on the roles: the directory lists everyone.
            d->Roles = kSelectNone;
            break;
        case rtMailingLabels:
        case rtReminderLabels:
            // Labels go 30 to a page, 10 rows by 3 columns, with the name over the address or the
            // schedule.
            d->PageRows = 10;
            d->PageColumns = 3;
            d->Template = {QStringLiteral("[Fullname]"), kind.Type == rtMailingLabels
                                                             ? QStringLiteral("[Address]")
                                                             : QStringLiteral("[Schedule]")};
            break;
        case rtPersonalProfile:
            d->Fields = QStringLiteral("Fullname;Address;FixedPhone;Cellphone;Email;Roles;Events;");
            break;
        default:
            break;
        }
        d->ApplyDefaultDates();
    }
}

} // namespace

TFabricateResult FabricateRoster(TRoster& roster, const TFabricateOptions& options) {
    // A new fabricator per call restarts the generator from options.Seed.
    return TFabricator(roster, options).Run();
}
