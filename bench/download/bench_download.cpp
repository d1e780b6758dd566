// Download benchmark: a 512 MiB installer from the local fake Drive service, fetched by the
// launcher's downloader and by curl in the same run. Prints both throughputs, their ratio and
// the downloader's peak memory growth (aims: at least 0.9 of curl, under 64 MiB).
#include "drive/google_drive_downloader.h"
#include "support_servers/fake_drive_service.h"
#include "support_servers/test_certificate_authority.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr qint64 FILE_SIZE = 512LL * 1024 * 1024;
const QString FILE_ID = QStringLiteral("1BenchmarkInstaller0123456789abcdef");

// Resident memory figures of this process in KiB, from /proc (Linux only; 0 elsewhere).
qint64 status_kib(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void reset_peak_memory()
{
    QFile clear_refs(QStringLiteral("/proc/self/clear_refs"));
    if (clear_refs.open(QIODevice::WriteOnly))
        clear_refs.write("5");
}

double mib_per_second(qint64 bytes, qint64 milliseconds)
{
    return double(bytes) / (1024.0 * 1024.0) / (double(std::max<qint64>(milliseconds, 1)) / 1000.0);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);

    TestCertificateAuthority authority;
    FakeDriveService drive(authority);
    drive.add_streamed_file(FILE_ID, FILE_SIZE);
    DriveSettings settings = drive.drive_settings();
    settings.data_timeout = DriveSettings().data_timeout;

    QTemporaryDir folder;
    const QString launcher_target = folder.filePath(QStringLiteral("launcher.bin"));
    const QString curl_target = folder.filePath(QStringLiteral("curl.bin"));
    const QString ca_file = folder.filePath(QStringLiteral("ca.pem"));
    {
        QFile pem(ca_file);
        pem.open(QIODevice::WriteOnly);
        pem.write(authority.certificate().toPem());
    }

    GoogleDriveDownloader downloader(settings, drive.ca_certificates());
    reset_peak_memory();
    const qint64 rss_before = status_kib("VmRSS");
    QElapsedTimer timer;
    timer.start();
    downloader.download(FakeDriveService::sharing_link(FILE_ID), launcher_target);
    const qint64 launcher_ms = timer.elapsed();
    const qint64 peak_growth_kib = status_kib("VmHWM") - rss_before;
    const qint64 launcher_size = QFile(launcher_target).size();
    QFile::remove(launcher_target);

    qint64 curl_ms = -1;
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (!curl.isEmpty()) {
        QProcess process;
        timer.restart();
        process.start(curl,
                      {QStringLiteral("-sS"), QStringLiteral("--cacert"), ca_file,
                       QStringLiteral("-o"), curl_target, drive.download_url(FILE_ID).toString()});
        process.waitForFinished(-1);
        curl_ms = timer.elapsed();
        if (process.exitCode() != 0 || QFile(curl_target).size() != FILE_SIZE)
            curl_ms = -1;
    }

    const double launcher_rate = mib_per_second(launcher_size, launcher_ms);
    out << "file: " << FILE_SIZE / (1024 * 1024) << " MiB\n"
        << "launcher: " << launcher_ms << " ms, " << QString::number(launcher_rate, 'f', 1)
        << " MiB/s\n";
    if (curl_ms >= 0) {
        const double curl_rate = mib_per_second(FILE_SIZE, curl_ms);
        out << "curl: " << curl_ms << " ms, " << QString::number(curl_rate, 'f', 1) << " MiB/s\n"
            << "ratio: " << QString::number(launcher_rate / curl_rate, 'f', 2)
            << " of curl's throughput (aim: at least 0.90)\n";
    } else {
        out << "curl: not available\n";
    }
    out << "peak memory growth: " << peak_growth_kib / 1024 << " MiB (aim: under 64 MiB)\n";
    return launcher_size == FILE_SIZE ? 0 : 1;
}
