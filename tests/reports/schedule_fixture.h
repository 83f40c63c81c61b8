#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <memory>

#include "document/report_selection.h"
#include "reports/schedule_reports.h"
#include "tests/engine/engine_fixture.h"
#include "tests/reports/poppler.h"

// A small parish in June 2024 with a report clock fixed at 1 July 2024 09:30: Mass at 10:00 and
// a Vigil at 18:00 every day, a reader and an usher, the Smith household (Ann and Bob) and Cat.
// Run builds a stored definition as the report dialog's "OK" does and keeps the run, so its
// PDFs can be read before they are cleaned up.
class ScheduleReportFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        SetReportClock([] { return QDateTime(QDate(2024, 7, 1), QTime(9, 30)); });
        roster.OrgTitle = QStringLiteral("St Anne's");
        mass = DailyEvent(QStringLiteral("Mass"), 10, 1);
        vigil = DailyEvent(QStringLiteral("Vigil"), 18, 1);
        reader = Role(QStringLiteral("Reader"));
        usher = Role(QStringLiteral("Usher"));
        ann = Person(QStringLiteral("Smith"), QStringLiteral("Ann"));
        bob = Person(QStringLiteral("Smith"), QStringLiteral("Bob"));
        cat = Person(QStringLiteral("Jones"), QStringLiteral("Cat"));
        smiths = Household(QStringLiteral("Smiths"), {ann, bob});
    }

    void TearDown() override {
        run.reset();
        selection.reset();
        SetReportClock({});
        EngineFixture::TearDown();
    }

    void Serve(TPerson* who, TRole* role, int day, TDatePattern* event = nullptr) {
        event = event ? event : mass;
        Slot(role, At(2024, 6, day, event == mass ? 10 : 18), event)->AddOccupant(who);
    }

    // A definition over 1-3 June of the Mass, every role, in "Firstname Surname".
    TReportParms* Definition(TReportType kind, const QString& title) {
        TReportParms* d = roster.Reports->AddItem(0);
        d->SetName(title);
        d->ReportType = kind;
        d->PaperType = pA4;
        d->NameFormat = nfPrefnameLastname;
        d->DateFormat = 14; // dd-mmm-yyyy
        d->DefaultDates = false;
        d->DateFrom = Day(2024, 6, 1);
        d->DateTo = Day(2024, 6, 3);
        d->Events = SelectionText(QList<int>{mass->IDX});
        d->Roles = kSelectAll;
        d->Persons = kSelectOnRoster;
        return d;
    }

    static QString Ids(std::initializer_list<int> ids) { return SelectionText(QList<int>(ids)); }

    // Builds the report; true when it was not stopped. The preview document is then ended.
    bool Run(const TReportParms& d) {
        run.reset();
        selection = std::make_unique<TReportSelection>(roster);
        selection->Load(d);
        run = std::make_unique<TScheduleReportRun>(roster, d, *selection, preview);
        const bool built = run->Build();
        if (built)
            preview.EndDoc();
        return built;
    }

    QString Text(const QString& pdf, int page = 1) const { return poppler::Text(pdf, page); }
    QString WholeText(const QString& pdf) const {
        QString text;
        for (int page = 1; page <= poppler::Pages(pdf); ++page)
            text += poppler::Text(pdf, page);
        return text;
    }

    TScopedConfig config;
    TPrintPreview preview;
    std::unique_ptr<TReportSelection> selection;
    std::unique_ptr<TScheduleReportRun> run;
    TDatePattern* mass = nullptr;
    TDatePattern* vigil = nullptr;
    TRole* reader = nullptr;
    TRole* usher = nullptr;
    TPerson* ann = nullptr;
    TPerson* bob = nullptr;
    TPerson* cat = nullptr;
    TPerson* smiths = nullptr;
};
