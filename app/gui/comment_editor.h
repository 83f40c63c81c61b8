#pragma once

#include <QFrame>
#include <QStringList>

class QComboBox;
class QToolButton;

// The small entry field laid over a schedule cell: a comment text typed or picked from the
// existing ones. Confirming (the button, Enter, or leaving the field) emits Confirmed once;
// Escape emits Cancelled.
class TCommentEditor : public QFrame {
    Q_OBJECT
public:
    TCommentEditor(const QStringList& texts, const QString& current, QWidget* parent = nullptr);

    QComboBox* Combo() const { return fCombo; }
    QString Text() const;
    // Confirms now, as the button does.
    void Confirm();
    void Cancel();

signals:
    void Confirmed(const QString& text);
    void Cancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* fCombo;
    QToolButton* fOK;
    bool fDone = false;
};
