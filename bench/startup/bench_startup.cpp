// Start-up benchmark: a local server that delays every answer by D ms (100 unless given), a
// catalogue of N entries (30 unless given) each with an icon. Usage: bench_startup [N [D]].
// Prints the time from constructing the window to the end of start-up beside the serial bound
// of (N + 1) x D, and, for large catalogues, the floor that the icon requests in flight at once
// allow, the time spent beyond it (building the cards and reading their status) and how many
// icons arrived: an icon that timed out in the queue shows as missing.
#include "main/app_launcher.h"
#include "main/printing_message_boxes.h"
#include "support_servers/distribution_server.h"
#include "ui/app_card/app_card.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace {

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

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int entries = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 30;
    const std::chrono::milliseconds response_delay{
        argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100};

    QTemporaryDir folder;
    qputenv("ProgramFiles(x86)",
            QFile::encodeName(folder.filePath(QStringLiteral("ProgramFiles"))));
    qputenv("USERPROFILE", QFile::encodeName(folder.filePath(QStringLiteral("home"))));

    DistributionServer distribution;
    LocalHttpsServer& server = distribution.server();
    const QByteArray document = catalogue(entries);
    server.route("/apps_remote.json", [&](const ServerRequest&) {
        ServerResponse response = ServerResponse::text(200, "application/json", document);
        response.delay = response_delay;
        return response;
    });
    const QByteArray icon = icon_png();
    server.set_fallback([&](const ServerRequest&) {
        ServerResponse response = ServerResponse::text(200, "image/png", icon);
        response.delay = response_delay;
        return response;
    });

    const LauncherSettings settings = distribution.settings();

    QElapsedTimer timer;
    timer.start();
    AppLauncher window(settings, std::make_shared<PrintingMessageBoxes>());
    const qint64 elapsed = timer.elapsed();
    const qint64 delay = response_delay.count();
    const qint64 serial_bound = (entries + 1) * delay;
    const int in_flight = std::max(1, settings.max_icon_requests);
    const qint64 icon_rounds = (entries + in_flight - 1) / in_flight;
    const qint64 network_floor = (1 + icon_rounds) * delay;
    int icons = 0;
    for (const AppCard* card : window.cards())
        icons += card->icon ? 1 : 0;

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
        << " ms per card\n"
        << "cards: " << window.cards().size() << ", icons loaded: " << icons << " of " << entries
        << "\n";
    return window.start_up_failed() ? 1 : 0;
}
