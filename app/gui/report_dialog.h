#pragma once

#include <functional>
#include <memory>

#include "app/gui/rvo_form.h"
#include "document/report_selection.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TfmAdvancedFilter;
class TfmReportProgress;
class TfmReportTemplate;
class TfmSelectPeopleProperties;
class TPrintPreview;
class TRoster;

// "Report Settings": picks a report definition by title, edits it and, with "OK", builds the
// report and shows it in the viewer. The people, events and roles lists are views of a
// TReportSelection, the same model kestrova-cli runs definitions through.
class TfmReport : public TrvoForm {
    Q_OBJECT
public:
    TfmReport(TRoster& roster, TReportFamily family, QWidget* parent = nullptr);
    ~TfmReport() override;

    TReportSelection& Selection() { return *fSelection; }
    // Where the dialog's reports are drawn.
    TPrintPreview& Preview() { return *fPreview; }
    TReportFamily Family() const { return fFamily; }

    // Shows a definition: every control from its fields.
    void LoadDefinition(const TReportParms& definition);
    // Saves the controls into the roster's definition of that title (made when there is
    // none); null for an empty title.
    TReportParms* SaveDefinition();
    // "OK": saves, builds and previews. False when nothing was shown (empty title, a kind that
    // prints nothing, or the run was cancelled).
    bool RunReport();
    // "&Close": saves and closes.
    void CloseDialog();
    // "Delete report definition" (after asking).
    void DeleteDefinition();

    void SetKind(TReportType kind);
    TReportType Kind() const;
    void SetTitle(const QString& title);
    QString Title() const;
    // The options offered, in list order, and whether each is checked.
    QStringList OfferedOptions() const;
    bool OptionChecked(TReportOption option) const;
    void SetOptionChecked(TReportOption option, bool checked);

    // The dialogs this one opens, replaceable for tests; each returns true for OK.
    std::function<bool(TfmAdvancedFilter&)> RunFilterDialog;
    std::function<bool(TfmReportTemplate&)> RunTemplateDialog;
    std::function<bool(TfmSelectPeopleProperties&)> RunPropertiesDialog;
    // Called with the progress window when a run starts.
    std::function<void(TfmReportProgress&)> OnRunStarted;

    QString FilterText() const { return fWork.Filter; }
    QStringList TemplateLines() const { return fWork.Template; }
    QString FieldsText() const { return fWork.Fields; }

    // Opens the filter, template and property editors.
    void EditFilter();
    void EditTemplate();
    void EditProperties();

private:
    void BuildControls();
    void FillLists();
    void RestoreForFamily();
    void ApplyKindState();
    void ShowSelection();
    void TitleEdited(const QString& text);
    void TitleChosen(int index);
    void UnitsChanged();
    void OptionToggled(QListWidgetItem* item);
    void RefillTitles();
    bool IsDefaultTitle(const QString& title) const;
    void StoreControls(TReportParms& d) const;
    void ApplyQuickReport();
    void RememberTitle(const TReportParms& d) const;
    void KeepComposedTexts(const TReportParms& d);

    TRoster& fRoster;
    TReportFamily fFamily;
    std::unique_ptr<TReportSelection> fSelection;
    std::unique_ptr<TPrintPreview> fPreview;
    // The texts and choices of the definition that have no control of their own here.
    TReportParms fWork;
    bool fFilling = false;
    TMarginUnits fUnits = muCentimeters;

    QComboBox* fTitle;
    QComboBox* fKind;
    QGroupBox* fPaperBox;
    QComboBox* fPaper;
    QRadioButton* fPortrait;
    QRadioButton* fLandscape;
    QComboBox* fMarginUnits;
    QLineEdit* fMargins[4];
    QString fMarginTexts[4];
    QSpinBox* fColumns;
    QSpinBox* fRows;
    QLabel* fRowsLabel;
    QComboBox* fNameFormat;
    QComboBox* fDateFormat;
    QComboBox* fMergeRecipient;
    QDateEdit* fFrom;
    QDateEdit* fTo;
    QLineEdit* fFontFactor;
    QListWidget* fOptions;
    QCheckBox* fHideEventName;
    QComboBox* fMeasure;
    QLabel* fMeasureLabel;
    QLineEdit* fMaxCols;
    QLabel* fMaxColsLabel;
    QGroupBox* fRolesBox;
    QListWidget* fRoles;
    QPushButton* fRolesAll;
    QPushButton* fRolesNone;
    QGroupBox* fPeopleBox;
    QListWidget* fPeople;
    QPushButton* fPeopleAll;
    QPushButton* fPeopleNone;
    QPushButton* fPeopleScheduled;
    QPushButton* fFilter;
    QGroupBox* fEventsBox;
    QListWidget* fEvents;
    QPushButton* fEventsAll;
    QPushButton* fEventsNone;
    QPushButton* fProperties;
    QPushButton* fTemplate;
    QPushButton* fOK;
    QPushButton* fClose;
    QPushButton* fDelete;
};

// The "Schedules" menu and the other report families: the dialog, modal.
void ShowReportDialog(QWidget* parent, TRoster& roster, TReportFamily family);
// "Quick Report": the master schedule of the whole period, built at once without the dialog.
bool RunQuickReport(QWidget* parent, TRoster& roster);

// The help topic of the report dialog.
inline constexpr int kReportHelpContext = 600;
