#include "support_servers/fake_drive_service.h"

FakeDriveService::FakeDriveService(const TestCertificateAuthority& authority)
    : http_server(authority.issue_server_identity())
{
}

DriveSettings FakeDriveService::drive_settings() const
{
    DriveSettings settings;
    settings.download_base = http_server.url(QStringLiteral("/download"));
    return settings;
}
