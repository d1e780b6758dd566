#include "launcher_test_support.h"

#include "ui/common/theme.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QTcpServer>
#include <QWidget>

// Records the box before calling the handler, so a handler that looks at `shown` finds it there as
// the last entry.
void RecordingMessageBoxes::show_error(QWidget*, const QString& title, const QString& text)
{
    shown.append({QStringLiteral("error"), title, text});
    if (on_box)
        on_box(shown.last());
}

// Answers are used up from the front, one for each question, and a question without a prepared
// answer gets "no". The handler runs before the answer is taken, so it can still queue one for
// this very question.
bool RecordingMessageBoxes::ask_yes_no(QWidget*, const QString& title, const QString& text)
{
    shown.append({QStringLiteral("question"), title, text});
    if (on_box)
        on_box(shown.last());
    return answers.isEmpty() ? false : answers.takeFirst();
}

namespace {

// Every variable that the constructor sets or unsets has to be listed here, or the destructor will
// not put it back.
const QList<QByteArray> ROOT_VARIABLES = {"ProgramFiles(x86)", "USERPROFILE", "HOMEDRIVE",
                                          "HOMEPATH"};

} // namespace

TemporaryRoots::TemporaryRoots()
{
    // The old values are saved before anything is changed. An empty optional stands for a variable
    // that was not set, which differs from one set to an empty value.
    for (const QByteArray& name : ROOT_VARIABLES)
        saved.append({name, qEnvironmentVariableIsSet(name.constData())
                                ? std::optional<QByteArray>(qgetenv(name.constData()))
                                : std::nullopt});
    qputenv("ProgramFiles(x86)", program_files_variable().toUtf8());
    qputenv("USERPROFILE", home().toUtf8());
    // On Windows these two together also name the home folder, so leaving them set could lead a
    // lookup back to the real user's files.
    qunsetenv("HOMEDRIVE");
    qunsetenv("HOMEPATH");
    // Creates the home folder along the way. The two installation roots are not created here;
    // install() makes them when it needs them.
    QDir().mkpath(downloads());
}

// Restores what the constructor saved, unsetting variables that were not set before. The
// environment belongs to the whole process, so objects that overlap have to be destroyed in
// reverse order.
TemporaryRoots::~TemporaryRoots()
{
    for (const auto& [name, value] : saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

QString TemporaryRoots::program_files_variable() const
{
    return directory.filePath(QStringLiteral("programs"));
}

QString TemporaryRoots::program_files_root() const
{
    return program_files_variable() + QStringLiteral("/Brixtane");
}

QString TemporaryRoots::home() const
{
    return directory.filePath(QStringLiteral("users/me"));
}

QString TemporaryRoots::per_user_root() const
{
    return home() + QStringLiteral("/AppData/Local/Brixtane");
}

QString TemporaryRoots::downloads() const
{
    return home() + QStringLiteral("/Downloads");
}

// Lays out an installed app as files: the folder, a program file and, if a version is given,
// version.txt. The program is only a few words of text and cannot be started; write_program() is
// for programs that have to run. Without a version, a version.txt from an earlier call stays as it
// is.
void TemporaryRoots::install(const QString& install_dir_name, const QString& executable_name,
                             const std::optional<QByteArray>& version, bool per_user) const
{
    const QString folder =
        (per_user ? per_user_root() : program_files_root()) + QLatin1Char('/') + install_dir_name;
    QDir().mkpath(folder);
    QFile program(folder + QLatin1Char('/') + executable_name);
    if (program.open(QIODevice::WriteOnly))
        program.write("a program");
    if (version) {
        QFile file(folder + QStringLiteral("/version.txt"));
        if (file.open(QIODevice::WriteOnly))
            file.write(*version);
    }
}

void TemporaryRoots::remove(const QString& install_dir_name, bool per_user) const
{
    QDir((per_user ? per_user_root() : program_files_root()) + QLatin1Char('/') + install_dir_name)
        .removeRecursively();
}

// Looks at the two leftmost pixels halfway down the widget, so it expects an outline at least two
// pixels wide in exactly the theme's colour. The height is the grabbed image's, which stays right
// when the screen is scaled.
bool shows_focus_outline(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    return image.pixelColor(0, image.height() / 2) == theme::focus_color() &&
           image.pixelColor(1, image.height() / 2) == theme::focus_color();
}

QByteArray png_image(const QSize& size, const QColor& color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Derives the fields from the name: "App" gives the id "app", the icon "icons/App.png" and the
// executable "App.exe". There are no download links; a test that installs adds them itself.
QJsonObject catalogue_entry(const QString& name)
{
    return QJsonObject{
        {QStringLiteral("id"), name.toLower()},
        {QStringLiteral("title"), name},
        {QStringLiteral("description"), QStringLiteral("What %1 does.").arg(name)},
        {QStringLiteral("icon"), QStringLiteral("icons/%1.png").arg(name)},
        {QStringLiteral("latest_version"), QStringLiteral("2.0")},
        {QStringLiteral("install_dir_name"), name},
        {QStringLiteral("executable_name"), name + QStringLiteral(".exe")},
    };
}

QJsonArray entries_named(const QStringList& names)
{
    QJsonArray array;
    for (const QString& name : names)
        array.append(catalogue_entry(name));
    return array;
}

QByteArray json_bytes(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QUrl unreachable_url()
{
    // A port that was just free; nothing listens on it once the probe server is gone.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    // The port has to be read before close(), after which the server reports 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("https://127.0.0.1:%1/apps_remote.json").arg(port));
}

void write_program(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(content);
    file.close();
    // A newly created file is normally not executable, and Unix systems refuse to start such a
    // file. The permissions it already has are kept.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
}

void write_program(const QString& path, const FakeAppScript& behaviour)
{
    write_program(path, behaviour.executable());
}

// Builds the installer's steps in the order they are to run: report the start, wait, install,
// exit. The section names given to copy_self have to match the sections added at the end, which
// hold what the installed program and uninstaller do. With an empty `root` the installing steps
// are left out.
QByteArray FakeInstaller::executable() const
{
    FakeAppScript script;
    if (!started.isEmpty())
        script.run("write", {started, QString()});
    // A bounded wait, so that a test that fails never leaves the installer behind for long.
    if (!wait_for.isEmpty())
        script.run("wait_for", {wait_for, QStringLiteral("20")});
    if (!root.isEmpty()) {
        const QString folder = root + QLatin1Char('/') + install_dir_name;
        script.run("mkdir", {folder})
            .run("copy_self",
                 {folder + QLatin1Char('/') + executable_name, QStringLiteral("program")})
            .run("write", {folder + QStringLiteral("/version.txt"), QString::fromUtf8(version)})
            .run("copy_self",
                 {folder + QStringLiteral("/unins000.exe"), QStringLiteral("uninstaller")});
    }
    script.run("exit", {QString::number(exit_code)})
        .section(QStringLiteral("program"))
        .append(fake_program(launch_log))
        .section(QStringLiteral("uninstaller"))
        .append(fake_uninstaller(root + QLatin1Char('/') + install_dir_name));
    return script.executable(1200);
}

FakeAppScript fake_program(const QString& launch_log)
{
    FakeAppScript script;
    if (!launch_log.isEmpty())
        script.run("append_cwd", {launch_log});
    return script;
}

// Removes the install folder, after waiting for a file if one is named, and then exits with 1. A
// test therefore has to judge the removal by the folder and not by a zero exit code.
FakeAppScript fake_uninstaller(const QString& install_folder, const QString& wait_for)
{
    FakeAppScript script;
    if (!wait_for.isEmpty())
        script.run("wait_for", {wait_for, QStringLiteral("20")});
    return script.run("remove_tree", {install_folder}).run("exit", {QStringLiteral("1")});
}

// Creates the empty file that a script's wait_for step is waiting for. Its folder has to exist
// already, since none is made here and a failed open goes unreported.
void release(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.close();
}
