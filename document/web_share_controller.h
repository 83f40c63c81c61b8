#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "document/file_share.h"
#include "document/web_share_names.h"
#include "document/web_share_transport.h"
#include "foundation/settings.h"

// The web share commands of the File menu without their dialogs: listing the share, opening a
// file from it (for update or read-only), reopening a mirror file, saving to it under a name,
// uploading after every save and giving the check-out back. The window and kestrova-cli both
// call these; questions and messages go through UserInteraction(). They work with the share
// and the contact details of GlobalSettings().WebShare and the process's client.
namespace WebShare {

// "[WebShare] " followed by a file name stands for that file of the mirror folder.
inline const QString kPrefix = QStringLiteral("[WebShare] ");

QString WebName(const QString& remoteName);
// The mirror path for "[WebShare] name", or the path itself.
QString LocalPath(const QString& file);
// The share's name of a web file ("[WebShare] name" or a path in the mirror folder); empty for
// any other file.
QString RemoteNameOf(const QString& file);

struct TListedFile {
    TFileInfo File;
    TWebShareAccessRecord Holder;
};

// The share's files that match the pattern (the dialog's "*.ros"), each with the holder of
// its check-out; false when the share could not be reached or listed.
bool ListFiles(const QString& pattern, std::vector<TListedFile>& files);

// Open, Reopen and PrepareSave take a check-out that the document gives back when it lets go of
// its file (a clear, another file): the window calls them once the open file is closed.

// Open from web: downloads the file into the mirror folder, for update after taking its
// check-out (a held file is refused with the holder's details unless override is confirmed).
// The name to load ("[WebShare] name"), or nothing once the user has been told why.
std::optional<QString> Open(const QString& name, bool forUpdate, bool override);

// Reopen from web: the check-out is taken again when it can be; when someone else holds the
// file the user is told so and gets a read-only copy.
std::optional<QString> Reopen(const QString& file);

// Save to web As: takes the check-out for the name (asking before a file of the share is
// overwritten); the name to save under.
std::optional<QString> PrepareSave(const QString& name);

// After a web file was saved: uploads it while the check-out is this user's, asking "Upload
// failed. Try again?" when the share cannot be reached. When the check-out went to someone
// else, or the share's file changed meanwhile, nothing is overwritten: the saved file is kept
// as a dated copy and the user told where.
bool UploadAfterSave(const QString& file);

// Gives the check-out of a web file back when the mirror's record is this user's. A file with
// changes that never reached the share keeps its check-out, so they can still be uploaded.
bool Release(const QString& file);

// Uploads a local file under its own name while its check-out is this user's. A file the
// share does not have yet is checked out first; one it has must have been checked out (and
// downloaded) before. The mirror follows the share.
bool Put(const QString& localFile);

// Gives back this user's check-out of a file of the share, as the share's record says; false
// (with the reason shown) when the record is someone else's or there is none.
bool ReleaseRemote(const QString& name);

// A web file's access from the mirror's record: read-write only when the record is this user's
// and the share is not read-only on this workstation.
TShareStatus LocalStatus(const QString& file);

// The mirror's record of a web file.
TWebShareAccessRecord LocalRecord(const QString& file);

// Publishes a report file under the server name on the report share (GlobalSettings()
// .ReportShare, an FTP server of the organisation's own); false once the user has been told why.
bool UploadReport(const QString& localFile, const QString& serverName);

} // namespace WebShare
