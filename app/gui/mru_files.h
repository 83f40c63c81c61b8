#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;

// The recent-file list: newest first, at most Capacity() full names, shown as numbered entries
// of the File menu after an anchor action and followed by a separator.
class TMRUFiles : public QObject {
    Q_OBJECT
public:
    explicit TMRUFiles(int capacity = 8, QObject* parent = nullptr);
    ~TMRUFiles() override;

    int Capacity() const { return fCapacity; }
    const QStringList& Files() const { return fFiles; }

    // Removes an equal entry (without case), keeps the newest Capacity() - 1 others and puts
    // the name first; an empty name is ignored.
    void Add(const QString& fileName);
    void Remove(const QString& fileName);
    void Clear();
    // Drops every entry for which keep returns false; the number dropped.
    int Prune(const std::function<bool(const QString&)>& keep);

    // Section "MRUFiles" of the user configuration ("File1", "File2", ...); when that section
    // is empty, the older store's key of the same name.
    void Read();
    bool Write() const;

    // The menu entries go into menu right after anchor; they follow every change.
    void Attach(QMenu* menu, QAction* anchor);
    // Whether the entries can be chosen ("/LOCK" keeps the program on its file); entries made
    // later follow it.
    void SetEnabled(bool enabled);
    bool Enabled() const { return fEnabled; }
    QList<QAction*> Actions() const { return fActions; }

signals:
    void FileClicked(const QString& fileName);

private:
    void Rebuild();

    int fCapacity;
    QStringList fFiles;
    QPointer<QMenu> fMenu;
    QPointer<QAction> fAnchor;
    QList<QAction*> fActions;
    bool fEnabled = true;
};
