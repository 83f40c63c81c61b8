/*
 * A modeless, read-only message window: lines are appended to a plain-text view and can be
 * cleared, copied to the clipboard, or written to a temporary file handed to the desktop's handler
 * for text files. OpenFile holds that hand-off as a replaceable function, set in the constructor
 * to QDesktopServices::openUrl; OpenInEditor calls whatever it holds and skips the hand-off when
 * it is empty.
 */
#include "app/gui/log_window.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "foundation/config.h"
#include "foundation/utils.h"

TfmDebug::TfmDebug(QWidget* parent) : TrvoForm(QStringLiteral("fmDebug"), parent) {
    setObjectName(QStringLiteral("fmDebug"));
    setWindowTitle(QStringLiteral("Messages"));
    setModal(false);
    resize(600, 400);
    OpenFile = [](const QString& file) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    };

    fMemo = new QPlainTextEdit(this);
    fMemo->setObjectName(QStringLiteral("memMessages"));
    fMemo->setReadOnly(true);
    // Without wrapping each message stays on one line, scrolling sideways when long.
    fMemo->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("btnClear"));
    auto* copy = new QPushButton(QStringLiteral("Copy all"), this);
    copy->setObjectName(QStringLiteral("btnCopyAll"));
    // The desktop's own editor for text files opens the lines, whichever program that is.
    auto* notepad = new QPushButton(QStringLiteral("Open in Text Editor"), this);
    notepad->setObjectName(QStringLiteral("btnOpenInNotepad"));
    // No button is the automatic default, so pressing Enter in the window does not press one of
    // them.
    for (QPushButton* b : {clear, copy, notepad})
        b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clear);
    buttons->addWidget(copy);
    buttons->addWidget(notepad);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fMemo);
    layout->addLayout(buttons);

    connect(clear, &QPushButton::clicked, this, &TfmDebug::ClearLines);
    connect(copy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(Text()); });
    connect(notepad, &QPushButton::clicked, this, [this] { OpenInEditor(); });
}

void TfmDebug::AddLine(const QString& line) {
    fMemo->appendPlainText(line);
}

void TfmDebug::ClearLines() {
    fMemo->clear();
}

QString TfmDebug::Text() const {
    return fMemo->toPlainText();
}

// Returns the written file's path, or empty when there is no temporary name, the file cannot be
// opened, the write falls short or the opener fails; only the last two show a message.
QString TfmDebug::OpenInEditor() {
    const QString file = ConfigFiles().TempFile(QStringLiteral("txt"));
    if (file.isEmpty())
        return QString();
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    const QByteArray text = Text().toUtf8();
    // A short write counts as failure.
    const bool written = out.write(text) == text.size();
    out.close();
    if (!written) {
        ShowMessageBox(QStringLiteral("The messages could not be written to ") + file, mtError);
        return QString();
    }
    // With no OpenFile set the file is still written and its path returned.
    if (OpenFile && !OpenFile(file)) {
        ShowMessageBox(QStringLiteral("No text editor is set up on this desktop to open ") + file,
                       mtWarning);
        return QString();
    }
    return file;
}
