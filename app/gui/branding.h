#pragma once

#include <QString>

// The branding file lets a reseller rename the product and replace the contact details the
// help menu and support mail use. Read once at start; absent names keep the built-in values.
struct TBranding {
    QString Title;  // the product name shown in titles, captions and messages
    QString ContactPhone;
    QString ContactFax;
    QString SalesEmail;
    QString SupportEmail;
    QString ContactSkype;
    QString HomeUrl;
    QString TechSupportUrl;
    QString DownloadUrl;
};

// The built-in values.
TBranding DefaultBranding();
// Reads name=value lines from file over the built-in values; a missing file changes nothing.
TBranding ReadBranding(const QString& file);

// The branding in force (the built-in one until LoadBranding runs).
const TBranding& Branding();
// Reads the configured branding file into Branding().
void LoadBranding();
void SetBranding(const TBranding& branding);

// The product name in force: "Kestrova" unless the branding file renames it.
QString ProductName();
