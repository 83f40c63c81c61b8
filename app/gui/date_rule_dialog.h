#pragma once

#include <QString>

#include "app/gui/rvo_form.h"
#include "domain/date_pattern.h"

class QCheckBox;
class QComboBox;
class TDateField;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TRoster;

// What a pattern stands for, found from where the roster keeps it and who refers to it; for an
// absence, ownerType tells a person's, household's or group's absences apart.
TPatternSource PatternSourceOf(const TRoster& roster, const TDatePattern& pattern,
                               TPersonType* ownerType = nullptr);

// The rule editor for one rule of a pattern. Nothing reaches the rule before Accept succeeds.
class TDateRuleDialog : public TrvoForm {
    Q_OBJECT
public:
    // The pages, in tab order.
    enum TPage { pgDate, pgDaily, pgWeekly, pgMonthly, pgYearly, pgMatch };

    TDateRuleDialog(QWidget* parent, TRoster& roster, TDatePattern& pattern, TDateSpec& spec,
                    bool isNew, TPatternSource source, TPersonType ownerType = ptPerson);

    // Runs the checks in order, showing the first failure; stores the rule when all pass.
    bool Accept();

    TPage Page() const;
    void SetPage(TPage page);

protected:
    void accept() override;

private:
    void BuildControls();
    QWidget* BuildDatePage();
    QWidget* BuildDailyPage();
    QWidget* BuildWeeklyPage();
    QWidget* BuildMonthlyPage();
    QWidget* BuildYearlyPage();
    QWidget* BuildMatchPage();
    void ShowRule();
    void ShowPage(const TDateSpec& s);
    void ShowDuration(double hours);
    void UpdateEnabled();
    bool Check();
    bool PastDateAccepted(double lastDay, const QString& question, const QString& refusal);
    void Store();
    TInterval ChosenInterval() const;
    double DurationHours() const;

    TRoster& fRoster;
    TDatePattern& fPattern;
    TDateSpec& fSpec;
    bool fIsNew;
    TPatternSource fSource;
    double fStartTime = 0;

    QRadioButton* fIncluded;
    QRadioButton* fExcluded;
    QTabWidget* fTabs;
    QLineEdit* fStartTimeEdit;
    QSpinBox* fDuration;
    QComboBox* fDurationUnit;
    TDateField* fAnchor;
    QRadioButton* fSingleDate;
    QRadioButton* fDateRange;
    TDateField* fDate;
    TDateField* fRangeStart;
    TDateField* fRangeEnd;
    QCheckBox* fAllDay;
    QLineEdit* fComment;
    QRadioButton* fDailyEveryX;
    QRadioButton* fDailyWeekdays;
    QSpinBox* fDailyX;
    QSpinBox* fWeeklyX;
    QCheckBox* fDays[7];
    QRadioButton* fMonthlyByDay;
    QRadioButton* fMonthlyByWeekday;
    QSpinBox* fMonthDay;
    QSpinBox* fMonthlyX;
    QComboBox* fWeekday;
    QCheckBox* fWeeks[6];
    QComboBox* fYearMonth;
    QSpinBox* fYearDay;
    QComboBox* fMatchEvent;
};

// The rule editor for one rule of a pattern; isNew: the rule is not yet in the pattern (the
// caller adds it on true). Headings follow the pattern's source.
bool EditDateSpec(QWidget* parent, TRoster& roster, TDatePattern& pattern, TDateSpec& spec,
                  bool isNew);
