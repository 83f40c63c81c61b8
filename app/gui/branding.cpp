/*
 * Keeps the branding in force in a function-local static that starts as the built-in values.
 * ReadBranding parses a name=value text file over those defaults. It overrides only the nine names
 * it recognises; unknown names and lines without a name change nothing. LoadBranding and
 * SetBranding each replace the whole static at once.
 */
#include "app/gui/branding.h"

#include <QFile>

#include "foundation/config.h"
#include "foundation/text_codec.h"

namespace {

TBranding& Current() {
    // Initialised on first use, so Branding() called before LoadBranding returns the defaults.
    static TBranding branding = DefaultBranding();
    return branding;
}

}  // namespace

TBranding DefaultBranding() {
    TBranding b;
    b.Title = kProductName;
    b.ContactPhone = QStringLiteral("+44 20 7946 0000");
    b.ContactFax = QString();
    b.SalesEmail = QStringLiteral("sales@kestrova.org");
    b.SupportEmail = QStringLiteral("support@kestrova.org");
    b.ContactSkype = QString();
    b.HomeUrl = QStringLiteral("https://www.kestrova.org/");
    b.TechSupportUrl = QStringLiteral("https://www.kestrova.org/support/");
    b.DownloadUrl = QStringLiteral("https://www.kestrova.org/download/");
    return b;
}

TBranding ReadBranding(const QString& file) {
    TBranding b = DefaultBranding();
    QFile f(file);
    // An empty path or a file that cannot be opened gives the defaults unchanged.
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly))
        return b;
    const QStringList lines = DecodeText(f.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const qsizetype eq = raw.indexOf(QLatin1Char('='));
        // Skips lines with no '=' (eq is -1) and lines starting with '=' (empty name).
        if (eq <= 0)
            continue;
        // Names match case-insensitively after trimming. The value is everything after the first
        // '=', so "home_url = a=b" gives "a=b". A repeated name takes its last value.
        const QString name = raw.left(eq).trimmed().toUpper();
        const QString value = raw.mid(eq + 1).trimmed();
        if (name == QLatin1String("TITLE"))
            b.Title = value.isEmpty() ? kProductName : value;
        else if (name == QLatin1String("CONTACT_PHONE"))
            b.ContactPhone = value;
        else if (name == QLatin1String("CONTACT_FAX"))
            b.ContactFax = value;
        else if (name == QLatin1String("SALES_EMAIL"))
            b.SalesEmail = value;
        else if (name == QLatin1String("SUPPORT_EMAIL"))
            b.SupportEmail = value;
        else if (name == QLatin1String("CONTACT_SKYPE"))
            b.ContactSkype = value;
        else if (name == QLatin1String("HOME_URL"))
            b.HomeUrl = value;
        else if (name == QLatin1String("TECHSUPPORT_URL"))
            b.TechSupportUrl = value;
        else if (name == QLatin1String("DOWNLOAD_URL"))
            b.DownloadUrl = value;
    }
    return b;
}

const TBranding& Branding() { return Current(); }

void LoadBranding() { Current() = ReadBranding(ConfigFiles().ZOVEConfig()); }

void SetBranding(const TBranding& branding) { Current() = branding; }

QString ProductName() { return Current().Title; }
