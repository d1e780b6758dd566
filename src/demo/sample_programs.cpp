/*
 * Writes the demo's installer, program and uninstaller as command lists for one helper program. An
 * installer carries the other two as named sections and copies itself under their file names, so
 * all three start from the same bytes. Removal runs in a further copy that the uninstaller hands
 * off to.
 */
#include "demo/sample_programs.h"

namespace sample_programs {

namespace {

// Paths use ORIGIN_DIR because this runs in the copy, away from the installed folder. The files go
// first, launches.txt from the program included, since the folder is removed only when empty.
FakeAppScript removal(const DemoApp& app)
{
    // The copy may start before the uninstaller has exited; "remove" retries a file in use.
    FakeAppScript script;
    for (const QString& file : {QStringLiteral("unins000.exe"), QStringLiteral("version.txt"),
                                QStringLiteral("launches.txt"), app.executable_name})
        script.run("remove", {QStringLiteral("${ORIGIN_DIR}/") + file});
    return script.run("remove_folder_if_empty", {QStringLiteral("${ORIGIN_DIR}")})
        .run("print", {app.title + QStringLiteral(" uninstalled.")})
        .run("remove_self");
}

} // namespace

QByteArray installer(const DemoApp& app, qint64 minimum_size)
{
    FakeAppScript script;
    // A failing installer returns before the mkdir below, so it leaves no folder behind and ends
    // with exit code 3.
    if (app.installer == DemoInstaller::failing)
        return script
            .run("eprint", {app.title + QStringLiteral(" setup: this sample installer "
                                                       "always fails.")})
            .run("exit", {QStringLiteral("3")})
            .executable(minimum_size);
    const QString folder = QStringLiteral("${ProgramFiles(x86)}/Brixtane/") + app.install_dir_name;
    // The last argument of each copy_self must equal the name of a section appended below.
    script.run("mkdir", {folder})
        .run("copy_self",
             {folder + QLatin1Char('/') + app.executable_name, QStringLiteral("program")})
        .run("copy_self", {folder + QStringLiteral("/unins000.exe"), QStringLiteral("uninstaller")})
        .run("write",
             {folder + QStringLiteral("/version.txt"), app.installer_version() + QLatin1Char('\n')})
        .run("print", {QStringLiteral("%1 %2 installed in %3.")
                           .arg(app.title, app.installer_version(), folder)})
        .section(QStringLiteral("program"))
        .append(program(app))
        .section(QStringLiteral("uninstaller"))
        .append(uninstaller(app));
    return script.executable(minimum_size);
}

FakeAppScript program(const DemoApp& app)
{
    return FakeAppScript()
        .run("print", {app.title + QStringLiteral(" started.")})
        .run("append",
             {QStringLiteral("${SELF_DIR}/launches.txt"), app.title + QStringLiteral(" started.")});
}

FakeAppScript uninstaller(const DemoApp& app)
{
    // The name handed off must match the section that follows it.
    return FakeAppScript()
        .run("hand_off", {QStringLiteral("removal")})
        .section(QStringLiteral("removal"))
        .append(removal(app));
}

} // namespace sample_programs
