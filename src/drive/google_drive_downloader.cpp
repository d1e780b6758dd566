/*
 * Turns a sharing link into one blocking download: the link is read first, so an unusable one
 * throws before any transfer exists, and a fresh DriveTransfer then fetches and saves the file.
 */
#include "drive/google_drive_downloader.h"

#include "core/launcher_error.h"
#include "drive/drive_rules.h"
#include "drive/drive_transfer.h"
#include "net/network_policy.h"

GoogleDriveDownloader::GoogleDriveDownloader(DriveSettings settings,
                                             QList<QSslCertificate> extra_ca_certificates)
    : settings(std::move(settings))
    , extra_ca_certificates(std::move(extra_ca_certificates))
{
}

void GoogleDriveDownloader::download(const QString& sharing_url, const QString& target_path) const
{
    const drive_rules::LinkReading link = drive_rules::read_sharing_link(sharing_url);
    if (!link.file)
        throw LauncherError(link.error);
    network_policy::use_system_proxies();
    // Only the identifier is taken from the link: the request goes to the download host.
    DriveTransfer transfer(settings, extra_ca_certificates, target_path);
    // The transfer holds references to this object's settings and certificates, so it stays local
    // to the call.
    transfer.run(drive_rules::download_url(settings.download_base, *link.file));
}
