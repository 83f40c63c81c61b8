/*
 * Moves people between a roster and files through two dialogs. Import: SetFileName reads the named
 * file, builds one combo per file column to choose the person field it feeds, and shows up to
 * kPreviewLines lines below. The choices come from the stored map when the file is the stored one,
 * or from a proposal otherwise. Accept writes the choices into the roster, runs the person list's
 * import, and restores the old settings if the import refuses. Export: two lists of column titles;
 * Accept writes the chosen columns, titles and flags into the roster and runs ExportDelimited.
 * Both run the core calls inside TCurrentRosterScope.
 */
#include "app/gui/people_exchange_dialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <tuple>

#include "app/gui/branding.h"
#include "app/gui/dialog_parts.h"
#include "document/roster.h"
#include "domain/people_exchange.h"
#include "domain/person_list.h"
#include "foundation/utils.h"

namespace {

// Lines of the import file shown under the column map; enough to recognise the columns.
constexpr int kPreviewLines = 10;

// The core's exchange works on the current roster; the window may be given another one.
class TCurrentRosterScope {
public:
    // Points the global CurrentRoster at the given roster and remembers the previous value. The
    // destructor restores it on every exit from the scope, early returns included. Copying is
    // deleted so the restore happens once.
    explicit TCurrentRosterScope(TRoster& roster) : fPrevious(CurrentRoster) {
        CurrentRoster = &roster;
    }
    ~TCurrentRosterScope() { CurrentRoster = fPrevious; }
    TCurrentRosterScope(const TCurrentRosterScope&) = delete;
    TCurrentRosterScope& operator=(const TCurrentRosterScope&) = delete;

private:
    TRoster* fPrevious;
};

// UserDefinedFields is split on semicolons and blank entries are dropped, so "Age; ;Phone;" gives
// Age and Phone.
QStringList UserFieldNames(const TRoster& roster) {
    QStringList names;
    for (const QString& name : roster.UserDefinedFields.split(u';'))
        if (!name.trimmed().isEmpty())
            names << name.trimmed();
    return names;
}

// A file name as typed or pasted: blanks and the quotes a file manager adds around it go, and
// "~" stands for the home folder.
QString TypedFileName(const QString& text) {
    // Quotes are removed only when both ends carry the same kind: "'my file.csv'" gives my
    // file.csv. "~" and "~/x.csv" expand to the home folder, while "~user" is left as typed.
    QString name = text.trimmed();
    if (name.size() >= 2 && ((name.startsWith(u'"') && name.endsWith(u'"')) ||
                             (name.startsWith(u'\'') && name.endsWith(u'\''))))
        name = name.mid(1, name.size() - 2).trimmed();
    if (name == QLatin1String("~") || name.startsWith(QLatin1String("~/")))
        name = QDir::homePath() + name.mid(1);
    return name;
}

// Two empty names are equal, and an empty name never matches a non-empty one. Other names are
// compared by absolute path, so relative names are resolved against the current folder first.
bool SameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return a == b;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// A file name field with its chooser button beside it.
QLineEdit* NewFileRow(QWidget* parent, QFormLayout* form, const QString& text,
                      const std::function<void()>& choose) {
    // The browse button's connection uses the parent as context, so it ends when the parent is
    // destroyed.
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("edtFileName"));
    QPushButton* browse = NewButton(parent, QStringLiteral("btnBrowse"), QStringLiteral("..."));
    QObject::connect(browse, &QPushButton::clicked, parent, choose);
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(browse);
    form->addRow(text, row);
    return edit;
}

// The action button and Cancel, at the bottom right.
QHBoxLayout* NewActionRow(TrvoForm* form, const QString& name, const QString& text,
                          const std::function<void()>& action) {
    QPushButton* run = NewButton(form, name, text);
    // Import is the default button. The import dialog's event filter keeps Enter in the file box
    // from reaching it.
    run->setDefault(true);
    QPushButton* cancel = NewButton(form, QStringLiteral("btnCancel"), QStringLiteral("Cancel"));
    QObject::connect(run, &QPushButton::clicked, form, action);
    QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(run);
    row->addWidget(cancel);
    return row;
}

} // namespace

// Returns whether people were imported, whatever exec returned. ExportPeople returns whether the
// export settings changed, not whether a file was written.
bool ImportPeople(QWidget* parent, TRoster& roster) {
    TfmImportPeople dialog(roster, parent);
    dialog.exec();
    return dialog.PeopleChanged();
}

bool ExportPeople(QWidget* parent, TRoster& roster) {
    TfmExportPeople dialog(roster, parent);
    dialog.exec();
    return dialog.SettingsChanged();
}

// --- import

TfmImportPeople::TfmImportPeople(TRoster& roster, QWidget* parent)
    : TrvoForm(QStringLiteral("ImportPeople"), parent), fRoster(roster),
      fFields(PeopleColumnTitles() + UserFieldNames(roster)) {
    // fFields holds the built-in column titles followed by the roster's user fields. Each combo's
    // data is an index into that list.
    setObjectName(QStringLiteral("fmImportPeople"));
    setWindowTitle(QStringLiteral("Import People"));
    auto* form = new QFormLayout;
    fFile = NewFileRow(this, form, QStringLiteral("Import from"), [this] { ChooseFile(); });
    // A typed path shows its preview when the box is left or Enter is pressed there; Enter
    // does not import at once.
    connect(fFile, &QLineEdit::editingFinished, this, [this] { LoadTyped(); });
    // The filter catches Return and Enter in the file box, so they load the preview instead of
    // pressing Import.
    fFile->installEventFilter(this);
    fGrid = new QTableWidget(this);
    fGrid->setObjectName(QStringLiteral("grdColumns"));
    fGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fGrid->verticalHeader()->hide();
    fFirstLineLabels =
        NewCheckBox(this, QStringLiteral("chkFirstLineLabels"),
                    QStringLiteral("First line holds labels"), roster.FirstLineLabels);
    fAutoCreateHousehold =
        NewCheckBox(this, QStringLiteral("chkAutoCreateHousehold"),
                    QStringLiteral("Create households automatically"), roster.AutoCreateHousehold);
    fDeleteOld = NewCheckBox(this, QStringLiteral("chkImportDeleteOldRecords"),
                             QStringLiteral("Delete old records"), roster.ImportDeleteOldRecords);
    fAutoImport = NewCheckBox(this, QStringLiteral("chkAutoImport"),
                              QStringLiteral("Import automatically on start"), roster.AutoImport);
    // Toggling the label box only changes which content lines are previewed. The column map is not
    // proposed again.
    connect(fFirstLineLabels, &QCheckBox::toggled, this,
            [this](bool labels) { ShowGrid(labels ? 1 : 0); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Field of each column:"), this));
    layout->addWidget(fGrid, 1);
    auto* checks = new QGridLayout;
    checks->addWidget(fFirstLineLabels, 0, 0);
    checks->addWidget(fAutoCreateHousehold, 0, 1);
    checks->addWidget(fDeleteOld, 1, 0);
    checks->addWidget(fAutoImport, 1, 1);
    layout->addLayout(checks);
    layout->addLayout(NewActionRow(this, QStringLiteral("btnImport"), QStringLiteral("Import"),
                                   [this] { Accept(); }));
    // Opening the dialog loads the stored import file, so its map and preview show at once.
    SetFileName(roster.ImportPeopleFile);
}

QString TfmImportPeople::FileFilter() {
    // Delimited text is what people import nearly always: it comes first.
    return QStringLiteral("Tab/comma delimited text (*.csv *.txt *.CSV *.TXT);;") +
           ProductName() + QStringLiteral(" Files (*.ros)");
}

void TfmImportPeople::ChooseFile() {
    const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Import People"),
                                                      FolderOf(FileName()), FileFilter());
    if (!name.isEmpty())
        SetFileName(name);
}

// The choice between a roster file and delimited text rests only on the extension, compared in
// upper case, so "people.ros" counts as a roster file.
bool TfmImportPeople::IsRosterFile() const {
    return UpperExt(FileName()) == QLatin1String("ROS");
}

// Return and Enter in the file box are consumed after loading. Every other event goes to the base
// filter.
bool TfmImportPeople::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fFile && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            LoadTyped();
            return true;
        }
    }
    return TrvoForm::eventFilter(watched, event);
}

// A reload happens only when the cleaned name differs from the last one loaded. Leaving the box or
// pressing Enter again therefore keeps the user's combo choices.
void TfmImportPeople::LoadTyped() {
    const QString name = TypedFileName(fFile->text());
    if (name != fLoaded)
        SetFileName(name);
}

// Everything is cleared before the file is read, so a file that is not found leaves an empty,
// disabled-free grid with no map. For a roster file the grid and the label box are disabled and no
// delimited file is read.
void TfmImportPeople::SetFileName(const QString& name) {
    fLoaded = name;
    fFile->setText(name);
    fMap.clear();
    fContent.clear();
    fGrid->clear();
    fGrid->setRowCount(0);
    fGrid->setColumnCount(0);
    const bool delimited = !IsRosterFile();
    fGrid->setEnabled(delimited);
    fFirstLineLabels->setEnabled(delimited);
    // The file is read inside the scope, so any use of the current roster while reading sees this
    // dialog's roster.
    const TImportFile file = [&] {
        TCurrentRosterScope scope(fRoster);
        return delimited ? TImportFile(name) : TImportFile();
    }();
    if (!file.Exists())
        return;

    // The stored map belongs to the stored file; another file gets a fresh proposal.
    const bool stored =
        SameFile(name, fRoster.ImportPeopleFile) && !fRoster.ImportColumns.isEmpty();
    const QString columns = stored ? fRoster.ImportColumns
                                   : ProposeImportColumns(file.Columns, UserFieldNames(fRoster));
    // Signals are blocked so setting the box does not run the toggled handler. The preview is
    // drawn once at the end instead.
    fFirstLineLabels->blockSignals(true);
    fFirstLineLabels->setChecked(stored ? fRoster.FirstLineLabels : file.FirstLineLabels);
    fFirstLineLabels->blockSignals(false);

    const int width = static_cast<int>(file.Columns.size());
    fGrid->setColumnCount(width);
    fGrid->setHorizontalHeaderLabels(file.Columns);
    fGrid->setRowCount(1);
    // Row 0 holds one combo per file column. Each combo has "<ignore>" with data -1, then every
    // field with its index as data. Preview rows follow from row 1.
    for (int c = 0; c < width; ++c) {
        auto* combo = new QComboBox(fGrid);
        combo->setObjectName(QStringLiteral("cbxField%1").arg(c));
        combo->addItem(QStringLiteral("<ignore>"), -1);
        for (int f = 0; f < fFields.size(); ++f)
            combo->addItem(fFields[f], f);
        fGrid->setCellWidget(0, c, combo);
        fMap.push_back(combo);
    }
    // Entry f of the parsed map is the file column of field f. Entries outside the file's width
    // are skipped, and a column already given to an earlier field keeps it. For example, "2;-1;0;"
    // puts field 0 on column 2 and field 2 on column 0.
    const std::vector<int> map = ParseImportColumns(columns);
    for (int f = 0; f < static_cast<int>(map.size()) && f < fFields.size(); ++f)
        if (map[f] >= 0 && map[f] < width && ColumnField(map[f]) < 0)
            SetColumnField(map[f], f);
    fContent = file.Content;
    ShowGrid(fFirstLineLabels->isChecked() ? 1 : 0);
}

void TfmImportPeople::ShowGrid(int firstLines) {
    if (fMap.empty())
        return;
    const QStringList& content = fContent;
    const QChar delimiter = DetectDelimiter(content.join(u'\n'));
    const int shown = std::clamp(static_cast<int>(content.size()) - firstLines, 0, kPreviewLines);
    fGrid->setRowCount(1 + shown);
    for (int r = 0; r < shown; ++r) {
        const QStringList cells = SplitDelimitedLine(content[firstLines + r], delimiter);
        for (int c = 0; c < fGrid->columnCount(); ++c)
            fGrid->setItem(1 + r, c, new QTableWidgetItem(cells.value(c)));
    }
}

QString TfmImportPeople::FileName() const {
    return TypedFileName(fFile->text());
}

// Returns -1 for a column outside the combos and for "<ignore>".
int TfmImportPeople::ColumnField(int fileColumn) const {
    if (fileColumn < 0 || fileColumn >= static_cast<int>(fMap.size()))
        return -1;
    return fMap[fileColumn]->currentData().toInt();
}

// An unknown field is not found by findData, and the resulting -1 becomes index 0, "<ignore>".
void TfmImportPeople::SetColumnField(int fileColumn, int field) {
    if (fileColumn < 0 || fileColumn >= static_cast<int>(fMap.size()))
        return;
    QComboBox* combo = fMap[fileColumn];
    combo->setCurrentIndex(std::max(0, combo->findData(field)));
}

// Inverts the combos: for each field in field order, the first file column mapped to it, or -1.
// Columns 0 to field 2, 1 to ignore and 2 to field 0, with three fields, give "2;-1;0;". When two
// columns pick the same field, the later one is dropped.
QString TfmImportPeople::ImportColumns() const {
    std::vector<int> columnOf(fFields.size(), -1);
    for (int c = 0; c < static_cast<int>(fMap.size()); ++c) {
        const int field = ColumnField(c);
        if (field >= 0 && columnOf[field] < 0)
            columnOf[field] = c;
    }
    QString text;
    for (int column : columnOf)
        text += QString::number(column) + u';';
    return text;
}

void TfmImportPeople::StoreSettings() {
    fRoster.ImportPeopleFile = FileName();
    // The map and the labels flag are kept only for delimited files, so choosing a roster file
    // leaves the stored map as it was.
    if (!IsRosterFile()) {
        fRoster.ImportColumns = ImportColumns();
        fRoster.FirstLineLabels = fFirstLineLabels->isChecked();
    }
    fRoster.AutoCreateHousehold = fAutoCreateHousehold->isChecked();
    fRoster.ImportDeleteOldRecords = fDeleteOld->isChecked();
    fRoster.AutoImport = fAutoImport->isChecked();
}

bool TfmImportPeople::Accept() {
    // The map must be of the file named, not of one named before.
    LoadTyped();
    const QString file = FileName();
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        ShowMessageBox(QStringLiteral("The import file is blank or not found"), mtError);
        return false;
    }
    // A refused import (bad rows, or deletions the user did not agree to) leaves the roster as
    // it was, settings included; the window keeps the choices for another try.
    const auto before = std::make_tuple(fRoster.ImportPeopleFile, fRoster.ImportColumns,
                                        fRoster.FirstLineLabels, fRoster.AutoCreateHousehold,
                                        fRoster.ImportDeleteOldRecords, fRoster.AutoImport);
    // The settings go into the roster first because the import calls are given them from the
    // roster's fields.
    StoreSettings();
    bool imported = false;
    {
        TCurrentRosterScope scope(fRoster);
        TPersonList& people = *fRoster.Personnel;
        imported = IsRosterFile()
                       ? people.Import(file, fRoster.AutoCreateHousehold,
                                       fRoster.ImportDeleteOldRecords, fRoster.FirstLineLabels)
                       : people.ImportDelimited(file, fRoster.AutoCreateHousehold,
                                                fRoster.ImportDeleteOldRecords,
                                                fRoster.FirstLineLabels, fRoster.ImportColumns);
    }
    if (!imported) {
        std::tie(fRoster.ImportPeopleFile, fRoster.ImportColumns, fRoster.FirstLineLabels,
                 fRoster.AutoCreateHousehold, fRoster.ImportDeleteOldRecords, fRoster.AutoImport) =
            before;
        return false;
    }
    // Loading another roster's people may bring that file's settings; the user's choice stands.
    StoreSettings();
    // The dialog closes only after a successful import. After a refusal it stays open with the
    // user's choices.
    fPeopleChanged = true;
    ShowMessageBox(QStringLiteral("Import complete"));
    accept();
    return true;
}

// --- export

TfmExportPeople::TfmExportPeople(TRoster& roster, QWidget* parent)
    : TrvoForm(QStringLiteral("ExportPeople"), parent), fRoster(roster),
      fTitles(PeopleColumnTitles().mid(0, icNewID) + UserFieldNames(roster)) {
    // fTitles holds the built-in titles up to icNewID followed by the user fields. Each list item
    // carries its index into fTitles as data.
    setObjectName(QStringLiteral("fmExportPeople"));
    setWindowTitle(QStringLiteral("Export People"));
    fAvailable = new QListWidget(this);
    fAvailable->setObjectName(QStringLiteral("lstAvailable"));
    fChosen = new QListWidget(this);
    fChosen->setObjectName(QStringLiteral("lstChosen"));
    QPushButton* add = NewButton(this, QStringLiteral("btnAddColumn"), QStringLiteral("Add >"));
    QPushButton* remove =
        NewButton(this, QStringLiteral("btnRemoveColumn"), QStringLiteral("< Remove"));
    QPushButton* up = NewButton(this, QStringLiteral("btnMoveUp"), QStringLiteral("Up"));
    QPushButton* down = NewButton(this, QStringLiteral("btnMoveDown"), QStringLiteral("Down"));
    connect(add, &QPushButton::clicked, this, [this] { AddChosen(); });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveChosen(); });
    connect(up, &QPushButton::clicked, this, [this] { MoveChosen(-1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveChosen(1); });
    connect(fAvailable, &QListWidget::itemDoubleClicked, this, [this] { AddChosen(); });
    connect(fChosen, &QListWidget::itemDoubleClicked, this, [this] { RemoveChosen(); });

    auto* columns = new QGridLayout;
    columns->addWidget(new QLabel(QStringLiteral("Available columns"), this), 0, 0);
    columns->addWidget(new QLabel(QStringLiteral("Exported columns, in order"), this), 0, 2);
    columns->addWidget(fAvailable, 1, 0, 4, 1);
    columns->addWidget(add, 1, 1);
    columns->addWidget(remove, 2, 1);
    columns->addWidget(up, 3, 1);
    columns->addWidget(down, 4, 1);
    columns->addWidget(fChosen, 1, 2, 4, 1);

    auto* form = new QFormLayout;
    fFile = NewFileRow(this, form, QStringLiteral("Export to"), [this] { ChooseFile(); });
    fFile->setText(roster.ExportPeopleFile);
    fHouseholds = NewCheckBox(this, QStringLiteral("chkExportHouseholds"),
                              QStringLiteral("Include households"), roster.ExportHouseholds);
    fFirstLineLabels =
        NewCheckBox(this, QStringLiteral("chkExportFirstLineLabels"),
                    QStringLiteral("First line holds labels"), roster.ExportFirstLineLabels);
    fFilePerRole = NewCheckBox(this, QStringLiteral("chkFilePerRole"),
                               QStringLiteral("Also one file per role"), roster.FilePerRole);
    form->addRow(fHouseholds);
    form->addRow(fFirstLineLabels);
    form->addRow(fFilePerRole);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(form);
    layout->addLayout(NewActionRow(this, QStringLiteral("btnExport"), QStringLiteral("Export"),
                                   [this] { Accept(); }));
    // The stored export columns become the chosen list, and every other column goes to the
    // available list.
    SetChosenColumns(ParseImportColumns(roster.ExportColumns));
}

std::vector<int> TfmExportPeople::ChosenColumns() const {
    std::vector<int> columns;
    for (int i = 0; i < fChosen->count(); ++i)
        columns.push_back(fChosen->item(i)->data(Qt::UserRole).toInt());
    return columns;
}

// Rebuilds both lists. Chosen columns keep the given order with out-of-range indexes and
// duplicates dropped, and the rest go to the available list in title order. For example,
// [3,1,3,99] gives chosen 3 then 1.
void TfmExportPeople::SetChosenColumns(const std::vector<int>& columns) {
    fChosen->clear();
    fAvailable->clear();
    std::vector<bool> taken(fTitles.size(), false);
    auto addTo = [this](QListWidget* list, int column) {
        auto* item = new QListWidgetItem(fTitles[column], list);
        item->setData(Qt::UserRole, column);
    };
    for (int column : columns)
        if (column >= 0 && column < fTitles.size() && !taken[column]) {
            taken[column] = true;
            addTo(fChosen, column);
        }
    for (int column = 0; column < fTitles.size(); ++column)
        if (!taken[column])
            addTo(fAvailable, column);
}

// Selected available columns are appended after the chosen ones in selection order. Rebuilding
// through SetChosenColumns moves them out of the available list.
void TfmExportPeople::AddChosen() {
    std::vector<int> columns = ChosenColumns();
    for (const QListWidgetItem* item : fAvailable->selectedItems())
        columns.push_back(item->data(Qt::UserRole).toInt());
    SetChosenColumns(columns);
}

void TfmExportPeople::RemoveChosen() {
    std::vector<int> columns;
    for (int i = 0; i < fChosen->count(); ++i)
        if (!fChosen->item(i)->isSelected())
            columns.push_back(fChosen->item(i)->data(Qt::UserRole).toInt());
    SetChosenColumns(columns);
}

// Moves the current chosen item one row and keeps it current. Nothing happens with no current row
// or at either end.
void TfmExportPeople::MoveChosen(int step) {
    const int from = fChosen->currentRow();
    const int to = from + step;
    if (from < 0 || to < 0 || to >= fChosen->count())
        return;
    fChosen->insertItem(to, fChosen->takeItem(from));
    fChosen->setCurrentRow(to);
}

void TfmExportPeople::SetFileName(const QString& name) {
    fFile->setText(name);
}

QString TfmExportPeople::FileName() const {
    return fFile->text().trimmed();
}

// A cancelled chooser, or an empty name from it, keeps the name already in the box.
void TfmExportPeople::ChooseFile() {
    const auto name = UserInteraction().AskSaveFileName(
        QStringLiteral("Export People"), QStringLiteral("Text files (*.txt)"), FileName());
    if (name && !name->isEmpty())
        SetFileName(*name);
}

// Gives indexes ending in semicolons, such as "3;1;", the same form the constructor parses back.
QString TfmExportPeople::ColumnsText() const {
    QString text;
    for (int column : ChosenColumns())
        text += QString::number(column) + u';';
    return text;
}

// Titles are quoted and joined by tabs in the chosen order.
QString TfmExportPeople::TitlesText() const {
    QStringList titles;
    for (int column : ChosenColumns())
        titles << Quoted(fTitles[column]);
    return titles.join(u'\t');
}

bool TfmExportPeople::Accept() {
    const QString file = FileName();
    if (file.isEmpty()) {
        ShowMessageBox(QStringLiteral("You need to specify a file to export to!"), mtWarning);
        return false;
    }
    if (!ForceFolderFor(file)) {
        ShowMessageBox(QStringLiteral("Unable to create folder for this export file!"), mtError);
        return false;
    }
    // The comparison runs before the roster is overwritten. fSettingsChanged, once true, stays
    // true for the dialog's life, even when the export then fails.
    const bool changed = fRoster.ExportPeopleFile != file ||
                         fRoster.ExportColumns != ColumnsText() ||
                         fRoster.ExportColumnTitles != TitlesText() ||
                         fRoster.ExportHouseholds != fHouseholds->isChecked() ||
                         fRoster.ExportFirstLineLabels != fFirstLineLabels->isChecked() ||
                         fRoster.FilePerRole != fFilePerRole->isChecked();
    fSettingsChanged = fSettingsChanged || changed;
    fRoster.ExportPeopleFile = file;
    fRoster.ExportColumns = ColumnsText();
    fRoster.ExportColumnTitles = TitlesText();
    fRoster.ExportHouseholds = fHouseholds->isChecked();
    fRoster.ExportFirstLineLabels = fFirstLineLabels->isChecked();
    fRoster.FilePerRole = fFilePerRole->isChecked();

    // The settings are already in the roster when ExportDelimited runs. A failed export returns
    // false and the dialog stays open.
    TCurrentRosterScope scope(fRoster);
    if (!fRoster.Personnel->ExportDelimited(QStringLiteral("\t")))
        return false;
    accept();
    return true;
}
