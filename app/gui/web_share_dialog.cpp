/*
 * Lists the rosters on the web share and, in open mode, takes a check-out or a read-only copy of
 * one; in save mode it takes the check-out of the name to save under. Refresh fills fFiles and the
 * grid from WebShare::ListFiles, and clicking a row copies its name into the name field. accept
 * either lists again with a pattern or handles a file name: it stores the contact details when an
 * update is wanted, then calls WebShare::Open or WebShare::PrepareSave. Only a result from those
 * calls fills fResult and closes with Accepted; otherwise the dialog rejects or stays open.
 */
#include "app/gui/web_share_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/utils.h"

namespace {

QLineEdit* NamedEdit(QWidget* parent, const QString& name, const QString& text) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    return edit;
}

} // namespace

TWebShareDialog::TWebShareDialog(TMode mode, const QString& proposedName, QWidget* parent)
    : QDialog(parent), fMode(mode) {
    setObjectName(QStringLiteral("fmWebShare"));
    setWindowTitle(mode == wmOpen ? QStringLiteral("Open from web")
                                  : QStringLiteral("Save to web"));
    const TWebShare& me = GlobalSettings().WebShare;

    // Six columns, matching the six cells Refresh writes per row; whole-row single selection and
    // no editing, since the grid only shows the listing.
    fGrid = new QTableWidget(0, 6, this);
    fGrid->setObjectName(QStringLiteral("grdFiles"));
    fGrid->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"),
                                      QStringLiteral("Modified"), QStringLiteral("Access By"),
                                      QStringLiteral("Phone"), QStringLiteral("Email")});
    fGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    fGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    fGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fGrid->verticalHeader()->hide();
    fGrid->horizontalHeader()->setStretchLastSection(true);

    fName = NamedEdit(this, QStringLiteral("edtFileName"), proposedName);
    fContact = NamedEdit(this, QStringLiteral("edtContact"), me.Name);
    fPhone = NamedEdit(this, QStringLiteral("edtPhone"), me.Phone);
    fEmail = NamedEdit(this, QStringLiteral("edtEmail"), me.Email);
    fRefresh = new QPushButton(QStringLiteral("Refresh"), this);
    fRefresh->setObjectName(QStringLiteral("btnRefresh"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("File name"), fName);
    // These controls exist only in open mode; in save mode fUpdate, fReadOnly and fOverride stay
    // null, which is why accept tests them before use.
    if (mode == wmOpen) {
        fUpdate = new QRadioButton(QStringLiteral("Update"), this);
        fUpdate->setObjectName(QStringLiteral("rbUpdate"));
        fReadOnly = new QRadioButton(QStringLiteral("Read-Only"), this);
        fReadOnly->setObjectName(QStringLiteral("rbReadOnly"));
        (me.ReadOnly ? fReadOnly : fUpdate)->setChecked(true);
        // The share is read-only on this workstation: no check-out can be taken here.
        fUpdate->setEnabled(!me.ReadOnly);
        fOverride = new QCheckBox(QStringLiteral("Override"), this);
        fOverride->setObjectName(QStringLiteral("chkOverride"));
        auto* access = new QHBoxLayout;
        access->addWidget(fUpdate);
        access->addWidget(fReadOnly);
        access->addWidget(fOverride);
        access->addStretch();
        form->addRow(QStringLiteral("Open for"), access);
    }
    form->addRow(QStringLiteral("Your name"), fContact);
    form->addRow(QStringLiteral("Phone"), fPhone);
    form->addRow(QStringLiteral("Email"), fEmail);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    buttons->addButton(fRefresh, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TWebShareDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(fRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
    // A single click only copies the name; a double click copies it and runs accept at once.
    connect(fGrid, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (QTableWidgetItem* item = fGrid->item(row, 0))
            fName->setText(item->text());
    });
    connect(fGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (QTableWidgetItem* item = fGrid->item(row, 0)) {
            fName->setText(item->text());
            accept();
        }
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fGrid);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(640, 420);
}

int TWebShareDialog::Rows() const {
    return fGrid->rowCount();
}

bool TWebShareDialog::Refresh(const QString& pattern) {
    // An empty pattern keeps the previous one, so Refresh() lists again with the last pattern
    // used, "*.ros" at first.
    if (!pattern.isEmpty())
        fPattern = pattern;
    // The old listing and rows are dropped first, so the grid shows only what this call lists.
    fFiles.clear();
    fGrid->setRowCount(0);
    const bool ok = WebShare::ListFiles(fPattern, fFiles);
    // The hosted service keeps its message credits in the same folder.
    std::erase_if(fFiles, [](const WebShare::TListedFile& f) {
        return f.File.Name.compare(QLatin1String("SMSCredits.txt"), Qt::CaseInsensitive) == 0;
    });
    fGrid->setRowCount(int(fFiles.size()));
    for (int row = 0; row < int(fFiles.size()); ++row) {
        const WebShare::TListedFile& f = fFiles[std::size_t(row)];
        // Sizes are whole kilobytes rounded up: 1 byte and 1024 bytes both give "1 KB", and 1025
        // gives "2 KB". A negative size leaves the cell blank.
        const QString size =
            f.File.Size < 0 ? QString() : QString::number((f.File.Size + 1023) / 1024) + " KB";
        const QStringList cells = {f.File.Name,           size,
                                   f.File.LastModified,   f.Holder.Name,
                                   f.Holder.ContactPhone, f.Holder.ContactEmail};
        for (int c = 0; c < cells.size(); ++c)
            fGrid->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    // In open mode the name field is emptied, so a pattern typed there is not taken for a file
    // name at the next OK.
    if (fMode == wmOpen)
        fName->clear();
    return ok;
}

const WebShare::TListedFile* TWebShareDialog::Listed(const QString& name) const {
    // Names are matched exactly, case included.
    for (const WebShare::TListedFile& f : fFiles) {
        if (f.File.Name == name)
            return &f;
    }
    return nullptr;
}

bool TWebShareDialog::StoreContact() {
    // Works on a copy, so the settings change only when every check passes; a name and either a
    // phone or an email are required. On success only the three contact fields are written back
    // and saved.
    TWebShare me = GlobalSettings().WebShare;
    me.Name = fContact->text().trimmed();
    me.Phone = fPhone->text().trimmed();
    me.Email = fEmail->text().trimmed();
    if (me.Name.isEmpty() || (me.Phone.isEmpty() && me.Email.isEmpty()) || !ValidContact(me)) {
        ShowMessageBox(QStringLiteral("No person or comment is selected!"), mtError, mbOK);
        return false;
    }
    TWebShare& settings = GlobalSettings().WebShare;
    settings.Name = me.Name;
    settings.Phone = me.Phone;
    settings.Email = me.Email;
    GlobalSettings().Save();
    return true;
}

void TWebShareDialog::accept() {
    const QString name = fName->text().trimmed();
    if (name.isEmpty())
        return;
    // A pattern, or anything else that cannot be a file of the share, lists the share with it.
    if (name.contains(u'*') || name.contains(u'?') || !ValidRemoteName(name)) {
        Refresh(name);
        return;
    }
    // Save mode always takes the check-out, but open mode does so only with Update chosen, so a
    // read-only open asks for no contact details.
    const bool update = fMode == wmSave || (fUpdate && fUpdate->isChecked());
    if (update && !StoreContact())
        return;
    std::optional<QString> result;
    if (fMode == wmOpen) {
        // A check-out is taken only for a file in the current listing; otherwise the dialog closes
        // without a result.
        if (update && !Listed(name)) {
            reject();
            return;
        }
        if (BeforeOpen && !BeforeOpen()) {
            reject();
            return;
        }
        result = WebShare::Open(name, update, fOverride && fOverride->isChecked());
    } else {
        result = WebShare::PrepareSave(name);
    }
    if (!result) {
        reject();
        return;
    }
    fResult = *result;
    QDialog::accept();
}
