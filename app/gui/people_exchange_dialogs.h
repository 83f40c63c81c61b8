#pragma once

#include <QString>
#include <vector>

#include "app/gui/rvo_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTableWidget;
class QWidget;
class TRoster;

// Shows the import window; true when the import changed the people.
bool ImportPeople(QWidget* parent, TRoster& roster);
// Shows the export window; true when the roster's export settings changed.
bool ExportPeople(QWidget* parent, TRoster& roster);

// Imports people from another roster file or from a delimited file whose columns the user maps
// to the people fields. The settings are kept in the roster, so that the next import (or the
// automatic one on start) maps the same file the same way.
class TfmImportPeople : public TrvoForm {
    Q_OBJECT
public:
    explicit TfmImportPeople(TRoster& roster, QWidget* parent = nullptr);

    // Loads the file's first lines and the map of its columns.
    void SetFileName(const QString& name);
    QString FileName() const;
    // The field a file column maps to: an index of the people columns (then the user-defined
    // fields), or -1 when the column is ignored.
    int ColumnField(int fileColumn) const;
    void SetColumnField(int fileColumn, int field);
    // The map in the stored form: per field the file column holding it, or -1.
    QString ImportColumns() const;

    // Runs the import and closes the window; false when the file is refused.
    bool Accept();
    // The filter of the file dialog of "...", delimited text first.
    static QString FileFilter();
    bool PeopleChanged() const { return fPeopleChanged; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ChooseFile();
    // The file typed into the box, loaded as choosing it does when it is not loaded yet.
    void LoadTyped();
    void ShowGrid(int firstLines);
    void StoreSettings();
    bool IsRosterFile() const;

    TRoster& fRoster;
    QStringList fFields;
    // The file the preview and the map are of.
    QString fLoaded;
    // The import file's lines, for the preview under the column map.
    QStringList fContent;
    QLineEdit* fFile;
    QTableWidget* fGrid;
    std::vector<QComboBox*> fMap;
    QCheckBox* fFirstLineLabels;
    QCheckBox* fAutoCreateHousehold;
    QCheckBox* fDeleteOld;
    QCheckBox* fAutoImport;
    bool fPeopleChanged = false;
};

// Writes the people to a tab-delimited file with the columns the user chose, in the chosen order.
class TfmExportPeople : public TrvoForm {
    Q_OBJECT
public:
    explicit TfmExportPeople(TRoster& roster, QWidget* parent = nullptr);

    // The chosen column indexes, in export order.
    std::vector<int> ChosenColumns() const;
    void SetChosenColumns(const std::vector<int>& columns);
    void SetFileName(const QString& name);
    QString FileName() const;

    // Stores the settings and writes the file(s); false when refused or not written.
    bool Accept();
    bool SettingsChanged() const { return fSettingsChanged; }

private:
    void ChooseFile();
    void AddChosen();
    void RemoveChosen();
    void MoveChosen(int step);
    QString ColumnsText() const;
    QString TitlesText() const;

    TRoster& fRoster;
    QStringList fTitles;
    QListWidget* fAvailable;
    QListWidget* fChosen;
    QLineEdit* fFile;
    QCheckBox* fHouseholds;
    QCheckBox* fFirstLineLabels;
    QCheckBox* fFilePerRole;
    bool fSettingsChanged = false;
};
