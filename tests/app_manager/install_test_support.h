#pragma once

// Fake installers and files for the tests that drive the installation manager.

#include "catalogue/app_info.h"
#include "core/launcher_error.h"
#include "support_servers/fake_drive_service.h"

#include <QtTest>

namespace install_test_support {

// Single quotes keep a path one word in a shell script; the temporary paths hold none.
inline QString shell_quoted(const QString& path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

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

inline void write_script(const QString& path, const QString& body)
{
    write_file(path, "#!/bin/sh\n" + body.toUtf8() + '\n', true);
}

// An installer as a real one behaves: it puts the program, "version.txt" and "unins000.exe"
// into the application's folder `folder_name` in the per-user root, which it finds from the
// environment as the launcher does, notes in "$USERPROFILE/installer-ran" where and how it was
// started, and exits with `exit_command`'s status. A comment pads it to `size` bytes.
inline QByteArray installer_script(const QByteArray& exit_command, qsizetype size = 1200,
                                   const QByteArray& folder_name = "My App",
                                   const QByteArray& program_name = "MyApp.exe")
{
    QByteArray script = "#!/bin/sh\n"
                        "folder=\"$USERPROFILE/AppData/Local/Brixtane/" +
                        folder_name +
                        "\"\n"
                        "pwd > \"$USERPROFILE/installer-ran\"\n"
                        "echo \"$#\" >> \"$USERPROFILE/installer-ran\"\n"
                        "mkdir -p \"$folder\"\n"
                        "printf '#!/bin/sh\\n' > \"$folder/" +
                        program_name +
                        "\"\n"
                        "printf '1.0\\r\\n' > \"$folder/version.txt\"\n"
                        "printf '#!/bin/sh\\nrm -f \"$(dirname \"$0\")/" +
                        program_name +
                        "\"\\n' > \"$folder/unins000.exe\"\n"
                        "chmod +x \"$folder/" +
                        program_name + "\" \"$folder/unins000.exe\"\n" + exit_command + '\n';
    if (script.size() + 2 <= size)
        script += '#' + QByteArray(size - script.size() - 2, 'x') + '\n';
    return script;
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
