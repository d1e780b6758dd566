#include "drive/google_drive_downloader.h"

#include "core/launcher_error.h"

GoogleDriveDownloader::GoogleDriveDownloader(DriveSettings settings,
                                             QList<QSslCertificate> extra_ca_certificates)
    : settings(std::move(settings))
    , extra_ca_certificates(std::move(extra_ca_certificates))
{
}

void GoogleDriveDownloader::download(const QString&, const QString&) const
{
    throw LauncherError(QStringLiteral("Google Drive downloads are not available yet."));
}
