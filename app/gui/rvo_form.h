#pragma once

#include <QDialog>
#include <QString>

#include "foundation/form_geometry.h"

// The base of the main window's companions, every editor and every dialog that remembers its
// place on screen: the stored place is restored when the form is first shown and written back
// when it closes, F1 opens the form's help topic and the product name in the caption follows
// the branding file. Forms that do not remember their place derive from QDialog directly.
class TrvoForm : public QDialog {
    Q_OBJECT
public:
    // formName is the configuration section ("Form\" + formName); helpContext 0 means no help.
    TrvoForm(const QString& formName, QWidget* parent = nullptr, int helpContext = 0,
             bool resizable = true);
    ~TrvoForm() override;

    const QString& FormName() const { return fFormName; }
    int HelpContext() const { return fHelpContext; }
    void SetHelpContext(int context) { fHelpContext = context; }

    // The form's own stored settings ("Custom"), read on creation and stored on destruction.
    QString CustomSettings;

    // Writes the place now (also done on destruction; a second write stores nothing new).
    void StoreGeometry();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RestoreGeometry();

    QString fFormName;
    int fHelpContext;
    bool fResizable;
    bool fRestored = false;
    TFormGeometry fOld;
};

// The geometry of a top-level widget in the stored form.
TFormGeometry CurrentGeometry(const QWidget* widget);
// Places a top-level widget at a stored geometry, kept on its screen.
void ApplyGeometry(QWidget* widget, TFormGeometry geom);
