/*
 * Lists returned personal profiles from the profile folder and, when web sharing is enabled, from
 * the share, and lets the coordinator compare, apply or delete them against the roster.
 * FindProfiles fills fListed, ShowFiles mirrors it into the file table, and moving the current row
 * runs ShowComparison, which gets a local copy (share files are downloaded into a separate folder)
 * and reads it through TProfileMerge. ProcessSelected applies the selected profiles, saves the
 * roster through the callback given at construction, and only after that removes the profiles
 * without conflicts and drops their kept copies through DropBase. The menu commands that write a
 * person's profile and open the dialog are here too; tests can replace how the dialog is shown.
 */
#include "app/gui/profile_updates.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/gui/branding.h"
#include "app/gui/main_window.h"
#include "app/gui/roster_view.h"
#include "document/ftp_client.h"
#include "document/personal_profile.h"
#include "document/profile_merge.h"
#include "document/roster.h"
#include "document/web_share_controller.h"
#include "document/web_share_names.h"
#include "domain/person.h"
#include "foundation/config.h"
#include "foundation/settings.h"
#include "foundation/user_interaction.h"
#include "foundation/utils.h"

namespace {

// Column indexes of the file table, in the order of the header labels set in the constructor.
enum TFileColumn { fcName, fcCreated, fcLocation, fcStatus };

// Downloads of the share's profiles live apart from the folder's own files, so a download
// never replaces a profile written here under the same name.
QString DownloadFolder() {
    return ProfileFolder() + QStringLiteral("web/");
}

// One group of the comparison: Holds tells from a change's key whether the change belongs here,
// and HouseholdOnly groups are skipped for a person without a household. A change is shown under
// every section whose Holds matches it, and a key matching none is not shown at all.
struct TSection {
    const char* Title;
    std::function<bool(const QString&)> Holds;
    bool HouseholdOnly;
};

// Built once, on first use; the order here is the order of the groups in the comparison table. For
// example, the key "HA" falls under Absences and a key starting "HE" under Events.
const std::vector<TSection>& Sections() {
    static const std::vector<TSection> sections = {
        {"Personal Contacts", [](const QString& k) { return k.startsWith(QLatin1String("C:")); },
         false},
        {"Household Contacts", [](const QString& k) { return k.startsWith(QLatin1String("H:")); },
         true},
        {"Absences",
         [](const QString& k) { return k == QLatin1String("A:") || k == QLatin1String("HA"); },
         false},
        {"Roles", [](const QString& k) { return k.startsWith(QLatin1String("R:")); }, false},
        {"Events",
         [](const QString& k) {
             return k.startsWith(QLatin1String("E:")) || k.startsWith(QLatin1String("HE"));
         },
         false},
        {"Notes", [](const QString& k) { return k == QLatin1String("N"); }, false},
    };
    return sections;
}

// A function-local static, so a runner set by SetProfileUpdatesRunner outlives every dialog; while
// it is empty, AddProfileCommands falls back to exec.
std::function<void(TfmProfileUpdates&)>& Runner() {
    static std::function<void(TfmProfileUpdates&)> runner;
    return runner;
}

// Enabled and selectable but without ItemIsEditable, so neither table can be typed into.
QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

QString ProfileFolder() {
    return ConfigFiles().TempDir() + QStringLiteral("ppmfiles/");
}

// Builds the widgets only; the list stays empty until FindProfiles runs, which AddProfileCommands
// calls straight after construction.
TfmProfileUpdates::TfmProfileUpdates(TRoster& roster, std::function<bool()> saveRoster,
                                     QWidget* parent)
    : QDialog(parent), fRoster(roster), fSaveRoster(std::move(saveRoster)) {
    setObjectName(QStringLiteral("fmProfileUpdates"));
    setWindowTitle(QStringLiteral("Profile Updates"));
    auto* layout = new QVBoxLayout(this);
    // Four columns, matching TFileColumn.
    fFiles = new QTableWidget(0, 4, this);
    fFiles->setObjectName(QStringLiteral("grdFiles"));
    fFiles->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Date Created"),
                                       QStringLiteral("Location"), QStringLiteral("Status")});
    fFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    // ExtendedSelection lets several rows be processed or deleted at once; SelectedRows reads this
    // selection.
    fFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fFiles->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(fFiles);

    fCompareError = new QLabel(this);
    fCompareError->setObjectName(QStringLiteral("lblCompareError"));
    fCompareError->setTextFormat(Qt::PlainText);
    fCompareError->setWordWrap(true);
    layout->addWidget(fCompareError);
    fCompare = new QTableWidget(0, 4, this);
    fCompare->setObjectName(QStringLiteral("grdCompare"));
    fCompare->setHorizontalHeaderLabels({QStringLiteral("Field"), QStringLiteral("Old value"),
                                         QStringLiteral("New value"), QString()});
    fCompare->horizontalHeader()->setStretchLastSection(true);
    fCompare->setWordWrap(true);
    // Stretch factor 1 gives the comparison all spare height.
    layout->addWidget(fCompare, 1);

    auto* buttons = new QHBoxLayout;
    fProcess = new QPushButton(QStringLiteral("Process Selected"), this);
    fProcess->setObjectName(QStringLiteral("btnProcess"));
    fDelete = new QPushButton(QStringLiteral("Delete Seleted"), this);
    fDelete->setObjectName(QStringLiteral("btnDelete"));
    auto* find = new QPushButton(QStringLiteral("Find Profile Updates"), this);
    find->setObjectName(QStringLiteral("btnFind"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(find);
    buttons->addStretch();
    buttons->addWidget(fProcess);
    buttons->addWidget(fDelete);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(find, &QPushButton::clicked, this, &TfmProfileUpdates::FindProfiles);
    connect(fProcess, &QPushButton::clicked, this, [this] { ProcessSelected(); });
    connect(fDelete, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Moving the current row reloads the comparison; ShowFiles blocks the table's signals so a
    // rebuild does not trigger this for each row.
    connect(fFiles, &QTableWidget::currentCellChanged, this, [this] { ShowComparison(); });
    resize(820, 620);
}

TfmProfileUpdates::~TfmProfileUpdates() = default;

// Only Process is disabled; Delete stays usable in read-only mode, and ProcessSelected checks
// fReadOnly itself so a direct call does nothing.
void TfmProfileUpdates::SetReadOnly(bool readOnly) {
    fReadOnly = readOnly;
    fProcess->setEnabled(!readOnly);
}

// Rebuilds the list from scratch, so statuses and tokens from earlier reads are dropped.
void TfmProfileUpdates::FindProfiles() {
    fListed.clear();
    QDir folder(ProfileFolder());
    for (const QFileInfo& info :
         folder.entryInfoList({QStringLiteral("*.kvp")}, QDir::Files | QDir::NoSymLinks,
                              QDir::Name)) {
        // A folder file has a LocalPath and no RemoteName; where the file system gives no birth
        // time, the last modification time is shown.
        fListed.push_back({info.fileName(), info.absoluteFilePath(), QString(),
                           info.birthTime().isValid() ? info.birthTime() : info.lastModified(),
                           QString(), QString()});
    }
    if (GlobalSettings().WebShare.Enabled) {
        std::unique_ptr<TFTPClient>& client = WebShareClient();
        std::vector<TFileInfo> files;
        // If connecting or listing fails, only the folder's files are listed, with no message
        // here.
        if (ConnectWebShare(client, QStringLiteral("List WebShare Files..."), false, false) &&
            client->ListFiles(QStringLiteral("*.kvp"), files)) {
            for (const TFileInfo& f : files) {
                // A name that is not one plain file name never becomes a local path.
                if (f.IsFolder || !ValidRemoteName(f.Name))
                    continue;
                // The shown name carries WebShare::kPrefix to tell it from a folder file of the
                // same name; LocalPath stays empty until LocalCopy downloads it.
                fListed.push_back({WebShare::kPrefix + f.Name, QString(), f.Name, f.Modified,
                                   QString(), QString()});
            }
        }
    }
    ShowFiles();
    // Selecting the first row fires currentCellChanged and so ShowComparison; with no rows, the
    // comparison is cleared directly.
    if (!fListed.empty())
        fFiles->setCurrentCell(0, fcName);
    else
        ShowComparison();
}

void TfmProfileUpdates::ShowFiles() {
    const QSignalBlocker block(fFiles);
    fFiles->setRowCount(static_cast<int>(fListed.size()));
    for (int row = 0; row < fFiles->rowCount(); ++row) {
        const TListed& l = fListed[static_cast<size_t>(row)];
        fFiles->setItem(row, fcName, Cell(l.Shown));
        fFiles->setItem(row, fcCreated,
                        Cell(QLocale().toString(l.Created.toLocalTime(), QLocale::ShortFormat)));
        fFiles->setItem(row, fcLocation,
                        Cell(l.RemoteName.isEmpty() ? FolderOf(l.LocalPath)
                                                    : QStringLiteral("WebShare")));
        fFiles->setItem(row, fcStatus, Cell(l.Status));
    }
}

// Returns at once for a folder file or a share file already downloaded, so each share file is
// fetched at most once per listing; the copy goes to DownloadFolder under the share's name.
bool TfmProfileUpdates::LocalCopy(TListed& listed, QString& error) {
    if (listed.RemoteName.isEmpty() || !listed.LocalPath.isEmpty())
        return true;
    const QString local = DownloadFolder() + listed.RemoteName;
    std::unique_ptr<TFTPClient>& client = WebShareClient();
    if (!QDir().mkpath(DownloadFolder()) ||
        !ConnectWebShare(client, QStringLiteral("Download Profile..."), false, false) ||
        !client->DownloadFileEx(local, listed.RemoteName, false)) {
        // The client's last error is added only when a client exists.
        error = QStringLiteral("%1: could not be downloaded").arg(listed.RemoteName) +
                (client ? QStringLiteral(" (%1)").arg(client->LastResult().Error) : QString());
        return false;
    }
    listed.LocalPath = local;
    return true;
}

void TfmProfileUpdates::ShowComparison() {
    // Cleared first, so a failed read leaves no rows of the previous profile.
    fCompare->setRowCount(0);
    fCompareError->clear();
    const int row = fFiles->currentRow();
    // currentRow is -1 when nothing is current.
    if (row < 0 || row >= static_cast<int>(fListed.size()))
        return;
    TListed& listed = fListed[static_cast<size_t>(row)];
    QString error;
    TProfileMerge merge(fRoster);
    // An error from LocalCopy wins; otherwise the merge's own error is shown.
    if (!LocalCopy(listed, error) || !merge.Read(listed.LocalPath)) {
        // Told in the list, not by a box each time the row is selected.
        listed.Status = error.isEmpty() ? merge.Error() : error;
        fCompareError->setText(listed.Status);
        // The status cell is set directly because ShowFiles is not rerun here.
        if (QTableWidgetItem* status = fFiles->item(row, fcStatus))
            status->setText(listed.Status);
        return;
    }
    // Kept so DropBase knows this entry still depends on the kept copy under that token.
    listed.Token = merge.Token();
    auto add = [this](const QString& field, const QString& old, const QString& now,
                      const QString& status) {
        const int r = fCompare->rowCount();
        fCompare->insertRow(r);
        fCompare->setItem(r, 0, Cell(field));
        fCompare->setItem(r, 1, Cell(old));
        fCompare->setItem(r, 2, Cell(now));
        fCompare->setItem(r, 3, Cell(status));
    };
    // Household-only sections are shown only when the profile's person has a household.
    const bool household = merge.Person()->GetHousehold() != nullptr;
    for (const TSection& section : Sections()) {
        if (section.HouseholdOnly && !household)
            continue;
        bool any = false;
        // Adds a row for each entry of the list that belongs to the section, with the status the
        // given callback builds, and notes that the section had one.
        auto rows = [&](const std::vector<TProfileFieldChange>& list, auto status) {
            for (const TProfileFieldChange& c : list) {
                if (!section.Holds(c.Key))
                    continue;
                any = true;
                add(c.Label, c.Ours, c.Theirs, status(c));
            }
        };
        // Within a section, changes come first, then conflicts, then refused fields; a conflict
        // whose base was empty reads "was empty".
        rows(merge.Changes(), [](const TProfileFieldChange&) { return QStringLiteral("Changed"); });
        rows(merge.Conflicts(), [](const TProfileFieldChange& c) {
            return QStringLiteral("Conflict: changed here too (was %1); not applied")
                .arg(c.Base.isEmpty() ? QStringLiteral("empty") : c.Base);
        });
        rows(merge.Refused(), [](const TProfileFieldChange&) {
            return QStringLiteral("Not applied: not editable or no longer in the roster");
        });
        // A section with no entry gets a single Unchanged row, so every section that applies
        // appears.
        if (!any)
            add(QLatin1String(section.Title), QString(), QString(), QStringLiteral(" Unchanged "));
    }
    fCompare->resizeRowsToContents();
}

// Falls back to the current row when no row is selected; sorted ascending so callers can walk
// backwards and erase without shifting the rows still to do.
std::vector<int> TfmProfileUpdates::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : fFiles->selectionModel()->selectedRows())
        rows.push_back(index.row());
    if (rows.empty() && fFiles->currentRow() >= 0)
        rows.push_back(fFiles->currentRow());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The share copy goes first; if that fails, the local file is kept. A local file that no longer
// exists counts as removed, and for a share file LocalPath is its download, so both copies go.
bool TfmProfileUpdates::RemoveProfile(const TListed& listed, QString& error) {
    if (!listed.RemoteName.isEmpty()) {
        std::unique_ptr<TFTPClient>& client = WebShareClient();
        if (!ConnectWebShare(client, QStringLiteral("Delete Profile..."), false, false) ||
            !client->WSDelete(listed.RemoteName, false)) {
            error = QStringLiteral("%1: could not be removed from the web share").arg(listed.Shown);
            return false;
        }
    }
    if (!listed.LocalPath.isEmpty() && QFileInfo::exists(listed.LocalPath) &&
        !QFile::remove(listed.LocalPath)) {
        error = QStringLiteral("%1: could not be removed").arg(listed.LocalPath);
        return false;
    }
    return true;
}

void TfmProfileUpdates::DropBase(const QString& token) {
    // An empty token means the profile was never read, so there is no kept copy to drop.
    if (token.isEmpty())
        return;
    // Callers erase the entry before calling this; otherwise its own token would always keep the
    // copy.
    for (const TListed& other : fListed)
        if (other.Token == token)
            return;
    TProfileMerge::DropBase(token);
}

bool TfmProfileUpdates::ProcessSelected() {
    if (fReadOnly)
        return false;
    struct TDone {
        size_t index;
        bool conflicts;
    };
    std::vector<TDone> done;
    QStringList problems;
    // Each profile is read and applied to the roster in turn; a failed read skips the row and is
    // reported with the others after the loop.
    for (int row : SelectedRows()) {
        TListed& listed = fListed[static_cast<size_t>(row)];
        QString error;
        TProfileMerge merge(fRoster);
        if (!LocalCopy(listed, error) || !merge.Read(listed.LocalPath)) {
            problems << (error.isEmpty() ? merge.Error() : error);
            listed.Status = QStringLiteral("Not processed");
            continue;
        }
        merge.Apply();
        listed.Token = merge.Token();
        // Remembered with whether conflicts remain, which decides below whether the file is
        // removed.
        done.push_back({static_cast<size_t>(row), !merge.Conflicts().empty()});
    }
    if (!problems.isEmpty())
        ShowMessageBox(problems.join(u'\n'), mtError);
    // False when nothing was applied.
    bool ok = !done.empty();
    // A profile that changed nothing (or only what was applied before) leaves nothing to save;
    // the roster's file already holds all of it.
    if (ok && fRoster.Changed() && !fSaveRoster()) {
        // done is cleared below, so no file is removed while the applied changes exist only in the
        // unsaved roster.
        for (const TDone& d : done)
            fListed[d.index].Status = QStringLiteral("Applied, roster not saved");
        ShowMessageBox(QStringLiteral("The roster could not be saved, so the returned profiles "
                                      "are kept; save the roster and process them again."),
                       mtWarning);
        ok = false;
        done.clear();
    }
    std::vector<size_t> gone;
    QStringList notRemoved;
    for (const TDone& d : done) {
        TListed& listed = fListed[d.index];
        if (d.conflicts) {
            // The person's side of a conflict exists nowhere else: keep it until the coordinator
            // has settled it and deletes the profile.
            listed.Status = QStringLiteral("Processed; conflicts not applied");
            continue;
        }
        QString error;
        // A file that could not be removed stays listed as Processed and is reported after the
        // loop.
        if (RemoveProfile(listed, error)) {
            gone.push_back(d.index);
        } else {
            notRemoved << error;
            listed.Status = QStringLiteral("Processed");
        }
    }
    if (!notRemoved.isEmpty())
        ShowMessageBox(notRemoved.join(u'\n'), mtWarning);
    // Erasing from the highest index down keeps the lower indexes valid: with gone {1, 3}, index 3
    // goes first, then 1.
    std::sort(gone.rbegin(), gone.rend());
    QStringList goneTokens;
    for (size_t index : gone) {
        // Tokens are collected first and dropped only after every gone entry is erased, so a copy
        // is dropped only when no remaining entry holds its token.
        goneTokens << fListed[index].Token;
        fListed.erase(fListed.begin() + static_cast<std::ptrdiff_t>(index));
    }
    for (const QString& token : goneTokens)
        DropBase(token);
    // Keeps the current row's position, clamped to the new last row; an empty list gives -1, which
    // clears the current cell.
    const int current = std::min(fFiles->currentRow(), static_cast<int>(fListed.size()) - 1);
    ShowFiles();
    fFiles->setCurrentCell(current, fcName);
    // Called directly because the current row index may be unchanged while the row now shows
    // another profile.
    ShowComparison();
    return ok;
}

bool TfmProfileUpdates::DeleteSelected() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return false;
    const QString question =
        rows.size() == 1
            ? QStringLiteral("Are you sure you want to remove this file?")
            : QStringLiteral("Are you sure you want to remove these %1 files?").arg(rows.size());
    if (ShowMessageBox(question, mtConfirmation, mbYesNo) != mrYes)
        return false;
    QStringList problems;
    // Backwards through the sorted rows, so erasing a row does not shift those still to do.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        TListed& listed = fListed[static_cast<size_t>(*row)];
        // Only a profile that passes as the one written for its person gives up its copy: a
        // forged file carrying another profile's token must not take that copy with it.
        if (listed.Token.isEmpty() && !listed.LocalPath.isEmpty()) {
            // Only a local file not yet read gets its token here; if the read fails, the token
            // stays empty and DropBase leaves every kept copy alone.
            TProfileMerge merge(fRoster);
            if (merge.Read(listed.LocalPath))
                listed.Token = merge.Token();
        }
        QString error;
        if (RemoveProfile(listed, error)) {
            const QString token = listed.Token;
            // Erased before DropBase so this entry's own token no longer counts as listed.
            fListed.erase(fListed.begin() + *row);
            DropBase(token);
        } else {
            problems << error;
        }
    }
    if (!problems.isEmpty())
        ShowMessageBox(problems.join(u'\n'), mtWarning);
    ShowFiles();
    fFiles->setCurrentCell(fListed.empty() ? -1 : 0, fcName);
    ShowComparison();
    // True only when every removal succeeded; a declined question returns false earlier.
    return problems.isEmpty();
}

bool WriteSelectedProfile(TMainWindow& window) {
    TPerson* person = window.View() ? window.View()->SelectedPerson() : nullptr;
    // Only an entry of type ptPerson can have a profile written.
    if (!person || person->PersonType != ptPerson) {
        ShowMessageBox(QStringLiteral("Please select the person to write a profile for."),
                       mtWarning);
        return false;
    }
    const auto name = UserInteraction().AskSaveFileName(
        QStringLiteral("Write Personal Profile"),
        ProductName() + QStringLiteral(" Personal Profile (*.kvp)"), PPMFilename(*person));
    // A cancelled dialog gives no name, or an empty one, and shows no message.
    if (!name || name->isEmpty())
        return false;
    QString error;
    if (!SavePPMFile(window.Roster(), *person, *name, error)) {
        ShowMessageBox(error, mtError);
        return false;
    }
    window.ShowStatus(QStringLiteral("Profile written: ") + *name);
    return true;
}

void SetProfileUpdatesRunner(std::function<void(TfmProfileUpdates&)> runner) {
    Runner() = std::move(runner);
}

// The actions belong to the window; they and the separator are always added to the menu but
// visible only with the debug or beta switch.
void AddProfileCommands(TMainWindow& window, QMenu* menu) {
    const bool shown = window.CommandLine().Debug || window.CommandLine().Beta;
    auto* write = new QAction(QStringLiteral("Write Personal Profile..."), &window);
    write->setObjectName(QStringLiteral("actWriteProfile"));
    QObject::connect(write, &QAction::triggered, &window,
                     [&window] { WriteSelectedProfile(window); });
    auto* find = new QAction(QStringLiteral("Find Profile Updates"), &window);
    find->setObjectName(QStringLiteral("actFindProfileUpdates"));
    QObject::connect(find, &QAction::triggered, &window, [&window] {
        // A modal dialog on the stack; its save callback is the window's FileSave.
        TfmProfileUpdates dialog(window.Roster(), [&window] { return window.FileSave(); },
                                 &window);
        // Read-only mode is set before the listing so Process is disabled from the start.
        dialog.SetReadOnly(window.ReadOnlyMode());
        dialog.FindProfiles();
        if (Runner())
            Runner()(dialog);
        else
            dialog.exec();
    });
    menu->addSeparator()->setVisible(shown);
    menu->addActions({write, find});
    write->setVisible(shown);
    find->setVisible(shown);
}
