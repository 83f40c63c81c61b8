/*
 * Base dialog for forms that keep their place and settings under their form name. The constructor
 * loads the form's custom settings, and the destructor saves them along with the geometry. On the
 * first show the title is branded and the stored geometry is restored and fitted to the screen;
 * StoreGeometry saves only after that, so a form never shown writes no geometry. F1 opens help
 * when a help context is set, and later title changes are branded again.
 */
#include "app/gui/rvo_form.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>

#include "app/gui/branding.h"
#include "foundation/config.h"
#include "foundation/utils.h"

namespace {

// Generous for the usual window managers (openbox: 1 at the sides, 20 above, 5 below).
constexpr int kFrameBorder = 6;
constexpr int kTitleBarHeight = 32;

} // namespace

// Takes the client geometry without the frame; a window that is maximized counts as maximized even
// when it is also minimized.
TFormGeometry CurrentGeometry(const QWidget* widget) {
    TFormGeometry g;
    const QRect r = widget->geometry();
    g.left = r.x();
    g.top = r.y();
    g.width = r.width();
    g.height = r.height();
    g.windowState = widget->isMaximized()   ? wsMaximized
                    : widget->isMinimized() ? wsMinimized
                                            : wsNormal;
    return g;
}

// Without a screen the area falls back to a fixed 1024x768. Without a real frame the assumed frame
// is 12 pixels wide and 44 tall (32 + 2 × 6), and KeepOnScreen fits the geometry to the area with
// that frame.
void ApplyGeometry(QWidget* widget, TFormGeometry geom) {
    const QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Before it is first shown a window has no frame yet: the window manager's is taken to be
    // a title bar and thin borders.
    QSize frame = widget->frameGeometry().size() - widget->geometry().size();
    if (!widget->testAttribute(Qt::WA_WState_Created) || frame.isEmpty())
        frame = QSize(2 * kFrameBorder, kTitleBarHeight + 2 * kFrameBorder);
    geom = KeepOnScreen(geom, area.x(), area.y(), area.width(), area.height(), frame.width(),
                        frame.height());
    // A window never opens larger than the area, whatever its contents would like.
    widget->setMinimumSize(widget->minimumSize().boundedTo(QSize(geom.width, geom.height)));
    widget->setGeometry(geom.left, geom.top, geom.width, geom.height);
    // The state is added after setGeometry, so the fitted size becomes the normal geometry that
    // un-maximizing returns to.
    if (geom.windowState == wsMaximized)
        widget->setWindowState(widget->windowState() | Qt::WindowMaximized);
    else if (geom.windowState == wsMinimized)
        widget->setWindowState(widget->windowState() | Qt::WindowMinimized);
}

TrvoForm::TrvoForm(const QString& formName, QWidget* parent, int helpContext, bool resizable)
    : QDialog(parent), fFormName(formName), fHelpContext(helpContext), fResizable(resizable) {
    CustomSettings = LoadFormCustom(fFormName);
}

TrvoForm::~TrvoForm() {
    StoreGeometry();
    SaveFormCustom(fFormName, CustomSettings);
}

void TrvoForm::StoreGeometry() {
    if (!fRestored)
        return;
    const TFormGeometry now = CurrentGeometry(this);
    // The last stored geometry, the current one and whether Control is held all go to
    // SaveFormGeometry. fOld then becomes the current one, so the next call compares against what
    // was saved now.
    SaveFormGeometry(fFormName, fOld, now, KeyIsDown(vkControl));
    fOld = now;
}

void TrvoForm::RestoreGeometry() {
    // The designed place is what the form has before it is first shown.
    TFormGeometry designed = CurrentGeometry(this);
    designed.windowState = wsNormal;
    const TFormGeometry stored = LoadFormGeometry(fFormName, designed, fResizable);
    ApplyGeometry(this, stored);
    fOld = CurrentGeometry(this);
    fRestored = true;
}

void TrvoForm::showEvent(QShowEvent* event) {
    if (!fRestored) {
        setWindowTitle(BrandCaption(windowTitle(), kProductName, ProductName()));
        RestoreGeometry();
    }
    QDialog::showEvent(event);
}

void TrvoForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && fHelpContext != 0) {
        ShowHelp(false, fHelpContext);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TrvoForm::changeEvent(QEvent* event) {
    // Before the first show, showEvent does the branding. The comparison stops the loop: setting
    // the title raises another WindowTitleChange, which finds the title already branded and leaves
    // it.
    if (event->type() == QEvent::WindowTitleChange && fRestored) {
        const QString branded = BrandCaption(windowTitle(), kProductName, ProductName());
        if (branded != windowTitle())
            setWindowTitle(branded);
    }
    QDialog::changeEvent(event);
}
