// Download benchmark (not a test). Usage: bench_download [SIZE_MIB [PAIRS [FOLDER]]], 512 MiB,
// 5 pairs and the system's temporary folder unless given. BENCH_DOWNLOAD_CLIENT, when set, is
// the command (words separated by spaces) run instead of bench_download_client.
//
// One installer file is served over TLS by the local fake Drive service in a process of its
// own (bench_download_server), then fetched in turn by the launcher's downloader on a worker
// thread (bench_download_client) and by curl, in pairs whose order alternates, after one
// uncounted warm-up run of each. Both clients are timed the same way, as whole child
// processes from spawn to exit, and their CPU time is the child's own accounting returned by
// wait4 (user + system, all threads). Each pair gives a throughput ratio; the medians are
// printed with their ranges, beside the CPU seconds per GiB of each client, the launcher's
// memory growth and the time of the sync that ends its download.
#include "support_servers/fake_drive_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const QString FILE_ID = QStringLiteral("1BenchmarkInstaller0123456789abcdef");
constexpr double MIB = 1024.0 * 1024.0;
constexpr double GIB = 1024.0 * MIB;
constexpr qint64 CHECKED_PIECE = 64 * 1024;

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    double user = 0;   // CPU seconds
    double system = 0; // CPU seconds
    QByteArray output;
};

double seconds_of(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// Runs a program to its end with its standard output captured, timing it from the spawn to
// the reaping of the process. The output goes through a file, not a pipe: under Wine the
// services a program starts keep its output open after it ends.
ChildRun run_child(const QStringList& command)
{
    ChildRun run;
    std::vector<QByteArray> encoded;
    for (const QString& part : command)
        encoded.push_back(QFile::encodeName(part));
    std::vector<char*> argv;
    for (QByteArray& part : encoded)
        argv.push_back(part.data());
    argv.push_back(nullptr);

    QTemporaryFile output;
    if (!output.open())
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output.handle(), STDOUT_FILENO);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.user = seconds_of(usage.ru_utime);
    run.system = seconds_of(usage.ru_stime);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    QFile written(output.fileName());
    if (written.open(QIODevice::ReadOnly))
        run.output = written.readAll();
    return run;
}

// CPU seconds used so far by another process, from /proc/<pid>/stat.
double process_cpu_seconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces: the 12th
    // and 13th are utime and stime, in clock ticks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Compares the start, middle and end of a downloaded file with what the server sent.
bool has_served_content(const QString& path, qint64 size)
{
    QFile file(path);
    if (file.size() != size || !file.open(QIODevice::ReadOnly))
        return false;
    for (const qint64 offset : {qint64(0), size / 2, size - CHECKED_PIECE}) {
        const qint64 start = std::max<qint64>(0, offset);
        const qint64 length = std::min(CHECKED_PIECE, size - start);
        if (!file.seek(start) ||
            file.read(length) != FakeDriveService::streamed_content(start, length))
            return false;
    }
    return true;
}

// Syncs a finished file (time in milliseconds) and removes it, so that no run leaves dirty
// pages for the next one to write back.
double sync_and_remove(const QString& path)
{
    double milliseconds = 0;
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        const auto start = std::chrono::steady_clock::now();
        fdatasync(fd);
        milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        close(fd);
    }
    QFile::remove(path);
    return milliseconds;
}

struct Figures {
    double seconds = 0;
    double user = 0;
    double system = 0;
    double server_cpu = 0;
    double memory_mib = -1;
    double sync_ms = -1;       // the launcher's own sync, inside its time
    double after_sync_ms = -1; // this benchmark's sync of the finished file, outside it
};

struct Statistic {
    double median = 0;
    double low = 0;
    double high = 0;
};

Statistic statistic(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString with_range(const Statistic& value, int decimals)
{
    return QStringLiteral("%1 [%2-%3]")
        .arg(number(value.median, decimals), number(value.low, decimals),
             number(value.high, decimals));
}

double value_of(const QByteArray& output, const QByteArray& name)
{
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith(name + ' '))
            return line.mid(name.size() + 1).trimmed().toDouble();
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList arguments = QCoreApplication::arguments();
    const qint64 size = arguments.value(1, QStringLiteral("512")).toLongLong() * 1024 * 1024;
    const int pairs = arguments.value(2, QStringLiteral("5")).toInt();
    if (size <= CHECKED_PIECE || pairs < 1) {
        err << "usage: bench_download [SIZE_MIB [PAIRS [FOLDER]]]\n";
        return 2;
    }
    QTemporaryDir folder(arguments.size() > 3
                             ? QDir(arguments[3]).filePath(QStringLiteral("bench_download-XXXXXX"))
                             : QDir::tempPath() + QStringLiteral("/bench_download-XXXXXX"));
    const QString programs = QCoreApplication::applicationDirPath();
    const QString client = programs + QStringLiteral("/bench_download_client");
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (!folder.isValid() || curl.isEmpty()) {
        err << "needs a writable temporary folder and curl on the PATH\n";
        return 2;
    }
    const QString ca_file = folder.filePath(QStringLiteral("ca.pem"));
    const QString target = folder.filePath(QStringLiteral("installer.exe"));

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(programs + QStringLiteral("/bench_download_server"),
                 {QString::number(size), FILE_ID, ca_file});
    QByteArray announced;
    while (!announced.contains("ready\n") && server.waitForReadyRead(30000))
        announced += server.readAll();
    if (!announced.contains("ready\n")) {
        err << "the benchmark's server did not start\n";
        return 1;
    }
    QString download_base;
    QString file_url;
    for (const QByteArray& line : announced.split('\n')) {
        if (line.startsWith("download_base "))
            download_base = QString::fromUtf8(line.mid(14));
        else if (line.startsWith("file_url "))
            file_url = QString::fromUtf8(line.mid(9));
    }

    // Another build of the client (or one run through a wrapper) may stand in for this one.
    QStringList launcher_command =
        qEnvironmentVariableIsSet("BENCH_DOWNLOAD_CLIENT")
            ? qEnvironmentVariable("BENCH_DOWNLOAD_CLIENT").split(u' ', Qt::SkipEmptyParts)
            : QStringList{client};
    launcher_command << download_base << FakeDriveService::sharing_link(FILE_ID) << ca_file
                     << target;
    const QStringList curl_command = {curl,
                                      QStringLiteral("-sS"),
                                      QStringLiteral("--fail"),
                                      QStringLiteral("--cacert"),
                                      ca_file,
                                      QStringLiteral("-o"),
                                      target,
                                      file_url};

    bool all_ok = true;
    const auto measure = [&](bool launcher) {
        Figures figures;
        const double server_before = process_cpu_seconds(server.processId());
        const ChildRun run = run_child(launcher ? launcher_command : curl_command);
        figures.server_cpu = process_cpu_seconds(server.processId()) - server_before;
        figures.seconds = run.seconds;
        figures.user = run.user;
        figures.system = run.system;
        if (launcher) {
            figures.memory_mib = value_of(run.output, "memory_growth_kib") / 1024.0;
            figures.sync_ms = value_of(run.output, "sync_ms");
        }
        if (!run.ok || !has_served_content(target, size)) {
            err << (launcher ? "the launcher" : "curl") << " did not download the file\n";
            all_ok = false;
        }
        figures.after_sync_ms = sync_and_remove(target);
        return figures;
    };

    const double gib = double(size) / GIB;
    const auto rate = [&](const Figures& figures) {
        return double(size) / MIB / figures.seconds;
    };
    const auto cpu_per_gib = [&](const Figures& figures) {
        return (figures.user + figures.system) / gib;
    };
    const auto describe = [&](const Figures& figures) {
        return QStringLiteral("%1 ms, %2 MiB/s, CPU %3 s/GiB (%4 user + %5 system)")
            .arg(number(figures.seconds * 1000, 0), number(rate(figures), 1),
                 number(cpu_per_gib(figures), 2), number(figures.user / gib, 2),
                 number(figures.system / gib, 2));
    };

    QProcess version;
    version.start(curl, {QStringLiteral("--version")});
    version.waitForFinished(10000);
    out << "curl: " << QString::fromUtf8(version.readAllStandardOutput()).section(u'\n', 0, 0)
        << "\n";
    out << "file: " << size / (1024 * 1024) << " MiB over TLS (HTTP/1.1) from the local fake Drive "
        << "service in its own process, written to " << QDir::toNativeSeparators(folder.path())
        << "\n"
        << "both clients timed as whole child processes (spawn to exit, start-up included); CPU "
           "from wait4's accounting of the child\n"
        << pairs << " pairs, order alternating, after one uncounted warm-up run of each\n";
    measure(true);
    measure(false);
    if (!all_ok)
        return 1;

    std::vector<Figures> launcher_runs;
    std::vector<Figures> curl_runs;
    for (int pair = 0; pair < pairs; ++pair) {
        const bool launcher_first = pair % 2 == 0;
        Figures first = measure(launcher_first);
        Figures second = measure(!launcher_first);
        const Figures& launcher = launcher_first ? first : second;
        const Figures& other = launcher_first ? second : first;
        launcher_runs.push_back(launcher);
        curl_runs.push_back(other);
        out << "pair " << pair + 1 << (launcher_first ? " (launcher first)" : " (curl first)")
            << "\n  launcher: " << describe(launcher) << ", memory +"
            << number(launcher.memory_mib, 1) << " MiB"
            << (launcher.sync_ms >= 0
                    ? QStringLiteral(", its sync %1 ms").arg(number(launcher.sync_ms, 0))
                    : QString())
            << "\n  curl:     " << describe(other)
            << "\n  ratio: " << number(rate(launcher) / rate(other), 2) << " of curl's throughput, "
            << number(cpu_per_gib(launcher) / cpu_per_gib(other), 2) << " x its CPU" << Qt::endl;
    }

    const auto collect = [](const std::vector<Figures>& runs, auto&& field) {
        std::vector<double> values;
        for (const Figures& figures : runs)
            values.push_back(field(figures));
        return statistic(values);
    };
    std::vector<double> throughput_ratios;
    std::vector<double> cpu_ratios;
    for (size_t i = 0; i < launcher_runs.size(); ++i) {
        throughput_ratios.push_back(rate(launcher_runs[i]) / rate(curl_runs[i]));
        cpu_ratios.push_back(cpu_per_gib(launcher_runs[i]) / cpu_per_gib(curl_runs[i]));
    }
    const auto user = [&](const Figures& figures) {
        return figures.user / gib;
    };
    const auto system = [&](const Figures& figures) {
        return figures.system / gib;
    };
    const auto server_share = [](const Figures& figures) {
        return 100.0 * figures.server_cpu / figures.seconds;
    };

    out << "\nmedians [ranges] over " << pairs << " pairs\n"
        << "throughput MiB/s:  launcher " << with_range(collect(launcher_runs, rate), 1)
        << ", curl " << with_range(collect(curl_runs, rate), 1) << '\n'
        << "CPU s/GiB:         launcher " << with_range(collect(launcher_runs, cpu_per_gib), 2)
        << " (user " << number(collect(launcher_runs, user).median, 2) << " + system "
        << number(collect(launcher_runs, system).median, 2) << "), curl "
        << with_range(collect(curl_runs, cpu_per_gib), 2) << " (user "
        << number(collect(curl_runs, user).median, 2) << " + system "
        << number(collect(curl_runs, system).median, 2) << ")\n"
        << "throughput ratio:  " << with_range(statistic(throughput_ratios), 2)
        << " of curl's (aim: at least 0.95)\n"
        << "CPU ratio:         " << with_range(statistic(cpu_ratios), 2)
        << " x curl's per GiB (aim: at most 1.2)\n"
        << "launcher memory:   +"
        << with_range(collect(launcher_runs, [](const Figures& f) { return f.memory_mib; }), 1)
        << " MiB peak growth (aim: under 16 MiB)\n"
        << "launcher sync:     "
        << (launcher_runs.front().sync_ms >= 0
                ? with_range(collect(launcher_runs, [](const Figures& f) { return f.sync_ms; }),
                             0) +
                      QStringLiteral(" ms in fdatasync at the end (QSaveFile's commit), inside "
                                     "its time\n")
                : QStringLiteral("not measured by this client (its commit syncs inside its "
                                 "time)\n"))
        << "curl differs:      it writes each 16 KiB piece it reads through C stdio (writes of "
           "4 and 12 KiB in turn with glibc's 4 KiB buffer) and never syncs; syncing its "
           "finished file afterwards took "
        << with_range(collect(curl_runs, [](const Figures& f) { return f.after_sync_ms; }), 0)
        << " ms, not in its time\n"
        << "server:            busy " << number(collect(launcher_runs, server_share).median, 0)
        << " % of the launcher's "
        << "time, " << number(collect(curl_runs, server_share).median, 0)
        << " % of curl's (near 100 % the server limits the client)\n";
    server.terminate();
    server.waitForFinished(5000);
    return all_ok ? 0 : 1;
}
