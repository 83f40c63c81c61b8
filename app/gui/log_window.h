#pragma once

#include <functional>

#include "app/gui/rvo_form.h"

class QPlainTextEdit;
class QPushButton;

// The "Messages" window: the diagnostic lines of DebugLog.
class TfmDebug : public TrvoForm {
    Q_OBJECT
public:
    explicit TfmDebug(QWidget* parent = nullptr);

    void AddLine(const QString& line);
    void ClearLines();
    QString Text() const;

    // "Open in Text Editor": the text in a new temporary .txt file, opened with the program the
    // desktop associates with it. The file written, empty when none could be written or opened
    // (the user is told which).
    QString OpenInEditor();
    // How the file is opened; the desktop's handler by default.
    std::function<bool(const QString& file)> OpenFile;

private:
    QPlainTextEdit* fMemo = nullptr;
};
