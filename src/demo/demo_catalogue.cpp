/*
 * Holds the demo's sample applications as one table and turns such a list into the catalogue's
 * JSON text. Each row goes through sample(), which converts plain literals into a DemoApp, and the
 * methods of DemoApp derive the installer's version, the Drive identifier and the icon path from
 * those fields. demo_catalogue_json() writes the derived identifier and path into the entries, so
 * whoever serves the installers and icons has to take them from the same methods for the links to
 * resolve.
 */
#include "demo/demo_catalogue.h"

#include <nlohmann/json.hpp>

namespace {

// Values are matched by position, so two neighbouring texts swapped by mistake still compile:
// latest_version is what the catalogue offers, installed_version what is put on disk at the start.
// The colour is written as 0xRRGGBB; QColor ignores the alpha part of such a value and makes it
// opaque.
DemoApp sample(const char* id, const char* title, const char* description, const char* folder,
               const char* executable, const char* latest_version, DemoPlacement placement,
               const char* installed_version, DemoInstaller installer, char letter, QRgb color,
               DemoIconShape shape)
{
    DemoApp app;
    app.id = QString::fromUtf8(id);
    app.title = QString::fromUtf8(title);
    app.description = QString::fromUtf8(description);
    app.install_dir_name = QString::fromUtf8(folder);
    app.executable_name = QString::fromUtf8(executable);
    app.latest_version = QString::fromUtf8(latest_version);
    app.placement = placement;
    app.installed_version = QString::fromUtf8(installed_version);
    app.installer = installer;
    app.icon_letter = QLatin1Char(letter);
    app.icon_color = QColor(color);
    app.icon_shape = shape;
    return app;
}

// The result is UTF-8, which the JSON library requires of its strings.
std::string text(const QString& value)
{
    return value.toStdString();
}

} // namespace

// Comet Paint, with 1.9 on disk and 1.10 published, gives 1.10; Lumen Reader publishes no version
// and gives its 1.3. With both fields empty the result is empty as well.
QString DemoApp::installer_version() const
{
    return latest_version.isEmpty() ? installed_version : latest_version;
}

// The prefix has 14 characters, so an id needs at least 11 to reach the minimum of 25:
// "comet_paint" lands exactly on it.
QString DemoApp::drive_file_id() const
{
    // Drive identifiers are at least 25 characters of the URL-safe alphabet.
    return QStringLiteral("1BrixtaneDemo_") + id;
}

QString DemoApp::icon_path() const
{
    return QStringLiteral("icons/") + id + QStringLiteral(".png");
}

const std::vector<DemoApp>& demo_apps()
{
    using P = DemoPlacement;
    using I = DemoInstaller;
    using S = DemoIconShape;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<DemoApp> apps = {
        sample("aurora_notes", "Aurora Notes",
               "Quick notes and checklists that keep up with your day. The demo starts with it "
               "installed and current.",
               "Aurora Notes", "AuroraNotes.exe", "2.1", P::program_files, "2.1", I::working, 'A',
               0x7e57c2, S::circle),
        sample("comet_paint", "Comet Paint",
               "Layers, brushes and filters for quick sketches. The demo starts with version 1.9 "
               "installed, and the catalogue offers 1.10.",
               "Comet Paint", "CometPaint.exe", "1.10", P::program_files, "1.9", I::working, 'C',
               0xef6c00, S::rounded_square),
        sample("nimbus_sync", "Nimbus Sync",
               "Keeps folders in step between computers. The demo starts with it installed "
               "without a version file, so that its version is unknown.",
               "Nimbus Sync", "NimbusSync.exe", "3.0", P::program_files, "", I::working, 'N',
               0x0288d1, S::hexagon),
        sample("pulse_monitor", "Pulse Monitor",
               "Shows what your computer is busy with, at a glance. The demo starts without it.",
               "Pulse Monitor", "PulseMonitor.exe", "1.0", P::none, "", I::working, 'P', 0x2e7d32,
               S::diamond),
        sample("quartz_calculator", "Quartz Calculator",
               "A scientific calculator with a history tape. Its entry has no Google Drive "
               "link, so it cannot be installed.",
               "Quartz Calculator", "QuartzCalculator.exe", "0.9", P::none, "", I::none, 'Q',
               0xad1457, S::rounded_square),
        sample("ember_studio", "Ember Studio",
               "Record and mix sound in layers. Its sample installer always fails, to show an "
               "install error.",
               "Ember Studio", "EmberStudio.exe", "4.2", P::none, "", I::failing, 'E', 0xc62828,
               S::circle),
        sample("titan_archive", "Titan Archive",
               "Packs and unpacks archives of every kind. Its installer is large and takes a few "
               "seconds to download.",
               "Titan Archive", "TitanArchive.exe", "5.0", P::none, "", I::large, 'T', 0x546e7a,
               S::hexagon),
        sample("lumen_reader", "Lumen Reader",
               "A calm reader for books and long articles. The demo starts with it installed for "
               "this user only; its entry publishes no version.",
               "Lumen Reader", "LumenReader.exe", "", P::per_user, "1.3", I::working, 'L', 0xf9a825,
               S::diamond),
    };
    return apps;
}

QByteArray demo_catalogue_json(const std::vector<DemoApp>& apps, const QUrl& other_download_base)
{
    // Made an array explicitly, so that an empty list of applications gives "[]" and not "null".
    nlohmann::json document = nlohmann::json::array();
    for (const DemoApp& app : apps) {
        nlohmann::json links = nlohmann::json::array();
        if (app.installer == DemoInstaller::none) {
            // resolved() replaces whatever follows the last slash of the base: one ending in
            // "files/" gives "files/quartz_calculator_setup.exe", while one ending in "files"
            // would lose that part.
            const QUrl elsewhere =
                other_download_base.resolved(QUrl(app.id + QStringLiteral("_setup.exe")));
            // Braced pairs that each begin with a string become a JSON object, not nested arrays.
            links.push_back({{"label", "Website"}, {"url", text(elsewhere.toString())}});
        } else {
            links.push_back({{"label", "Google Drive"},
                             {"url", "https://drive.google.com/file/d/" +
                                         text(app.drive_file_id()) + "/view?usp=sharing"}});
        }
        nlohmann::json entry = {{"id", text(app.id)},
                                {"title", text(app.title)},
                                {"description", text(app.description)},
                                {"icon", text(app.icon_path())},
                                {"install_dir_name", text(app.install_dir_name)},
                                {"executable_name", text(app.executable_name)},
                                {"download_links", links}};
        // An unpublished version leaves the key out altogether instead of writing an empty text.
        if (!app.latest_version.isEmpty())
            entry["latest_version"] = text(app.latest_version);
        document.push_back(std::move(entry));
    }
    return QByteArray::fromStdString(document.dump(2));
}
