/*
 * Provides a small comment editor, an editable combo of existing texts beside an OK button.
 * Confirm and Cancel share the fDone guard, so the editor emits at most one of Confirmed or
 * Cancelled in its lifetime. An event filter on the combo and its line edit turns Enter into
 * Confirm and Escape into Cancel, and turns loss of focus to a widget outside the editor into
 * Confirm.
 */
#include "app/gui/comment_editor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

TCommentEditor::TCommentEditor(const QStringList& texts, const QString& current, QWidget* parent)
    : QFrame(parent), fCombo(new QComboBox(this)), fOK(new QToolButton(this)) {
    setObjectName(QStringLiteral("frmComment"));
    setFrameShape(QFrame::Box);
    fCombo->setObjectName(QStringLiteral("cbComment"));
    fCombo->setEditable(true);
    // Typed text is never added to the list of offered texts.
    fCombo->setInsertPolicy(QComboBox::NoInsert);
    fCombo->addItems(texts);
    // findText gives -1 when the current text is not among the offered ones, which leaves no item
    // selected. setEditText then shows the current text in either case.
    const int at = fCombo->findText(current);
    fCombo->setCurrentIndex(at);
    fCombo->setEditText(current);
    fOK->setObjectName(QStringLiteral("btnCommentOK"));
    fOK->setText(QStringLiteral("OK"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    layout->addWidget(fCombo, 1);
    layout->addWidget(fOK);
    connect(fOK, &QToolButton::clicked, this, &TCommentEditor::Confirm);
    // The filter watches both the line edit and the combo, since key and focus events can reach
    // either of them.
    fCombo->lineEdit()->installEventFilter(this);
    fCombo->installEventFilter(this);
}

QString TCommentEditor::Text() const {
    return fCombo->currentText();
}

void TCommentEditor::Confirm() {
    // Once either signal was emitted, later calls do nothing, so a focus loss after Enter does not
    // confirm a second time.
    if (fDone)
        return;
    fDone = true;
    emit Confirmed(Text());
}

void TCommentEditor::Cancel() {
    if (fDone)
        return;
    fDone = true;
    emit Cancelled();
}

bool TCommentEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Confirm();
            // The key is consumed so the combo does not act on it as well.
            return true;
        }
        if (key == Qt::Key_Escape) {
            Cancel();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving the field confirms, unless the focus only moved within the editor (the
        // drop-down list or the button).
        QWidget* next = QApplication::focusWidget();
        // Focus counts as inside when it stays on the frame, moves to one of its children, or
        // moves into the window of the drop-down list.
        const bool inside = next && (next == this || isAncestorOf(next) ||
                                     next->window() == fCombo->view()->window());
        if (!inside && !fCombo->view()->isVisible())
            Confirm();
    }
    // Other events, and the focus events that did not confirm, continue to the base filter.
    return QFrame::eventFilter(watched, event);
}
