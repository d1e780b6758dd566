// The download benchmark's launcher client: one download through the launcher's own downloader
// on a worker thread, as a card's install runs it, while the main thread waits for it.
// Usage: bench_download_client DOWNLOAD_BASE SHARING_LINK CA_PEM_PATH TARGET. Prints
// "memory_growth_kib N" (the peak resident memory during the download above the memory before
// it) and, on Linux, "sync_ms T" (the time spent in fdatasync, which QSaveFile's commit calls at
// the end), then exits with 0 when the download succeeded. The Windows build runs under Wine,
// started by the Linux driver.
#include "core/launcher_error.h"
#include "drive/google_drive_downloader.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_WIN
#include "support_servers/wine_root_store.h"

#include <windows.h>

#include <psapi.h>
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

std::atomic<qint64> sync_nanoseconds{-1};

#ifdef Q_OS_WIN
struct MemoryFigures {
    qint64 resident_kib = 0;
    qint64 peak_kib = 0;
};

MemoryFigures memory_figures()
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return {};
    return {qint64(counters.WorkingSetSize / 1024), qint64(counters.PeakWorkingSetSize / 1024)};
}

// Windows keeps no way to restart the peak: it then counts from the process's start.
void reset_peak_memory() {}

qint64 resident_kib()
{
    return memory_figures().resident_kib;
}

qint64 peak_kib()
{
    return memory_figures().peak_kib;
}

// The driver runs on Linux and passes Unix paths; Wine shows the Unix root as drive Z:.
QString native_path(const QString& path)
{
    return path.startsWith(u'/') ? QStringLiteral("Z:") + path : path;
}
#else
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

qint64 resident_kib()
{
    return status_kib("VmRSS");
}

qint64 peak_kib()
{
    return status_kib("VmHWM");
}

QString native_path(const QString& path)
{
    return path;
}
#endif

} // namespace

#ifndef Q_OS_WIN
// Qt's file engine calls the C library's fdatasync when QSaveFile commits; this program's own
// definition comes first in the dynamic linker's search, so the sync is timed where it happens
// without touching the downloader. It makes the same system call.
extern "C" int fdatasync(int fd)
{
    const auto start = std::chrono::steady_clock::now();
    const int result = static_cast<int>(syscall(SYS_fdatasync, fd));
    const qint64 spent = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    // Only the downloading thread syncs; the main thread reads the total after joining it.
    sync_nanoseconds = std::max<qint64>(sync_nanoseconds.load(), 0) + spent;
    return result;
}
#endif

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
    const QList<QSslCertificate> authority = QSslCertificate::fromPath(native_path(arguments[3]));
    const QString target = native_path(arguments[4]);
    if (authority.isEmpty()) {
        err << "cannot read the certificate in " << arguments[3] << '\n';
        return 2;
    }
#ifdef Q_OS_WIN
    // Under Wine Qt's schannel backend ignores the request's own authorities.
    if (wine_root_store::under_wine() && !wine_root_store::trust(authority.front())) {
        err << "cannot trust the benchmark's authority in this Wine prefix\n";
        return 2;
    }
#endif

    const GoogleDriveDownloader downloader(settings, authority);
    QString failure;
    QThread* worker = QThread::create([&] {
        try {
            downloader.download(sharing_link, target);
        } catch (const LauncherError& error) {
            failure = error.message();
        }
    });

    reset_peak_memory();
    const qint64 resident_before = resident_kib();
    worker->start();
    // Nothing of the download comes to this thread, which only waits.
#ifdef Q_OS_WIN
    // Under Wine 8.0 a blocking wait for the thread's end, or an event loop waiting for its
    // finished signal, sometimes never returned although the thread had ended.
    while (!worker->isFinished())
        QThread::msleep(10);
#else
    worker->wait();
#endif
    const qint64 growth = peak_kib() - resident_before;

    QTextStream report(stdout);
    report << "memory_growth_kib " << growth << '\n';
    if (sync_nanoseconds.load() >= 0)
        report << "sync_ms " << QString::number(double(sync_nanoseconds.load()) / 1e6, 'f', 1)
               << '\n';
    report.flush();
    if (!failure.isEmpty())
        err << "download failed: " << failure << '\n';
    const int status = failure.isEmpty() ? 0 : 1;
#ifdef Q_OS_WIN
    // Under Wine 8.0 this process did not end once main returned, so it ends here, without
    // the clean-up of its libraries, once the figures are written.
    err.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
#endif
    delete worker;
    return status;
}
