#pragma once

#include "core/launcher_settings.h"
#include "support_servers/local_https_server.h"

// A local stand-in for Google Drive's download service, on a LocalHttpsServer.
class FakeDriveService {
public:
    explicit FakeDriveService(const TestCertificateAuthority& authority);

    // Settings that send the downloader here.
    DriveSettings drive_settings() const;
    LocalHttpsServer& server() { return http_server; }

private:
    LocalHttpsServer http_server;
};
