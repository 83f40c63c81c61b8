/*
 * Holds the small dialogs the report dialog opens: a filter builder, a label template editor, a
 * two-list picker of people properties and a progress window. The first three edit a value handed
 * in at construction, and callers read it back (Expression, Lines, Fields) after OK. The progress
 * window is the run's interaction object: the run reports progress and asks StopRequested, which
 * pumps events so Cancel can be clicked mid-run.
 */
#include "app/gui/report_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include "app/gui/dialog_parts.h"
#include "document/report_parms.h"
#include "domain/people_filter.h"
#include "foundation/utils.h"

// --- Advanced Filter

TfmAdvancedFilter::TfmAdvancedFilter(const QString& expression, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmAdvancedFilter"));
    setWindowTitle(QStringLiteral("Advanced Filter"));
    fField = new QComboBox(this);
    fField->setObjectName(QStringLiteral("cbField"));
    fField->addItems(FilterFieldKeywords());
    fNot = NewCheckBox(this, QStringLiteral("chkNot"), QStringLiteral("NOT"), false);
    fOperator = new QComboBox(this);
    fOperator->setObjectName(QStringLiteral("cbOperator"));
    // Each operator's enum value is stored as item data and read back with currentData in
    // AddCondition, so list order need not follow the enum.
    for (TFilterOperator op : {foContains, foMatchPattern, foLessThan, foGreatThan, foEquals})
        fOperator->addItem(FilterOperatorText(op), int(op));
    fValue = new QComboBox(this);
    fValue->setObjectName(QStringLiteral("cbValue"));
    fValue->setEditable(true);
    fAnd = new QRadioButton(QStringLiteral("AND"), this);
    fAnd->setObjectName(QStringLiteral("rbAnd"));
    fAnd->setChecked(true);
    fOr = new QRadioButton(QStringLiteral("OR"), this);
    fOr->setObjectName(QStringLiteral("rbOr"));
    fAdd = NewButton(this, QStringLiteral("btnAdd"), QStringLiteral("Add"));
    fExpression = new QPlainTextEdit(expression, this);
    fExpression->setObjectName(QStringLiteral("edtFilter"));
    QPushButton* clear = NewButton(this, QStringLiteral("btnClearFilter"), QStringLiteral("Clear"));

    auto* condition = new QGridLayout;
    condition->addWidget(new QLabel(QStringLiteral("Field"), this), 0, 0);
    condition->addWidget(new QLabel(QStringLiteral("Condition"), this), 0, 2);
    condition->addWidget(new QLabel(QStringLiteral("Value"), this), 0, 3);
    condition->addWidget(fField, 1, 0);
    condition->addWidget(fNot, 1, 1);
    condition->addWidget(fOperator, 1, 2);
    condition->addWidget(fValue, 1, 3);
    auto* join = new QHBoxLayout;
    join->addWidget(fAnd);
    join->addWidget(fOr);
    join->addStretch();
    join->addWidget(fAdd);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(condition);
    layout->addLayout(join);
    layout->addWidget(new QLabel(QStringLiteral("Filter"), this));
    layout->addWidget(fExpression);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(clear);
    bottom->addStretch();
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    connect(fField, &QComboBox::currentIndexChanged, this, &TfmAdvancedFilter::FieldChanged);
    connect(fAdd, &QPushButton::clicked, this, &TfmAdvancedFilter::AddCondition);
    connect(clear, &QPushButton::clicked, fExpression, &QPlainTextEdit::clear);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmAdvancedFilter::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfmAdvancedFilter::reject);
    // Fills the value suggestions for the first field, since currentIndexChanged does not fire for
    // the item selected at creation.
    FieldChanged();
}

QString TfmAdvancedFilter::Expression() const {
    // simplified() folds newlines and runs of spaces into single spaces, so "A\n  AND B" comes
    // back as "A AND B".
    return fExpression->toPlainText().simplified();
}

void TfmAdvancedFilter::FieldChanged() {
    QString userField;
    // Only the field type is needed here, to pick suggested values; the value edit is then emptied
    // so no suggestion is preselected.
    const TFilterType field = FilterTypeFromKeyword(fField->currentText(), &userField);
    fValue->clear();
    fValue->addItems(FilterFieldValues(field));
    fValue->setCurrentText(QString());
}

void TfmAdvancedFilter::AddCondition() {
    const QString value = fValue->currentText().trimmed();
    if (value.isEmpty())
        return;
    // The filter text quotes values with double quotes and has no way to escape one.
    if (value.contains(u'"')) {
        ShowMessageBox(QStringLiteral("A value cannot hold a double quote (\"): ") + value,
                       mtError);
        return;
    }
    QString userField;
    const TFilterType field = FilterTypeFromKeyword(fField->currentText(), &userField);
    // Whether the expression is still empty is passed to FilterConditionText with the AND/OR
    // choice; the new condition is appended after one space.
    const QString current = Expression();
    const QString condition = FilterConditionText(
        current.isEmpty(), fAnd->isChecked(), field, userField, fNot->isChecked(),
        TFilterOperator(fOperator->currentData().toInt()), value);
    fExpression->setPlainText(current.isEmpty() ? condition : current + u' ' + condition);
    // An empty value box is what accept() reads as "nothing left to add".
    fValue->setCurrentText(QString());
}

void TfmAdvancedFilter::accept() {
    // Yes adds the typed condition, but the dialog stays open if the value is still there because
    // AddCondition refused it; No drops it; Cancel or closing the question keeps the dialog open.
    if (!fValue->currentText().trimmed().isEmpty()) {
        switch (ShowMessageBox(kConditionNotAddedQuestion, mtConfirmation, mbYesNoCancel)) {
        case mrYes:
            AddCondition();
            if (!fValue->currentText().trimmed().isEmpty())
                return;
            break;
        case mrNo:
            break;
        default:
            return;
        }
    }
    QDialog::accept();
}

// --- Label Template

TfmReportTemplate::TfmReportTemplate(const QStringList& lines, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmReportTemplate"));
    setWindowTitle(QStringLiteral("Label Template"));
    // Lines() splits on the same newline, so lines round-trip; an empty list gives "" and comes
    // back as one empty line.
    fText = new QPlainTextEdit(lines.join(u'\n'), this);
    fText->setObjectName(QStringLiteral("edtTemplate"));
    fText->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter is installed on the viewport because a QPlainTextEdit receives its mouse events
    // there.
    fText->viewport()->installEventFilter(this);
    QPushButton* insert =
        NewButton(this, QStringLiteral("btnInsertField"), QStringLiteral("Insert field"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fText);
    auto* row = new QHBoxLayout;
    row->addWidget(insert);
    row->addStretch();
    row->addWidget(buttons);
    layout->addLayout(row);

    connect(fText, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        QMenu* fields = menu.addMenu(QStringLiteral("Insert field"));
        // Each action captures its own code, so choosing it inserts that code at the caret.
        for (const QString& code : FieldCodes())
            fields->addAction(code, this, [this, code] { InsertField(code); });
        menu.exec(fText->mapToGlobal(at));
    });
    connect(insert, &QPushButton::clicked, this, [] {
        ShowMessageBox(QStringLiteral("You can insert field codes into subject or message. To do "
                                      "so right-mouse click in the subject or message body and "
                                      "select a field code to insert."));
    });
    // Cancel keeps the text the editor opened with: the caller reads Lines() only after OK.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QStringList TfmReportTemplate::Lines() const {
    return fText->toPlainText().split(u'\n');
}

QStringList TfmReportTemplate::FieldCodes() {
    QStringList codes;
    // The loop includes ftCustomField itself (<=); Select Properties stops before it and lists the
    // user-defined fields instead.
    for (int f = ftPreferredName; f <= ftCustomField; ++f)
        codes << FilterTypeKeyword(TFilterType(f));
    return codes;
}

void TfmReportTemplate::InsertField(const QString& keyword) {
    // insertText replaces any selection, so a selected code is swapped for the new "[keyword]".
    fText->textCursor().insertText(u'[' + keyword + u']');
}

void TfmReportTemplate::SelectCodeAtCaret() {
    QTextCursor cursor = fText->textCursor();
    const QString line = cursor.block().text();
    const int at = cursor.positionInBlock();
    // Scans left from the caret for '['; meeting ']' first means the caret is not inside a code.
    // In "Dear [Fullname]," with the caret at 7, '[' is found at 5.
    int open = -1;
    for (int i = at - 1; i >= 0; --i) {
        if (line[i] == u']')
            break;
        if (line[i] == u'[') {
            open = i;
            break;
        }
    }
    if (open < 0)
        return;
    int close = -1;
    // Scans right for ']', stopping at a '[' so an unclosed code never reaches into the next one;
    // in the example ']' is at 14.
    for (int i = std::max(at, open + 1); i < line.size(); ++i) {
        if (line[i] == u']') {
            close = i;
            break;
        }
        if (line[i] == u'[')
            break;
    }
    if (close < 0)
        return;
    // In-block offsets are made document positions; the anchor goes at '[' and the caret just past
    // ']', selecting 5..15, "[Fullname]".
    const int start = cursor.block().position();
    cursor.setPosition(start + open);
    cursor.setPosition(start + close + 1, QTextCursor::KeepAnchor);
    fText->setTextCursor(cursor);
}

bool TfmReportTemplate::eventFilter(QObject* watched, QEvent* event) {
    // Only a left-button release with no selection triggers it, so drag selections stay as made;
    // the event is still passed on, not consumed.
    if (watched == fText->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        !fText->textCursor().hasSelection())
        SelectCodeAtCaret();
    return QDialog::eventFilter(watched, event);
}

// --- Select Properties

TfmSelectPeopleProperties::TfmSelectPeopleProperties(const QString& fields,
                                                     const QString& userDefinedFields,
                                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("fmSelectPeopleProperties"));
    setWindowTitle(QStringLiteral("Select Properties"));
    fAvailable = new QListWidget(this);
    fAvailable->setObjectName(QStringLiteral("lstAvailable"));
    fAvailable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fChosen = new QListWidget(this);
    fChosen->setObjectName(QStringLiteral("lstChosen"));
    fChosen->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QStringList all;
    // Offers every standard field before ftCustomField, then each user-defined field under
    // kCustomFieldPrefix; each name goes to the chosen list when the stored selection has it.
    for (int f = ftPreferredName; f < ftCustomField; ++f)
        all << FilterTypeKeyword(TFilterType(f));
    // "Shirt; Diet;" gives two fields, "Shirt" and "Diet": empty parts are skipped and each name
    // is trimmed.
    for (const QString& field : userDefinedFields.split(u';', Qt::SkipEmptyParts))
        all << kCustomFieldPrefix + field.trimmed();
    for (const QString& name : all)
        (SelectionHas(fields, name) ? fChosen : fAvailable)->addItem(name);

    QPushButton* right = NewButton(this, QStringLiteral("btnRight"), QStringLiteral(">"));
    QPushButton* left = NewButton(this, QStringLiteral("btnLeft"), QStringLiteral("<"));
    QPushButton* up = NewButton(this, QStringLiteral("btnUp"), QStringLiteral("Up"));
    QPushButton* down = NewButton(this, QStringLiteral("btnDown"), QStringLiteral("Down"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(right);
    arrows->addWidget(left);
    arrows->addStretch();
    auto* order = new QVBoxLayout;
    order->addStretch();
    order->addWidget(up);
    order->addWidget(down);
    order->addStretch();
    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("Available Properties"), this), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Properties to report"), this), 0, 2);
    lists->addWidget(fAvailable, 1, 0);
    lists->addLayout(arrows, 1, 1);
    lists->addWidget(fChosen, 1, 2);
    lists->addLayout(order, 1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addWidget(buttons);

    connect(right, &QPushButton::clicked, this, &TfmSelectPeopleProperties::MoveRight);
    connect(left, &QPushButton::clicked, this, &TfmSelectPeopleProperties::MoveLeft);
    connect(up, &QPushButton::clicked, this, &TfmSelectPeopleProperties::MoveUp);
    connect(down, &QPushButton::clicked, this, &TfmSelectPeopleProperties::MoveDown);
    // The double-clicked item's argument is dropped; the move acts on the current selection.
    connect(fAvailable, &QListWidget::itemDoubleClicked, this,
            &TfmSelectPeopleProperties::MoveRight);
    connect(fChosen, &QListWidget::itemDoubleClicked, this, &TfmSelectPeopleProperties::MoveLeft);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString TfmSelectPeopleProperties::Fields() const {
    QStringList names;
    for (int i = 0; i < fChosen->count(); ++i)
        names << fChosen->item(i)->text();
    // The stored text is built from the chosen list in its shown order, which is the report order.
    return SelectionText(names);
}

namespace {

void MoveSelected(QListWidget* from, QListWidget* to) {
    // The selection is copied first; each item's row is looked up again at take time because
    // earlier takes shift later rows, and items land at the end of the target.
    const QList<QListWidgetItem*> selected = from->selectedItems();
    for (QListWidgetItem* item : selected)
        to->addItem(from->takeItem(from->row(item)));
}

} // namespace

void TfmSelectPeopleProperties::MoveRight() {
    MoveSelected(fAvailable, fChosen);
}

void TfmSelectPeopleProperties::MoveLeft() {
    MoveSelected(fChosen, fAvailable);
}

void TfmSelectPeopleProperties::MoveUp() {
    const int row = fChosen->currentRow();
    // No current row (-1) or the top row cannot move up; the current row follows the moved item.
    if (row <= 0)
        return;
    fChosen->insertItem(row - 1, fChosen->takeItem(row));
    fChosen->setCurrentRow(row - 1);
}

void TfmSelectPeopleProperties::MoveDown() {
    const int row = fChosen->currentRow();
    // No current row or the last row cannot move down.
    if (row < 0 || row + 1 >= fChosen->count())
        return;
    fChosen->insertItem(row + 1, fChosen->takeItem(row));
    fChosen->setCurrentRow(row + 1);
}

// --- Building Report...

TfmReportProgress::TfmReportProgress(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmReportProgress"));
    setWindowTitle(QStringLiteral("Building Report..."));
    fBar = new QProgressBar(this);
    fBar->setObjectName(QStringLiteral("pbProgress"));
    // The bar is a percentage from 0 to 100.
    fBar->setRange(0, 100);
    fCancel = NewButton(this, QStringLiteral("btnCancel"), QStringLiteral("Cancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fBar);
    layout->addWidget(fCancel, 0, Qt::AlignHCenter);
    connect(fCancel, &QPushButton::clicked, this, &TfmReportProgress::Cancel);
}

void TfmReportProgress::ReportProgress(const QString& text, int percent) {
    // After Cancel, later progress neither shows the window again nor updates it; the first report
    // shows it, non-modal.
    if (fCancelled)
        return;
    if (!isVisible())
        show();
    setWindowTitle(text.isEmpty() ? QStringLiteral("Building Report...") : text);
    // A negative percent changes only the title and leaves the bar where it was.
    if (percent >= 0)
        fBar->setValue(percent);
}

bool TfmReportProgress::StopRequested() {
    // processEvents lets a pending Cancel click run before the flag is read; OnCheck runs after
    // it, so a test's Cancel counts at that same check.
    QCoreApplication::processEvents();
    if (OnCheck)
        OnCheck(*this);
    return fCancelled;
}

void TfmReportProgress::Cancel() {
    fCancelled = true;
    hide();
}

void TfmReportProgress::reject() {
    // Escape or closing the window goes through Cancel, so it stops the run just as the button
    // does.
    Cancel();
}
