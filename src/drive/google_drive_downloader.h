#pragma once

#include "drive/drive_settings.h"

#include <QList>
#include <QSslCertificate>
#include <QString>

// Saves a publicly shared Google Drive file, given its sharing address in any usual form, to
// a path. Blocks the calling thread. The body streams into a temporary file beside the target,
// which is renamed into place only once the transfer is complete; on any failure nothing is
// left behind and LauncherError carries a one-line message for the user.
class GoogleDriveDownloader {
public:
    GoogleDriveDownloader(DriveSettings settings, QList<QSslCertificate> extra_ca_certificates);

    void download(const QString& sharing_url, const QString& target_path) const;

private:
    DriveSettings settings;
    QList<QSslCertificate> extra_ca_certificates;
};
