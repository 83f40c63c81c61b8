/*
 * Builds the welcome screen, reads back which of its five choices is picked, saves the start-up
 * checkbox on OK, and copies the sample roster to a free name in the user's documents folder. The
 * constructor creates two groups of radio buttons, the checkbox and OK/Cancel, then picks a
 * starting choice. It bases that choice on whether the last edited file and the sample file exist.
 * Choice() turns the checked buttons into a TWelcomeChoice. CopySampleToDocuments is static and
 * uses no dialog state.
 */
#include "app/gui/welcome_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "app/gui/branding.h"
#include "foundation/config.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"

namespace {

// Parents the button to its group box and names it so it can be found by object name; the caller
// keeps the returned pointer in a field.
QRadioButton* AddChoice(QWidget* parent, QVBoxLayout* layout, const QString& name,
                        const QString& text) {
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(name);
    layout->addWidget(button);
    return button;
}

} // namespace

TWelcomeDialog::TWelcomeDialog(QWidget* parent, const QString& programFolder) : QDialog(parent) {
    setObjectName(QStringLiteral("fmWelcome"));
    const QString product = ProductName();
    setWindowTitle(product);
    // An empty programFolder means the sample is looked for in the global resource folder.
    const QString folder =
        programFolder.isEmpty() ? ConfigFiles().GlobalResourceDir() : programFolder;
    fSampleFile = QDir(folder).filePath(QStringLiteral("Sample.ros"));

    auto* heading = new QLabel(QStringLiteral("Welcome to ") + product, this);
    heading->setObjectName(QStringLiteral("lblWelcome"));
    QFont font = heading->font();
    // The heading is 1.5 times the default size, for example 10 pt becomes 15 pt.
    font.setPointSizeF(font.pointSizeF() * 1.5);
    font.setBold(true);
    heading->setFont(font);

    auto* create =
        new QGroupBox(QStringLiteral("Create a New ") + product + QStringLiteral(" file"), this);
    create->setObjectName(QStringLiteral("grpCreate"));
    auto* createLayout = new QVBoxLayout(create);
    fWizard = AddChoice(create, createLayout, QStringLiteral("rbNewWizard"),
                        QStringLiteral("Create file and show New File Wizard"));
    fNoWizard = AddChoice(create, createLayout, QStringLiteral("rbNewNoWizard"),
                          QStringLiteral("Create file without New File Wizard"));

    auto* open = new QGroupBox(QStringLiteral("Open"), this);
    open->setObjectName(QStringLiteral("grpOpen"));
    auto* openLayout = new QVBoxLayout(open);
    fRecent = AddChoice(open, openLayout, QStringLiteral("rbRecent"),
                        QStringLiteral("Recently edited ") + product + QStringLiteral(" file"));
    fExisting = AddChoice(open, openLayout, QStringLiteral("rbExisting"),
                          QStringLiteral("An existing ") + product + QStringLiteral(" file"));
    fSample = AddChoice(open, openLayout, QStringLiteral("rbSample"),
                        QStringLiteral("Sample ") + product + QStringLiteral(" file"));

    fShowStartup = new QCheckBox(QStringLiteral("Show this screen on start up"), this);
    fShowStartup->setObjectName(QStringLiteral("chkShowStartup"));
    // The checkbox starts from the stored setting, so accepting without touching it keeps the
    // setting as it was.
    fShowStartup->setChecked(GlobalSettings().ShowStartup);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TWelcomeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TWelcomeDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(create);
    layout->addWidget(open);
    layout->addWidget(fShowStartup);
    layout->addWidget(buttons);

    const QString last = GlobalSettings().LastFileName;
    // The recent choice is offered only while the last file name still names an existing regular
    // file. Otherwise it is disabled and the wizard is preselected, so the dialog opens with a
    // choice made.
    if (!last.isEmpty() && QFileInfo(last).isFile()) {
        fRecent->setChecked(true);
    } else {
        fRecent->setEnabled(false);
        fWizard->setChecked(true);
    }
    // Without a Sample.ros in the folder the sample choice cannot be picked.
    fSample->setEnabled(QFileInfo(fSampleFile).isFile());
}

// The first checked button in this order wins. With none of these four checked, the result is
// wcNewWithWizard.
TWelcomeChoice TWelcomeDialog::Choice() const {
    if (fNoWizard->isChecked())
        return wcNewWithoutWizard;
    if (fRecent->isChecked())
        return wcRecent;
    if (fExisting->isChecked())
        return wcExisting;
    if (fSample->isChecked())
        return wcSample;
    return wcNewWithWizard;
}

void TWelcomeDialog::accept() {
    // Sets both the in-memory setting and the stored one, so the choice holds for this session and
    // for the next start. QDialog::accept then closes the dialog as accepted.
    GlobalSettings().ShowStartup = fShowStartup->isChecked();
    TGlobalIO::SaveBoolSetting(QStringLiteral("ShowStartup"), fShowStartup->isChecked());
    QDialog::accept();
}

QString TWelcomeDialog::CopySampleToDocuments(const QString& sample, QString* error) {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a documents location the copy goes to the home folder.
    if (documents.isEmpty())
        documents = QDir::homePath();
    QFile source(sample);
    if (!source.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(sample, source.errorString());
        return QString();
    }
    // The whole sample is read before any folder or copy is made, so a sample that cannot be read
    // leaves nothing behind.
    const QByteArray data = source.readAll();
    if (!QDir().mkpath(documents)) {
        *error = QStringLiteral("%1: the folder cannot be created").arg(documents);
        return QString();
    }
    const QFileInfo info(sample);
    const QString stem = info.completeBaseName();
    const QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    // Tries "Sample.ros", then "Sample (2).ros", "Sample (3).ros" and so on, up to n = 999; a
    // sample without a suffix gives "Sample (2)".
    for (int n = 1; n < 1000; ++n) {
        const QString name = QDir(documents).filePath(
            n == 1 ? stem + ext : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext));
        // NewOnly: a file that appears under this name meanwhile is never written over.
        QFile copy(name);
        if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Only a name that is already taken moves on to the next number; any other open
            // failure ends the copy with its reason.
            if (QFileInfo::exists(name))
                continue;
            *error = QStringLiteral("%1: %2").arg(name, copy.errorString());
            return QString();
        }
        // A short write or failed flush removes the partial copy, so no truncated file is left
        // under that name.
        if (copy.write(data) != data.size() || !copy.flush()) {
            *error = QStringLiteral("%1: %2").arg(name, copy.errorString());
            copy.close();
            copy.remove();
            return QString();
        }
        copy.close();
        return name;
    }
    *error = QStringLiteral("%1: every name for a copy of %2 is taken").arg(documents, stem + ext);
    return QString();
}
