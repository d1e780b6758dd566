#pragma once

// Fake installers and files for the tests that drive the installation manager.

#include "catalogue/app_info.h"
#include "core/launcher_error.h"
#include "support_servers/fake_app_script.h"
#include "support_servers/fake_drive_service.h"

#include <QtTest>

namespace install_test_support {

inline void write_file(const QString& path, const QByteArray& content, bool executable = false)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    file.write(content);
    file.close();
    if (executable)
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

inline QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the helper program with `behaviour` to `path`.
inline void write_program(const QString& path, const FakeAppScript& behaviour)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QString error = behaviour.write_to(path);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// An installer as a real one behaves: it puts the program, "version.txt" and "unins000.exe"
// into the application's folder `folder_name` in the per-user root, which it finds from the
// environment as the launcher does, notes in "USERPROFILE/installer-ran" where and how it was
// started, then does what `ending` says. Its uninstaller removes the program.
inline QByteArray installer(const FakeAppScript& ending = {},
                            const QString& folder_name = QStringLiteral("My App"),
                            const QString& program_name = QStringLiteral("MyApp.exe"))
{
    const QString folder = QStringLiteral("${USERPROFILE}/AppData/Local/Brixtane/") + folder_name;
    FakeAppScript script;
    script.run("record", {QStringLiteral("${USERPROFILE}/installer-ran")})
        .run("mkdir", {folder})
        .run("copy_self", {folder + QLatin1Char('/') + program_name, QStringLiteral("program")})
        .run("write", {folder + QStringLiteral("/version.txt"), QStringLiteral("1.0\r\n")})
        .run("copy_self", {folder + QStringLiteral("/unins000.exe"), QStringLiteral("uninstaller")})
        .append(ending)
        .section(QStringLiteral("program"))
        .section(QStringLiteral("uninstaller"))
        .run("remove", {QStringLiteral("${SELF_DIR}/") + program_name});
    return script.executable(1200);
}

inline FakeAppScript ending(const char* command, const QStringList& arguments = {})
{
    return FakeAppScript().run(command, arguments);
}

// Drive file identifiers are long; these name what each served file does.
inline QString drive_id(const char* name)
{
    return QString::fromLatin1(name).leftJustified(28, QLatin1Char('0'));
}

// A catalogue link object to the sharing address of the served file `name`.
inline QByteArray link(const char* name)
{
    return "{\"url\": \"" + FakeDriveService::sharing_link(drive_id(name)).toUtf8() + "\"}";
}

// The entry "My App" that the fake installers install; with the sharing link of the served file
// `drive_file` when one is named.
inline AppInfo my_app_entry(const char* drive_file = nullptr)
{
    AppInfo app;
    app.id = QStringLiteral("myapp");
    app.title = QStringLiteral("My App");
    app.install_dir_name = QStringLiteral("My App");
    app.executable_name = QStringLiteral("MyApp.exe");
    app.latest_version = QStringLiteral("1.0");
    if (drive_file)
        app.download_urls = {FakeDriveService::sharing_link(drive_id(drive_file))};
    return app;
}

inline QByteArray sha256_of(const QByteArray& content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
}

// The message an operation fails with, or "(no failure)".
template <typename Operation> QString failure_of(Operation operation)
{
    try {
        operation();
    } catch (const LauncherError& error) {
        return error.message();
    }
    return QStringLiteral("(no failure)");
}

// Everything in a folder, hidden files included: the leftovers of a download.
inline QStringList entries_of(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System);
}

} // namespace install_test_support
