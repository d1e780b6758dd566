/*
 * Builds the demo's surroundings in the constructor, in a fixed order: the environment variables,
 * the empty folders, the applications already installed, and last the icons, installers and
 * catalogue given to the two servers. One list of applications drives both the placing on disk and
 * the publishing, so the two agree. settings() then directs a launcher to these servers. The
 * destructor puts the variables back, whereas clean_up() ends child processes and removes the
 * folder but leaves the variables as they are.
 */
#include "demo/demo_environment.h"

#include "demo/demo_icon.h"
#include "demo/sample_programs.h"
#include "platform/program_end.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <stdexcept>

namespace {

constexpr char PROGRAM_FILES_VARIABLE[] = "ProgramFiles(x86)";
constexpr char HOME_VARIABLE[] = "USERPROFILE";
constexpr char LOOPBACK[] = "127.0.0.1";

// The large installer is this big, held in memory by the fake Drive, and Drive first answers
// "busy" for it: the download then waits this long before it starts.
constexpr qint64 LARGE_INSTALLER_SIZE = 64 * 1024 * 1024;
constexpr std::chrono::milliseconds LARGE_INSTALLER_DELAY{3000};

// Replaces an existing file. Failing to open it and writing fewer bytes than given both throw.
void write_file(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// mkpath creates missing parents too and succeeds when the folder already exists.
void make_folder(const QString& path)
{
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot create " + path.toStdString());
}

} // namespace

// Members are initialised in the order the class declares them, so distribution exists before
// drive is given its authority; keep that order in the header.
DemoEnvironment::DemoEnvironment(std::vector<DemoApp> apps)
    : sample_apps(std::move(apps))
    , folder(QDir::temp().filePath(QStringLiteral("brixtane-demo-XXXXXX")))
    , drive(distribution.authority())
{
    if (!folder.isValid())
        throw std::runtime_error("cannot create the demo folder: " +
                                 folder.errorString().toStdString());
    _set_environment();
    make_folder(program_files_root());
    make_folder(per_user_root());
    make_folder(downloads_path());
    _place_installed_apps();
    _publish();
}

DemoEnvironment::~DemoEnvironment()
{
    // A variable that was unset before is removed again, since an empty one is not the same as
    // none.
    for (const SavedVariable& variable : saved_environment) {
        if (variable.value)
            qputenv(variable.name, *variable.value);
        else
            qunsetenv(variable.name);
    }
}

void DemoEnvironment::clean_up()
{
    program_end::end_child_processes();
    folder.remove();
    // A worker may have started an installer meanwhile; it has no folder to write into now.
    program_end::end_child_processes();
}

void DemoEnvironment::_set_environment()
{
    // This has to stay the parent of program_files_root(), which adds "Brixtane" below it; change
    // one path and the other must follow.
    _set_variable(PROGRAM_FILES_VARIABLE,
                  QFile::encodeName(QDir::toNativeSeparators(
                      folder.filePath(QStringLiteral("Program Files (x86)")))));
    _set_variable(HOME_VARIABLE, QFile::encodeName(QDir::toNativeSeparators(home_path())));
    // A proxy from the user's environment cannot reach servers on this machine's loopback.
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const QByteArray others = qgetenv(name);
        _set_variable(name, others.isEmpty() ? QByteArray(LOOPBACK) : others + ',' + LOOPBACK);
    }
}

// Saves the old value before writing the new one, with nullopt for a variable that was not set.
// Only the pointer to the name is stored, so the name must outlive this object, as the string
// literals passed here do.
void DemoEnvironment::_set_variable(const char* name, const QByteArray& value)
{
    saved_environment.push_back(
        {name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    qputenv(name, value);
}

// Comet Paint, for example, gets the folder "Program Files (x86)/Brixtane/Comet Paint" with
// "CometPaint.exe", "unins000.exe" and a "version.txt" that holds 1.9 and a newline.
void DemoEnvironment::_place_installed_apps() const
{
    for (const DemoApp& app : sample_apps) {
        if (app.placement == DemoPlacement::none)
            continue;
        const QDir root(app.placement == DemoPlacement::program_files ? program_files_root()
                                                                      : per_user_root());
        const QString install_folder = root.filePath(app.install_dir_name);
        make_folder(install_folder);
        const QDir installed(install_folder);
        const QString program = installed.filePath(app.executable_name);
        const QString uninstaller = installed.filePath(QStringLiteral("unins000.exe"));
        for (const auto& [path, behaviour] :
             {std::pair(program, sample_programs::program(app)),
              std::pair(uninstaller, sample_programs::uninstaller(app))}) {
            // write_to() reports failure as a text; an empty one means the file was written.
            if (const QString error = behaviour.write_to(path); !error.isEmpty())
                throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                         error.toStdString());
        }
        if (!app.installed_version.isEmpty())
            write_file(installed.filePath(QStringLiteral("version.txt")),
                       app.installed_version.toUtf8() + '\n');
    }
}

// Icons and installers are registered under icon_path() and drive_file_id(), the same values the
// catalogue's entries carry.
void DemoEnvironment::_publish()
{
    for (const DemoApp& app : sample_apps) {
        distribution.serve('/' + app.icon_path().toUtf8(), "image/png", render_demo_icon(app));
        switch (app.installer) {
        case DemoInstaller::none:
            break;
        case DemoInstaller::working:
        case DemoInstaller::failing:
            drive.add_file(app.drive_file_id(), sample_programs::installer(app));
            break;
        case DemoInstaller::large:
            drive.add_file(app.drive_file_id(),
                           sample_programs::installer(app, LARGE_INSTALLER_SIZE),
                           FakeDriveService::Scenario::busy_then_fine);
            break;
        }
    }
    // The slash after "files" matters: the link of an entry without a Drive installer is resolved
    // against this address.
    distribution.serve_catalogue(
        demo_catalogue_json(sample_apps, QUrl(distribution.base_url() + QStringLiteral("files/"))));
}

// Starts from the distribution server's settings and replaces two Drive fields, the address and
// the wait before a retry. That wait applies to every download, but only the large installer is
// registered with a busy first answer.
LauncherSettings DemoEnvironment::settings() const
{
    LauncherSettings settings = distribution.settings();
    settings.drive.download_base = drive.drive_settings().download_base;
    settings.drive.retry_backoff = LARGE_INSTALLER_DELAY;
    return settings;
}

QString DemoEnvironment::folder_path() const
{
    return folder.path();
}

QString DemoEnvironment::program_files_root() const
{
    return folder.filePath(QStringLiteral("Program Files (x86)/Brixtane"));
}

QString DemoEnvironment::per_user_root() const
{
    return QDir(home_path()).filePath(QStringLiteral("AppData/Local/Brixtane"));
}

QString DemoEnvironment::home_path() const
{
    return folder.filePath(QStringLiteral("Users/Demo"));
}

QString DemoEnvironment::downloads_path() const
{
    return QDir(home_path()).filePath(QStringLiteral("Downloads"));
}
