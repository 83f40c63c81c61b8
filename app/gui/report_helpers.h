#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

#include "foundation/user_interaction.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

// "Advanced Filter": builds a people filter condition by condition.
class TfmAdvancedFilter : public QDialog {
    Q_OBJECT
public:
    explicit TfmAdvancedFilter(const QString& expression, QWidget* parent = nullptr);

    QString Expression() const;
    // The condition set in the field, operator and value boxes, appended to the expression.
    void AddCondition();
    // A value typed but not added is offered first.
    void accept() override;

private:
    void FieldChanged();

    QComboBox* fField;
    QCheckBox* fNot;
    QComboBox* fOperator;
    QComboBox* fValue;
    QRadioButton* fAnd;
    QRadioButton* fOr;
    QPushButton* fAdd;
    QPlainTextEdit* fExpression;
};

// "Label Template": a text with field codes ("[Fullname]").
class TfmReportTemplate : public QDialog {
    Q_OBJECT
public:
    explicit TfmReportTemplate(const QStringList& lines, QWidget* parent = nullptr);

    QStringList Lines() const;
    QPlainTextEdit* Editor() const { return fText; }
    // Puts "[field]" at the caret in place of the selection.
    void InsertField(const QString& keyword);
    // A click inside a code selects the whole code.
    void SelectCodeAtCaret();

    // The field codes the pop-up menu offers.
    static QStringList FieldCodes();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* fText;
};

// "Select Properties": the people fields a report lists, in report order.
class TfmSelectPeopleProperties : public QDialog {
    Q_OBJECT
public:
    // fields is a stored selection (";Fullname;Address;").
    TfmSelectPeopleProperties(const QString& fields, const QString& userDefinedFields,
                              QWidget* parent = nullptr);

    QString Fields() const;
    QListWidget* Available() const { return fAvailable; }
    QListWidget* Chosen() const { return fChosen; }
    void MoveRight();
    void MoveLeft();
    void MoveUp();
    void MoveDown();

private:
    QListWidget* fAvailable;
    QListWidget* fChosen;
};

// "Building Report...": a bar and "Cancel". While it exists it takes the run's progress and
// its stop question from the front end; Cancel hides it, which stops the run.
// The definition the e-mail windows hand their hardcopies over in; the report window drops it
// when it is closed.
inline constexpr int kHardCopyID = 999;

class TfmReportProgress : public QDialog, public TForwardingInteraction {
    Q_OBJECT
public:
    explicit TfmReportProgress(QWidget* parent = nullptr);

    void ReportProgress(const QString& text, int percent) override;
    bool StopRequested() override;
    void Cancel();
    bool CancelPressed() const { return fCancelled; }
    QPushButton* CancelButton() const { return fCancel; }

    // Asked at every check, for tests that press Cancel in the middle of a run.
    std::function<void(TfmReportProgress&)> OnCheck;

protected:
    void reject() override;

private:
    QProgressBar* fBar;
    QPushButton* fCancel;
    bool fCancelled = false;
};
