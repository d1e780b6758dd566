// Start-up benchmark: a local server that delays every answer by D ms (100 unless given), a
// catalogue of N entries (30 unless given) each with an icon. Usage: bench_startup [N [D [K]]].
// K names the icon every entry gets: "png" (the default, a plain 64 x 64 PNG), or one a hostile
// server sends: "text-png" (a PNG whose 20 compressed text chunks unpack to 140 MB),
// "scans-jpeg" (a progressive 2048 x 2048 JPEG of 10,000 scans; "limit-jpeg" has the 48 scans an
// icon may have), "ico-png" (an ICO saying 16 x 16 around a 4096 x 2048 PNG) or "runs-gif" (a
// 64 x 64 GIF whose 1.8 MB of codes spell out five billion pixels), or one at every bound at once:
// "deep-png" (a 2048 x 2048 PNG of 16-bit RGBA just under the 2 MiB an icon may have; with 64
// entries, the peak memory shows what decoding them costs, aim: under 600 MiB).
// Prints the time from constructing the window to the end of start-up beside the serial bound
// of (N + 1) x D, and, for large catalogues, the floor that the icon requests in flight at once
// allow, the time spent beyond it (building the cards and reading their status) and how many
// icons arrived: an icon that timed out in the queue shows as missing. The icon phase is timed as
// the server sees it, from the catalogue's answer to the last icon's, in round trips of D (aim:
// at most 2.5 for 30 entries). Then the time the window takes to close, the process's peak
// memory and the CPU time it used.
//
// bench_startup --compare [N1 [N2]] runs itself for N1 (1,000) and N2 (10,000) entries with no
// delay, each in a process of its own, and prints how time and peak memory grow between them:
// start-up must grow no faster than the entry count (aim: at most 12 x for 10 x the entries).
//
// bench_startup --cards [N] builds N (1,000) cards alone, with their icons at hand and no
// network, laid out as the window lays them out, and prints what one card costs: building it,
// its share of the first layout and paint, the memory it holds (aim: at most 0.6 ms and
// 0.1 MiB a card), and one refresh of every card as `refresh_all_cards` does it.
//
// bench_startup --http2 [N [RUNS]] serves a catalogue of N entries (30) and their icons from
// Debian's HTTP/2 server nghttpd (package nghttp2-server) over TLS with an authority made for
// the run, which the launcher is given as the tests give theirs. It then starts, RUNS times
// (10), the launcher's full window and a bare Qt window of the same size in turn, each in a
// process of its own timed from its spawn to its window shown and painted, and prints both
// times and the TLS handshakes and connections of each launcher start (aim: one of each).
#include "image/icon_decoding.h"
#include "image/icon_rules.h"
#include "image_files.h"
#include "launcher_support/printing_message_boxes.h"
#include "main/app_launcher.h"
#include "support_servers/distribution_server.h"
#include "support_servers/nghttpd_server.h"
#include "ui/app_card/app_card.h"
#include "ui/common/launcher_style.h"
#include "ui/common/theme.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextStream>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#define BENCH_HAS_RUSAGE 1
#endif

namespace {

using Clock = std::chrono::steady_clock;

QByteArray icon_png()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(QColor(0x1e, 0x88, 0xe5));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray icon_of_kind(const QByteArray& kind)
{
    using namespace image_files;
    if (kind == "text-png")
        return png_with_text(icon_png(), 10, 7000000);
    if (kind == "scans-jpeg" || kind == "limit-jpeg") {
        const QByteArray jpeg = image_file(QSize(2048, 2048), "JPEG", true);
        const int scans = kind == "scans-jpeg" ? 10000 : MAX_ICON_JPEG_SCANS;
        return jpeg_with_extra_scans(jpeg, scans - int(jpeg.count("\xff\xda")));
    }
    if (kind == "ico-png")
        return ico_around(png_announcing(4096, 2048));
    if (kind == "deep-png")
        return deep_png(2048, qsizetype(2) * 1024 * 1024 - 16 * 1024);
    if (kind == "runs-gif")
        return gif_spelling(QSize(64, 64), qint64(4091) * 1200000);
    return icon_png();
}

QByteArray catalogue(int entries)
{
    nlohmann::json document = nlohmann::json::array();
    for (int i = 0; i < entries; ++i) {
        const std::string name = "App" + std::to_string(i);
        document.push_back({{"id", name},
                            {"title", "Application " + std::to_string(i)},
                            {"description", "A sample application for the start-up benchmark."},
                            {"icon", "icons/" + name + ".png"},
                            {"latest_version", "1.0"},
                            {"install_dir_name", name},
                            {"executable_name", name + ".exe"},
                            {"download_links", nlohmann::json::array()}});
    }
    return QByteArray::fromStdString(document.dump());
}

// When the requests reached the server; its handlers run on its own thread.
struct Arrivals {
    std::mutex lock;
    std::optional<Clock::time_point> catalogue;
    std::optional<Clock::time_point> first_icon;
    std::optional<Clock::time_point> last_icon;

    void note_catalogue()
    {
        const std::lock_guard<std::mutex> hold(lock);
        catalogue = Clock::now();
    }
    void note_icon()
    {
        const std::lock_guard<std::mutex> hold(lock);
        last_icon = Clock::now();
        if (!first_icon)
            first_icon = last_icon;
    }
};

// The icon phase as the server saw it: from sending the catalogue to sending the last icon.
// Before the first icon request arrives come the catalogue's decoding and the set-up of the
// icon connections; after the last answer, the cards are built.
void print_icon_phase(QTextStream& out, Arrivals& arrivals, Clock::time_point started,
                      Clock::time_point ended, std::chrono::milliseconds delay)
{
    const std::lock_guard<std::mutex> hold(arrivals.lock);
    if (!arrivals.catalogue || !arrivals.first_icon || !arrivals.last_icon)
        return;
    const auto ms = [](Clock::duration span) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
    };
    const Clock::time_point catalogue_sent = *arrivals.catalogue + delay;
    const Clock::time_point last_icon_sent = *arrivals.last_icon + delay;
    const qint64 phase = ms(last_icon_sent - catalogue_sent);
    const double round_trips = delay.count() > 0 ? double(phase) / double(delay.count()) : 0.0;
    out << "catalogue answered: " << ms(catalogue_sent - started) << " ms\n"
        << "icon phase: " << phase << " ms (" << QString::number(round_trips, 'f', 2)
        << " round trips, aim for 30 entries: at most 2.5); first icon request after "
        << ms(*arrivals.first_icon - catalogue_sent) << " ms, last after "
        << ms(*arrivals.last_icon - catalogue_sent) << " ms\n"
        << "after the last icon: " << ms(ended - last_icon_sent) << " ms\n";
}

// The most memory the process has held at once, in MiB; -1 where the system does not say.
double peak_memory_mib()
{
#ifdef BENCH_HAS_RUSAGE
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // KiB on Linux
#else
    return -1;
#endif
}

// CPU time the process has used, all threads, in ms; -1 where the system does not say. Unlike
// the elapsed times it hardly depends on what else the machine is doing.
double cpu_time_ms()
{
#ifdef BENCH_HAS_RUSAGE
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& time) {
        return double(time.tv_sec) * 1000.0 + double(time.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
#else
    return -1;
#endif
}

// The memory the process holds now, in MiB; -1 where the system does not say.
double resident_memory_mib()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return -1;
    return fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0);
}

// Holds the cards of `card_cost` as the launcher's window does.
class CardWindow : public QWidget, public CardHost {
public:
    void refresh_all_cards() override
    {
        for (AppCard* card : cards)
            card->update_ui();
    }
    MessageBoxes& message_boxes() override { return boxes; }
    BusyApplications& busy_applications() override { return busy; }

    std::vector<AppCard*> cards;

private:
    PrintingMessageBoxes boxes;
    BusyApplications busy;
};

int card_cost(int entries)
{
    QTemporaryDir folder;
    qputenv("ProgramFiles(x86)",
            QFile::encodeName(folder.filePath(QStringLiteral("ProgramFiles"))));
    qputenv("USERPROFILE", QFile::encodeName(folder.filePath(QStringLiteral("home"))));
    const AppManager manager;
    std::vector<AppInfo> apps(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        AppInfo& app = apps[static_cast<size_t>(i)];
        app.title = QStringLiteral("Application %1").arg(i);
        app.description = QStringLiteral("A sample application for the start-up benchmark.");
        app.latest_version = QStringLiteral("1.0");
        app.install_dir_name = QStringLiteral("App%1").arg(i);
        app.executable_name = QStringLiteral("App%1.exe").arg(i);
    }
    const QByteArray icon = icon_png();

    // The window's arrangement: cards in three columns of a scrolling area, each card's posted
    // events handled as it is built, the grid switched on after the last one.
    CardWindow window;
    window.setFixedSize(1100, 700);
    LauncherStyle::install(&window);
    auto* area = new QScrollArea(&window);
    area->setGeometry(window.rect());
    area->setWidgetResizable(true);
    auto* frame = new QWidget;
    auto* grid = new QGridLayout(frame);
    area->setWidget(frame);
    // Shown once empty, so that what a bare window holds is not counted; the cards are then
    // built while it is hidden, as they are at start-up.
    window.show();
    QCoreApplication::processEvents();
    window.hide();
    const double memory_before = resident_memory_mib();

    QElapsedTimer timer;
    timer.start();
    grid->setEnabled(false);
    for (int i = 0; i < entries; ++i) {
        window.cards.push_back(
            new AppCard(frame, window, apps[static_cast<size_t>(i)], manager,
                        icon_decoding::decode(icon, frame->devicePixelRatioF())));
        grid->addWidget(window.cards.back(), i / 3, i % 3);
        QCoreApplication::sendPostedEvents();
    }
    const double built = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    grid->setEnabled(true);
    window.show();
    QCoreApplication::processEvents();
    const double laid_out = double(timer.nsecsElapsed()) / 1e6;
    const double memory_after = resident_memory_mib();
    timer.restart();
    window.refresh_all_cards();
    QCoreApplication::processEvents();
    const double refreshed = double(timer.nsecsElapsed()) / 1e6;

    const auto per_card = [entries](double total, int precision) {
        return QString::number(total / std::max(1, entries), 'f', precision);
    };
    QTextStream(stdout) << "cards: " << entries << "\n"
                        << "building: " << QString::number(built, 'f', 0) << " ms, "
                        << per_card(built, 3) << " ms per card\n"
                        << "first layout and paint: " << QString::number(laid_out, 'f', 0)
                        << " ms, " << per_card(laid_out, 3) << " ms per card\n"
                        << "per card in all: " << per_card(built + laid_out, 3)
                        << " ms (aim: at most 0.6)\n"
                        << "memory: " << per_card(memory_after - memory_before, 3)
                        << " MiB per card (aim: at most 0.1)\n"
                        << "refresh_all_cards: " << QString::number(refreshed, 'f', 0) << " ms, "
                        << per_card(refreshed, 3) << " ms per card\n";
    return 0;
}

struct Figures {
    double start_up_ms = 0;
    double shown_ms = 0;
    double close_ms = 0;
    double peak_mib = 0;
    double cpu_ms = 0;
};

// Runs this program for `entries` with no delay and reads its figures.
std::optional<Figures> measure(int entries)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::number(entries), QStringLiteral("0")});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return std::nullopt;
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    const auto number = [&](const char* pattern) {
        const QRegularExpressionMatch match =
            QRegularExpression(QString::fromLatin1(pattern)).match(output);
        return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
    };
    QTextStream(stdout) << output;
    return Figures{number("start-up: ([0-9.]+) ms"), number("shown after: ([0-9.]+) ms"),
                   number("close: ([0-9.]+) ms"), number("peak memory: ([0-9.]+) MiB"),
                   number("CPU time: ([0-9.]+) ms")};
}

int compare(int small, int large)
{
    const std::optional<Figures> first = measure(small);
    const std::optional<Figures> second = measure(large);
    QTextStream out(stdout);
    if (!first || !second) {
        out << "a run failed\n";
        return 1;
    }
    const double entries_ratio = double(large) / double(small);
    const auto ratio = [](double a, double b) {
        return b > 0 ? a / b : 0.0;
    };
    const double time_ratio = ratio(second->start_up_ms, first->start_up_ms);
    const double memory_ratio = ratio(second->peak_mib, first->peak_mib);
    const double aim = 1.2 * entries_ratio;
    out << "== " << large << " against " << small << " entries (" << entries_ratio
        << " x the entries)\n"
        << "start-up: " << QString::number(time_ratio, 'f', 2) << " x the time\n"
        << "showing: " << QString::number(ratio(second->shown_ms, first->shown_ms), 'f', 2)
        << " x the time\n"
        << "close: " << QString::number(ratio(second->close_ms, first->close_ms), 'f', 2)
        << " x the time\n"
        << "peak memory: " << QString::number(memory_ratio, 'f', 2) << " x the memory\n"
        << "CPU time: " << QString::number(ratio(second->cpu_ms, first->cpu_ms), 'f', 2)
        << " x (the elapsed times also count waits and a busy machine)\n"
        << "aim: at most " << aim << " x for start-up time and peak memory: "
        << (time_ratio <= aim && memory_ratio <= aim ? "met" : "NOT met") << "\n";
    return 0;
}

// The full window, from the server at `base` whose authority is in `authority_path`; prints
// "shown" once it has been shown and painted.
int show_full_window(const QUrl& base, const QString& authority_path)
{
    QTemporaryDir folder;
    qputenv("ProgramFiles(x86)",
            QFile::encodeName(folder.filePath(QStringLiteral("ProgramFiles"))));
    qputenv("USERPROFILE", QFile::encodeName(folder.filePath(QStringLiteral("home"))));
    LauncherSettings settings;
    settings.remote_config_url = base.resolved(QUrl(QStringLiteral("apps_remote.json")));
    settings.base_icon_url = base.toString();
    settings.extra_ca_certificates = QSslCertificate::fromPath(authority_path);
    QElapsedTimer timer;
    timer.start();
    AppLauncher window(settings, std::make_shared<PrintingMessageBoxes>());
    const qint64 start_up = timer.elapsed();
    if (window.start_up_failed())
        return 1;
    window.show();
    QCoreApplication::processEvents();
    int icons = 0;
    for (const AppCard* card : window.cards())
        icons += card->icon ? 1 : 0;
    QTextStream(stdout) << "start-up: " << start_up << " ms\nicons: " << icons << "\nshown"
                        << Qt::endl;
    return 0;
}

int show_bare_window()
{
    QWidget window;
    window.setFixedSize(1100, 700);
    window.show();
    QCoreApplication::processEvents();
    QTextStream(stdout) << "shown" << Qt::endl;
    return 0;
}

struct WindowRun {
    double shown_ms = -1; // from the spawn
    QString output;
};

// Runs this program with `arguments` and times it from the spawn to its "shown".
WindowRun time_window(const QStringList& arguments)
{
    WindowRun run;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    QByteArray output;
    while (!output.contains("shown\n") && child.waitForReadyRead(60000))
        output += child.readAllStandardOutput();
    if (output.contains("shown\n"))
        run.shown_ms = double(timer.nsecsElapsed()) / 1e6;
    child.waitForFinished(60000);
    run.output = QString::fromUtf8(output + child.readAllStandardOutput());
    if (child.exitCode() != 0)
        run.shown_ms = -1;
    return run;
}

QString median_and_range(std::vector<double> values, int decimals = 0)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return QStringLiteral("%1 [%2-%3]")
        .arg(QString::number(median, 'f', decimals), QString::number(values.front(), 'f', decimals),
             QString::number(values.back(), 'f', decimals));
}

double number_in(const QString& output, const char* pattern)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QString::fromLatin1(pattern)).match(output);
    return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
}

struct Http2Figures {
    std::vector<double> full_ms;
    std::vector<double> bare_ms;
    std::vector<double> start_up_ms;
    std::vector<double> handshakes;
    std::vector<double> connections;
    std::vector<double> requests;
    std::vector<double> icons;
};

int http2_start_up(int entries, int runs)
{
    QTextStream out(stdout);
    QTemporaryDir folder;
    const TestCertificateAuthority authority;
    NghttpdServer server(authority);
    const QByteArray icon = icon_png();
    for (int i = 0; i < entries; ++i)
        server.put_file(QStringLiteral("/icons/App%1.png").arg(i), icon);
    server.put_file(QStringLiteral("/apps_remote.json"), catalogue(entries));
    const QString authority_path = folder.filePath(QStringLiteral("authority.pem"));
    QFile authority_file(authority_path);
    if (!authority_file.open(QIODevice::WriteOnly) ||
        authority_file.write(authority.certificate().toPem()) < 0) {
        out << "cannot write " << authority_path << "\n";
        return 1;
    }
    authority_file.close();
    if (const QString failure = server.start(); !failure.isEmpty()) {
        out << failure << "\n";
        return 1;
    }
    const QStringList full_window = {QStringLiteral("--full-window"),
                                     server.url(QStringLiteral("/")).toString(), authority_path};
    const QStringList bare_window = {QStringLiteral("--bare-window")};

    out << "catalogue of " << entries << " entries and " << entries
        << " icons from nghttpd (HTTP/2, TLS) on 127.0.0.1; " << runs
        << " runs of each window, order alternating, after one uncounted warm-up of each\n";
    time_window(full_window);
    time_window(bare_window);
    Http2Figures figures;
    for (int run = 0; run < runs; ++run) {
        const int handshakes_before = server.tls_handshakes();
        const QList<NghttpdServer::Session> sessions_before = server.sessions();
        const bool full_first = run % 2 == 0;
        const WindowRun first = time_window(full_first ? full_window : bare_window);
        const WindowRun second = time_window(full_first ? bare_window : full_window);
        const WindowRun& full = full_first ? first : second;
        const WindowRun& bare = full_first ? second : first;
        if (full.shown_ms < 0 || bare.shown_ms < 0) {
            out << "a window was not shown\n" << full.output << bare.output;
            return 1;
        }
        const QList<NghttpdServer::Session> sessions = server.sessions();
        qsizetype requests = 0;
        for (qsizetype i = sessions_before.size(); i < sessions.size(); ++i)
            requests += sessions[i].paths.size();
        figures.full_ms.push_back(full.shown_ms);
        figures.bare_ms.push_back(bare.shown_ms);
        figures.start_up_ms.push_back(number_in(full.output, "start-up: ([0-9.]+) ms"));
        figures.icons.push_back(number_in(full.output, "icons: ([0-9]+)"));
        figures.handshakes.push_back(server.tls_handshakes() - handshakes_before);
        figures.connections.push_back(double(sessions.size() - sessions_before.size()));
        figures.requests.push_back(double(requests));
        out << "run " << run + 1 << ": full window " << QString::number(full.shown_ms, 'f', 0)
            << " ms, bare window " << QString::number(bare.shown_ms, 'f', 0) << " ms, "
            << figures.handshakes.back() << " TLS handshakes, " << figures.connections.back()
            << " connections, " << requests << " requests, " << figures.icons.back() << " icons\n";
    }
    out << "\nmedians [ranges] over " << runs << " runs, from the spawn to the window shown\n"
        << "full window:       " << median_and_range(figures.full_ms) << " ms\n"
        << "bare Qt window:    " << median_and_range(figures.bare_ms) << " ms\n"
        << "launcher start-up: " << median_and_range(figures.start_up_ms)
        << " ms of it (the window's constructor: catalogue, icons, cards)\n"
        << "TLS handshakes:    " << median_and_range(figures.handshakes) << " a start-up (aim: 1)\n"
        << "connections:       " << median_and_range(figures.connections)
        << " a start-up (aim: 1), carrying " << median_and_range(figures.requests)
        << " requests (the catalogue and " << entries << " icons)\n";
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--compare")
        return compare(argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000,
                       argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 10000);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) == QLatin1String("--http2"))
        return http2_start_up(arguments.value(2, QStringLiteral("30")).toInt(),
                              arguments.value(3, QStringLiteral("10")).toInt());
    if (arguments.value(1) == QLatin1String("--full-window") && arguments.size() == 4)
        return show_full_window(QUrl(arguments[2]), arguments[3]);
    if (arguments.value(1) == QLatin1String("--bare-window"))
        return show_bare_window();
    if (argc > 1 && QByteArray(argv[1]) == "--cards")
        return card_cost(argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000);
    const int entries = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 30;
    const std::chrono::milliseconds response_delay{
        argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100};

    QTemporaryDir folder;
    qputenv("ProgramFiles(x86)",
            QFile::encodeName(folder.filePath(QStringLiteral("ProgramFiles"))));
    qputenv("USERPROFILE", QFile::encodeName(folder.filePath(QStringLiteral("home"))));

    DistributionServer distribution;
    LocalHttpsServer& server = distribution.server();
    Arrivals arrivals;
    const QByteArray document = catalogue(entries);
    server.route("/apps_remote.json", [&](const ServerRequest&) {
        arrivals.note_catalogue();
        ServerResponse response = ServerResponse::text(200, "application/json", document);
        response.delay = response_delay;
        return response;
    });
    const QByteArray icon = icon_of_kind(argc > 3 ? QByteArray(argv[3]) : QByteArray("png"));
    server.set_fallback([&](const ServerRequest&) {
        arrivals.note_icon();
        ServerResponse response = ServerResponse::text(200, "image/png", icon);
        response.delay = response_delay;
        return response;
    });

    const LauncherSettings settings = distribution.settings();

    QElapsedTimer timer;
    timer.start();
    const Clock::time_point started = Clock::now();
    auto window = std::make_unique<AppLauncher>(settings, std::make_shared<PrintingMessageBoxes>());
    const qint64 elapsed = timer.elapsed();
    const Clock::time_point ended = Clock::now();
    const qint64 delay = response_delay.count();
    const qint64 serial_bound = (entries + 1) * delay;
    const int in_flight = std::max(1, settings.max_icon_requests);
    const qint64 icon_rounds = (entries + in_flight - 1) / in_flight;
    const qint64 network_floor = (1 + icon_rounds) * delay;
    int icons = 0;
    const size_t cards = window->cards().size();
    for (const AppCard* card : window->cards())
        icons += card->icon ? 1 : 0;
    const bool failed = window->start_up_failed();
    // Showing lays the grid out and paints it once.
    timer.restart();
    if (!failed) {
        window->show();
        QCoreApplication::processEvents();
    }
    const qint64 shown = timer.elapsed();
    // Every successful install or uninstall refreshes all cards.
    timer.restart();
    if (!failed) {
        window->refresh_all_cards();
        QCoreApplication::processEvents();
    }
    const qint64 refreshed = timer.elapsed();
    timer.restart();
    window.reset();
    const qint64 close = timer.elapsed();

    QTextStream out(stdout);
    out << "entries: " << entries << "\n"
        << "start-up: " << elapsed << " ms\n"
        << "serial bound: " << (entries + 1) << " x " << delay << " ms = " << serial_bound
        << " ms\n";
    if (serial_bound > 0)
        out << "ratio: " << QString::number(100.0 * double(elapsed) / double(serial_bound), 'f', 1)
            << " % of the serial bound (aim: under 30 %)\n";
    out << "network floor: (1 + " << icon_rounds << ") x " << delay << " ms = " << network_floor
        << " ms (" << in_flight << " icon requests at once)\n"
        << "beyond the floor: " << (elapsed - network_floor) << " ms, "
        << QString::number(entries > 0 ? double(elapsed - network_floor) / entries : 0.0, 'f', 2)
        << " ms per card\n";
    print_icon_phase(out, arrivals, started, ended, response_delay);
    out << "cards: " << cards << ", icons loaded: " << icons << " of " << entries << "\n"
        << "shown after: " << shown << " ms more\n"
        << "refresh_all_cards: " << refreshed << " ms\n"
        << "close: " << close << " ms\n"
        << "peak memory: " << QString::number(peak_memory_mib(), 'f', 1) << " MiB\n"
        << "CPU time: " << QString::number(cpu_time_ms(), 'f', 0) << " ms\n";
    return failed ? 1 : 0;
}
