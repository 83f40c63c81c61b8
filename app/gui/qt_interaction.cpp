/*
 * Serves the program's user-interaction calls with Qt widgets: message boxes, password and
 * file-name prompts, a backup dialog, progress and stop hooks, key state, a log window created on
 * first use, help, and finding windows by title. Dialogs get the explicit parent when one is set,
 * otherwise the active window. On X11 a separate Xlib connection, opened once, reads the keymap
 * and the window manager's client list; elsewhere those queries find nothing. TBackupDialog hands
 * back the button pressed together with the trimmed target and the reminder choice.
 */
#include "app/gui/qt_interaction.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QRegularExpression>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/branding.h"
#include "app/gui/help_viewer.h"
#include "app/gui/log_window.h"
#include "app/gui/password_dialog.h"
#include "foundation/config.h"
#include "foundation/utils.h"

namespace {

// "xcb" is the name of Qt's X11 platform plugin.
bool OnX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Defined near the end of the file, after the Xlib headers.
bool X11KeyDown(unsigned keysym);

} // namespace

TQtInteraction::TQtInteraction() = default;

// The log window is created without a parent, so nothing else deletes it.
TQtInteraction::~TQtInteraction() {
    delete fLogWindow.data();
}

QWidget* TQtInteraction::DialogParent() const {
    if (fParent)
        return fParent;
    // activeWindow is null when none of the application's windows is active, and the dialog then
    // has no parent.
    return QApplication::activeWindow();
}

TModalResult TQtInteraction::ShowMessage(const QString& caption, const QString& text,
                                         TMsgDlgType type, TMsgButtons buttons) {
    QMessageBox box(DialogParent());
    // An empty caption or kProductName is replaced by ProductName().
    box.setWindowTitle(caption.isEmpty() || caption == kProductName ? ProductName() : caption);
    box.setText(text);
    switch (type) {
    case mtInformation:
        box.setIcon(QMessageBox::Information);
        break;
    case mtWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    case mtError:
        box.setIcon(QMessageBox::Critical);
        break;
    case mtConfirmation:
        box.setIcon(QMessageBox::Question);
        break;
    }
    QMessageBox::StandardButtons offered;
    switch (buttons) {
    case mbOK:
        offered = QMessageBox::Ok;
        break;
    case mbOKCancel:
        offered = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case mbYesNo:
        offered = QMessageBox::Yes | QMessageBox::No;
        break;
    case mbYesNoCancel:
        offered = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    }
    box.setStandardButtons(offered);
    box.exec();
    // clickedButton is null when the box was closed without a button, which ends in the default
    // case.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return mrOK;
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    case QMessageBox::Cancel:
        return mrCancel;
    default:
        break;
    }
    // Closed without a button: the most cautious answer offered.
    if (offered & QMessageBox::Cancel)
        return mrCancel;
    // For example, Yes/No closed without a button gives mrNo, and OK alone gives mrOK.
    if (offered & QMessageBox::No)
        return mrNo;
    return mrOK;
}

std::optional<QString> TQtInteraction::AskPassword(const QString& caption, const QString& label) {
    return AskPasswordDialog(DialogParent(), caption, label);
}

std::optional<QString> TQtInteraction::AskSaveFileName(const QString& caption,
                                                       const QString& filter,
                                                       const QString& suggested) {
    QFileDialog dialog(DialogParent(), caption, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension takes the chosen filter's ("Roster1" saved as HTML is
    // "Roster1.htm"), not always a roster's.
    const auto suffixOf = [](const QString& nameFilter) {
        // The first "*.ext" of the filter: "Personal Profile (*.kvp)" gives "kvp"; a filter with
        // none gives "ros".
        static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
        const QRegularExpressionMatch m = pattern.match(nameFilter);
        return m.hasMatch() ? m.captured(1) : QStringLiteral("ros");
    };
    dialog.setDefaultSuffix(suffixOf(filter));
    // Picking another filter in the dialog switches the suffix to that filter's.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, suffixOf](const QString& chosen) {
                         dialog.setDefaultSuffix(suffixOf(chosen));
                     });
    // Cancelled, or accepted with no file, gives no name.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

TBackupChoice TQtInteraction::AskBackup(const QString& title, const QString& target, bool remind) {
    TBackupDialog dialog(DialogParent(), title, target, remind);
    // The result of exec is not used; Choice reads what Finish recorded.
    dialog.exec();
    return dialog.Choice();
}

void TQtInteraction::ReportProgress(const QString& text, int percent) {
    if (ProgressForwarder)
        ProgressForwarder(text, percent);
}

bool TQtInteraction::StopRequested() {
    // Events are processed first, so a click on a stop control can be delivered during a long
    // loop; with no predicate set, the answer is false.
    QCoreApplication::processEvents();
    return StopPredicate && StopPredicate();
}

// Shift and Control come from Qt's modifier query; F12 is read from the X11 keymap and is never
// down on other platforms.
bool TQtInteraction::KeyIsDown(TKeyCode key) {
    switch (key) {
    case vkShift:
        return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    case vkControl:
        return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    case vkF12:
        return OnX11() && X11KeyDown(0xffc9); // XK_F12
    }
    return false;
}

TfmDebug* TQtInteraction::LogWindow() {
    if (!fLogWindow)
        fLogWindow = new TfmDebug(nullptr);
    return fLogWindow;
}

void TQtInteraction::LogWindowLine(const QString& line) {
    // Every line shows the window if it is hidden.
    TfmDebug* window = LogWindow();
    window->AddLine(line);
    if (!window->isVisible())
        window->show();
}

void TQtInteraction::LogWindowClear() {
    // Clearing does not create the window.
    if (fLogWindow)
        fLogWindow->ClearLines();
}

bool TQtInteraction::ShowHelp(int context, bool wait) {
    return ShowHelpTopic(context, wait);
}

// The application's own visible top-level windows are searched before the desktop's; 0 when
// nothing matches.
quintptr TQtInteraction::FindWindowByTitle(const QString& pattern) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && MatchPattern(w->windowTitle(), pattern))
            return quintptr(w->winId());
    for (const TDesktopWindow& w : DesktopWindows())
        if (MatchPattern(w.title, pattern))
            return w.id;
    return 0;
}

TQtInteraction* QtInteraction() {
    // Null when the installed interaction is not a TQtInteraction.
    return dynamic_cast<TQtInteraction*>(&UserInteraction());
}

TBackupDialog::TBackupDialog(QWidget* parent, const QString& title, const QString& target,
                             bool remind)
    : QDialog(parent) {
    setObjectName(QStringLiteral("fmBackup"));
    setWindowTitle(title);

    auto* label = new QLabel(QStringLiteral("Back up to:"), this);
    fTarget = new QLineEdit(target, this);
    fTarget->setObjectName(QStringLiteral("edtTarget"));
    fTarget->setMinimumWidth(360);
    label->setBuddy(fTarget);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("btnBrowse"));
    // Without auto-default, Enter in the target field triggers Yes, the default, rather than the
    // browse button.
    browse->setAutoDefault(false);
    fRemind = new QCheckBox(QStringLiteral("&Remind to back up on close "), this);
    fRemind->setObjectName(QStringLiteral("chkRemind"));
    fRemind->setChecked(remind);

    auto* box = new QDialogButtonBox(this);
    QPushButton* yes = box->addButton(QDialogButtonBox::Yes);
    yes->setObjectName(QStringLiteral("btnYes"));
    QPushButton* no = box->addButton(QDialogButtonBox::No);
    no->setObjectName(QStringLiteral("btnNo"));
    QPushButton* cancel = box->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    yes->setDefault(true);

    auto* row = new QHBoxLayout;
    row->addWidget(fTarget, 1);
    row->addWidget(browse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(row);
    layout->addWidget(fRemind);
    layout->addWidget(box);

    connect(yes, &QPushButton::clicked, this, [this] { Finish(mrYes); });
    connect(no, &QPushButton::clicked, this, [this] { Finish(mrNo); });
    connect(cancel, &QPushButton::clicked, this, [this] { Finish(mrCancel); });
    connect(browse, &QPushButton::clicked, this, [this] {
        // The save dialog starts from the current target; a cancelled dialog leaves the target
        // unchanged.
        const QString file = QFileDialog::getSaveFileName(this, windowTitle(), fTarget->text());
        if (!file.isEmpty())
            fTarget->setText(file);
    });
}

// Cancel rejects, Yes and No accept; fResult records which of the three was pressed.
void TBackupDialog::Finish(TModalResult result) {
    fResult = result;
    if (result == mrCancel)
        reject();
    else
        accept();
}

TBackupChoice TBackupDialog::Choice() const {
    // Surrounding spaces are trimmed from the target.
    return {fResult, fTarget->text().trimmed(), fRemind->isChecked()};
}

// Xlib's macros (None, Bool, Status, ...) clash with Qt's names, so it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

// One connection of our own: the key map and the window list are read outside Qt's.
Display* X11Display() {
    // Opened on the first call and kept; null off X11 or when the display cannot be opened.
    static Display* display = OnX11() ? XOpenDisplay(nullptr) : nullptr;
    return display;
}

bool X11KeyDown(unsigned keysym) {
    Display* display = X11Display();
    if (!display)
        return false;
    // XQueryKeymap fills 32 bytes, one bit per keycode, 256 in all.
    char keys[32] = {};
    XQueryKeymap(display, keys);
    const KeyCode code = XKeysymToKeycode(display, keysym);
    // Keycode 71 is bit 7 of byte 8; code 0 means the keysym is not on the keyboard.
    return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
}

// A window property as bytes; items receives the number of items of format bits each.
QByteArray WindowProperty(Display* display, Window window, Atom property, Atom type,
                          unsigned long* items = nullptr) {
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QByteArray result;
    // The length is counted in 32-bit units, so up to 1 << 20 of them are asked for.
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, type, &actualType,
                           &actualFormat, &count, &after, &data) == Success &&
        data) {
        // Xlib hands 32-bit items back as longs.
        const int itemSize = actualFormat == 32 ? int(sizeof(long)) : actualFormat / 8;
        result = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count) * itemSize);
        if (items)
            *items = count;
    }
    // Data is freed whatever the call returned.
    if (data)
        XFree(data);
    return result;
}

} // namespace

QList<TDesktopWindow> DesktopWindows() {
    QList<TDesktopWindow> windows;
    Display* display = X11Display();
    if (!display)
        return windows;
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    const Atom wmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom wmPid = XInternAtom(display, "_NET_WM_PID", False);
    unsigned long count = 0;
    // With no _NET_CLIENT_LIST on the root window, count stays 0 and no windows are listed.
    const QByteArray list =
        WindowProperty(display, DefaultRootWindow(display), clientList, XA_WINDOW, &count);
    const auto* ids = reinterpret_cast<const long*>(list.constData());
    for (unsigned long i = 0; i < count; ++i) {
        TDesktopWindow w;
        w.id = quintptr(ids[i]);
        const Window window = Window(ids[i]);
        QByteArray name = WindowProperty(display, window, wmName, utf8);
        // Without _NET_WM_NAME, the older WM_NAME is read; both are decoded as UTF-8.
        if (name.isEmpty())
            name = WindowProperty(display, window, XA_WM_NAME, XA_STRING);
        w.title = QString::fromUtf8(name);
        unsigned long pids = 0;
        const QByteArray pid = WindowProperty(display, window, wmPid, XA_CARDINAL, &pids);
        // The pid is set only when the window has _NET_WM_PID.
        if (pids > 0)
            w.pid = qint64(*reinterpret_cast<const long*>(pid.constData()));
        windows << w;
    }
    return windows;
}
