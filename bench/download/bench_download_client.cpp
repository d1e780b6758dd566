// The download benchmark's launcher client: one download through the launcher's own downloader
// on a worker thread, as a card's install runs it, while the main thread waits in its event
// loop. Usage: bench_download_client DOWNLOAD_BASE SHARING_LINK CA_PEM_PATH TARGET. Prints
// "memory_growth_kib N" (the peak resident memory during the download above the memory before
// it) and "sync_ms T" (the time spent in fdatasync, which QSaveFile's commit calls at the end),
// then exits with 0 when the download succeeded.
#include "core/launcher_error.h"
#include "drive/google_drive_downloader.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <chrono>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<qint64> sync_nanoseconds{0};

// Resident memory figures of this process in KiB, from /proc.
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

// Restarts the peak (VmHWM) from the current resident size.
void reset_peak_memory()
{
    QFile clear_refs(QStringLiteral("/proc/self/clear_refs"));
    if (clear_refs.open(QIODevice::WriteOnly))
        clear_refs.write("5");
}

} // namespace

// Qt's file engine calls the C library's fdatasync when QSaveFile commits; this program's own
// definition comes first in the dynamic linker's search, so the sync is timed where it happens
// without touching the downloader. It makes the same system call.
extern "C" int fdatasync(int fd)
{
    const auto start = std::chrono::steady_clock::now();
    const int result = static_cast<int>(syscall(SYS_fdatasync, fd));
    sync_nanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    return result;
}

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (arguments.size() != 5) {
        err << "usage: bench_download_client DOWNLOAD_BASE SHARING_LINK CA_PEM_PATH TARGET\n";
        return 2;
    }
    DriveSettings settings;
    settings.download_base = QUrl(arguments[1]);
    const QString& sharing_link = arguments[2];
    const QList<QSslCertificate> authority = QSslCertificate::fromPath(arguments[3]);
    const QString target = arguments[4];
    if (authority.isEmpty()) {
        err << "cannot read the certificate in " << arguments[3] << '\n';
        return 2;
    }

    const GoogleDriveDownloader downloader(settings, authority);
    QString failure;
    QThread* worker = QThread::create([&] {
        try {
            downloader.download(sharing_link, target);
        } catch (const LauncherError& error) {
            failure = error.message();
        }
    });
    QObject::connect(worker, &QThread::finished, &application, &QCoreApplication::quit);

    reset_peak_memory();
    const qint64 resident_before = status_kib("VmRSS");
    worker->start();
    application.exec();
    worker->wait();
    const qint64 growth = status_kib("VmHWM") - resident_before;
    delete worker;

    QTextStream(stdout) << "memory_growth_kib " << growth << '\n'
                        << "sync_ms "
                        << QString::number(double(sync_nanoseconds.load()) / 1e6, 'f', 1) << '\n';
    if (!failure.isEmpty()) {
        err << "download failed: " << failure << '\n';
        return 1;
    }
    return 0;
}
