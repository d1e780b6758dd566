// The download benchmark's server, in a process of its own so that its CPU time and memory land
// in neither client's figures: the local fake Drive service with one streamed file. Usage:
// bench_download_server SIZE_BYTES FILE_ID CA_PEM_PATH. Writes its authority's certificate to
// CA_PEM_PATH, then prints "download_base URL", "file_url URL" and "ready", one a line, and
// serves until it is terminated.
#include "support_servers/fake_drive_service.h"
#include "support_servers/test_certificate_authority.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        QTextStream(stderr) << "usage: bench_download_server SIZE_BYTES FILE_ID CA_PEM_PATH\n";
        return 2;
    }
    const qint64 size = arguments[1].toLongLong();
    const QString& file_id = arguments[2];

    TestCertificateAuthority authority;
    FakeDriveService drive(authority);
    drive.add_streamed_file(file_id, size);
    QFile pem(arguments[3]);
    if (!pem.open(QIODevice::WriteOnly) || pem.write(authority.certificate().toPem()) < 0) {
        QTextStream(stderr) << "cannot write " << arguments[3] << '\n';
        return 1;
    }
    pem.close();

    QTextStream out(stdout);
    out << "download_base " << drive.drive_settings().download_base.toString() << '\n'
        << "file_url " << drive.download_url(file_id).toString() << '\n'
        << "ready" << Qt::endl;
    return application.exec();
}
