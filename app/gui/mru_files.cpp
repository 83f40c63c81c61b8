/*
 * Keeps the recent-file list in memory, loads and saves it through the user configuration, and
 * mirrors it as numbered actions in an attached menu. Every change (Add, Remove, Clear, Prune,
 * Read, Attach) ends in Rebuild, which drops the old actions and makes new ones after the anchor,
 * so the menu always follows fFiles. Read prefers the user configuration section and falls back to
 * the older store. Write empties the section and then writes File1 to FileN between BeginUpdate
 * and EndUpdate. A click emits FileClicked only while the list is enabled.
 */
#include "app/gui/mru_files.h"

#include <QAction>
#include <QMenu>

#include "foundation/config.h"
#include "foundation/ini_file.h"

namespace {

const QString kSection = QStringLiteral("MRUFiles");

QString ValueName(int n) {
    return QStringLiteral("File%1").arg(n);
}

// Values File1, File2, ... up to the first empty one; repeats are skipped.
QStringList ReadList(const std::function<QString(const QString&)>& read, int capacity) {
    // Reading goes on past the capacity up to the first empty value; only the adding stops. For
    // example, File1=a.kvr, File2=A.KVR and File3 empty give just "a.kvr".
    QStringList files;
    for (int n = 1;; ++n) {
        const QString name = read(ValueName(n));
        if (name.isEmpty())
            break;
        if (files.size() < capacity && !files.contains(name, Qt::CaseInsensitive))
            files << name;
    }
    return files;
}

} // namespace

TMRUFiles::TMRUFiles(int capacity, QObject* parent) : QObject(parent), fCapacity(capacity) {}

TMRUFiles::~TMRUFiles() = default;

void TMRUFiles::Add(const QString& fileName) {
    if (fileName.isEmpty())
        return;
    // Walking backwards keeps the indices of the entries not yet checked valid while entries are
    // removed.
    for (qsizetype i = fFiles.size() - 1; i >= 0; --i)
        if (fFiles[i].compare(fileName, Qt::CaseInsensitive) == 0)
            fFiles.removeAt(i);
    // Trims to one short of capacity so that the prepend below ends at exactly capacity: with
    // capacity 8 and 8 other names, the oldest goes, 7 stay and the new name makes 8.
    while (fFiles.size() > fCapacity - 1)
        fFiles.removeLast();
    fFiles.prepend(fileName);
    Rebuild();
}

void TMRUFiles::Remove(const QString& fileName) {
    for (qsizetype i = fFiles.size() - 1; i >= 0; --i)
        if (fFiles[i].compare(fileName, Qt::CaseInsensitive) == 0)
            fFiles.removeAt(i);
    Rebuild();
}

void TMRUFiles::Clear() {
    fFiles.clear();
    Rebuild();
}

int TMRUFiles::Prune(const std::function<bool(const QString&)>& keep) {
    const qsizetype before = fFiles.size();
    // The count is taken before removal so that the difference is the number dropped.
    fFiles.removeIf([&keep](const QString& f) { return !keep(f); });
    Rebuild();
    return int(before - fFiles.size());
}

void TMRUFiles::Read() {
    TConfigFiles& config = ConfigFiles();
    TIniFile& user = *config.UserConfig;
    user.Refresh();
    // An empty section counts the same as a missing one, so a list cleared and written out falls
    // back to the older store on the next read.
    if (!user.ReadSection(kSection).isEmpty()) {
        fFiles =
            ReadList([&user](const QString& v) { return user.ReadString(kSection, v, QString()); },
                     fCapacity);
    } else {
        // Older versions kept the list in the registry; it is taken over once, and the next
        // write puts it in the user configuration.
        const TIniFile legacy(config.LegacyStoreFile());
        const QString section = QStringLiteral("HKEY_CURRENT_USER\\") + ProductKey() + kSection;
        fFiles =
            ReadList([&legacy, &section](
                         const QString& v) { return legacy.ReadString(section, v, QString()); },
                     fCapacity);
    }
    Rebuild();
}

bool TMRUFiles::Write() const {
    TConfigFiles& config = ConfigFiles();
    config.BeginUpdate();
    config.UserConfig->Refresh();
    // The section is erased first because ReadList stops only at an empty value: if the list
    // shrank from 5 to 3, File4 and File5 would otherwise stay and be read back.
    config.UserConfig->EraseSection(kSection);
    bool ok = true;
    for (qsizetype i = 0; i < fFiles.size(); ++i)
        ok = config.SaveSetting(hkCurrentUser, ProductKey() + kSection, fFiles[i],
                                ValueName(int(i) + 1)) &&
             ok;
    // EndUpdate runs even when a save failed, and its own result joins the answer.
    return config.EndUpdate() && ok;
}

void TMRUFiles::Attach(QMenu* menu, QAction* anchor) {
    // QPointer members turn null when the menu or anchor is destroyed; Rebuild checks them before
    // use.
    fMenu = menu;
    fAnchor = anchor;
    Rebuild();
}

void TMRUFiles::SetEnabled(bool enabled) {
    fEnabled = enabled;
    for (QAction* a : fActions)
        if (!a->isSeparator())
            a->setEnabled(enabled);
}

void TMRUFiles::Rebuild() {
    // A click on an entry may rebuild the list while that entry's signal is still running.
    for (QAction* a : fActions) {
        if (fMenu)
            fMenu->removeAction(a);
        a->deleteLater();
    }
    fActions.clear();
    if (!fMenu || fFiles.isEmpty())
        return;
    // QMenu inserts before an action; the one after the anchor, or the end.
    QAction* before = nullptr;
    const QList<QAction*> existing = fMenu->actions();
    // When the anchor is missing or not in the menu, before stays null and the entries go at the
    // end of the menu.
    const qsizetype at = fAnchor ? existing.indexOf(fAnchor.data()) : -1;
    if (at >= 0 && at + 1 < existing.size())
        before = existing[at + 1];
    for (qsizetype i = 0; i < fFiles.size(); ++i) {
        // The name is copied into the lambda so that a click reports the file shown, even after
        // fFiles changes.
        const QString file = fFiles[i];
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(file), this);
        action->setObjectName(QStringLiteral("mruFile%1").arg(i + 1));
        action->setStatusTip(QStringLiteral("Opens %1").arg(file));
        action->setToolTip(action->statusTip());
        action->setEnabled(fEnabled);
        connect(action, &QAction::triggered, this, [this, file] {
            // The enabled flag is checked again at click time, which also covers an action
            // triggered by a shortcut while disabled.
            if (fEnabled)
                emit FileClicked(file);
        });
        // Every action goes in before the same action, so the entries keep their order 1, 2, 3 and
        // the separator lands after the last one.
        fMenu->insertAction(before, action);
        fActions << action;
    }
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    fMenu->insertAction(before, separator);
    fActions << separator;
}
