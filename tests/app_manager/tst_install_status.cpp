/*
 * Checks how an AppManager finds installed apps, reads their version and compares it with the
 * latest one, against real folders in a temporary directory. Most tests follow one path:
 * prepare_layout points two environment variables into that directory, a manager is constructed,
 * the helpers plant installs, and get_app_status is compared with the expected status and version.
 * The variables must be set before the manager is constructed, because its roots come from them,
 * while installs may be planted afterwards. Version and path ordering are first tested alone as
 * pure comparisons, since the status and search results rest on them. Start-up logging is tested
 * in a child process, so its output and environment stay apart from this one.
 */
#include "app_manager/app_manager.h"
#include "app_manager/install_path_order.h"
#include "app_manager/version_order.h"
#include "output_lines.h"
#include "platform/platform.h"
#include "work_wait.h"

#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace {

// Creates missing parent folders and replaces an existing file, which lets a test change a version
// in place. A failed QVERIFY here marks the test as failed but returns only from this helper, so
// the calling test runs on.
void write_file(const QString& path, const QByteArray& content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    file.write(content);
}

// Install folders as an installer leaves them: "program" puts the program file in place,
// "program folder" a folder of that name, "no program" only the folder; version "<folder>"
// makes "version.txt" a folder.
void build_install(const QString& root, const QString& kind, const QByteArray& version,
                   const QString& install_dir_name = QStringLiteral("App"),
                   const QString& executable_name = QStringLiteral("App.exe"))
{
    // An empty or null kind means nothing is installed under this root, and the version is then
    // ignored too.
    if (kind.isEmpty())
        return;
    const QString folder = root + QLatin1Char('/') + install_dir_name;
    QVERIFY(QDir().mkpath(folder));
    if (kind == QLatin1String("program"))
        write_file(folder + QLatin1Char('/') + executable_name, "#!/bin/sh\n");
    else if (kind == QLatin1String("program folder"))
        QVERIFY(QDir().mkpath(folder + QLatin1Char('/') + executable_name));
    // Null and empty versions differ: a null QByteArray leaves "version.txt" out, while
    // QByteArray("") creates an empty file. Testing isEmpty here would merge two cases that must
    // give different statuses.
    if (version == "<folder>")
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/version.txt")));
    else if (!version.isNull())
        write_file(folder + QStringLiteral("/version.txt"), version);
}

// The default names match those of build_install, so an entry and an install made with defaults
// belong together. A latest_version of nullopt stands for an app with no known remote version.
AppInfo app_entry(const std::optional<QString>& latest_version,
                  const QString& install_dir_name = QStringLiteral("App"),
                  const QString& executable_name = QStringLiteral("App.exe"))
{
    AppInfo app;
    app.id = QStringLiteral("app");
    app.title = QStringLiteral("App");
    app.install_dir_name = install_dir_name;
    app.executable_name = executable_name;
    app.latest_version = latest_version;
    return app;
}

// The environment of one layout of install roots inside a temporary folder:
// "usual" (Program Files root sorts first), "per-user first", or "probe fell back" (the
// Program Files root exists but a folder in the way of the probe file makes it unwritable).
struct Layout {
    QString program_files_variable;
    QString home;
    QString program_files_root;
    QString per_user_root;
};

// Sets the process environment as well as returning the paths, so it must run before the
// AppManager under test is constructed. The variables stay set after the test, and the next call
// overwrites them.
Layout prepare_layout(const QString& base, const QString& kind)
{
    Layout layout;
    // Only the names decide the order: "home" sorts before "zz" here, while "programs" sorts
    // before "users" in the other branch. The "probe fell back" layout takes that other branch, so
    // its search order equals the usual one.
    if (kind == QLatin1String("per-user first")) {
        layout.program_files_variable = base + QStringLiteral("/zz");
        layout.home = base + QStringLiteral("/home/me");
    } else {
        layout.program_files_variable = base + QStringLiteral("/programs");
        layout.home = base + QStringLiteral("/users/me");
    }
    layout.program_files_root = layout.program_files_variable + QStringLiteral("/Brixtane");
    layout.per_user_root = layout.home + QStringLiteral("/AppData/Local/Brixtane");
    // A folder cannot be opened as a file for writing, whatever the user's rights, so this works
    // for a privileged user where removing permissions would not. The root itself is created on
    // the way and can still hold an install.
    if (kind == QLatin1String("probe fell back"))
        QDir().mkpath(layout.program_files_root + QStringLiteral("/temp_write_test.tmp"));
    qputenv("ProgramFiles(x86)", layout.program_files_variable.toUtf8());
    qputenv("USERPROFILE", layout.home.toUtf8());
    return layout;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in "_data" fills the table for
// the slot without that ending, which then runs once per row and reads its columns with QFETCH by
// name and exact type.
class TestInstallStatus : public QObject {
    Q_OBJECT

private slots:
    void version_order_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("order");
        // Builds the row name from the two versions, so a failure shows the pair at once. The
        // order must be exactly -1, 0 or 1, because the test compares the integer itself and not
        // just its sign.
        const auto row = [](const char* left, const char* right, int order) {
            QTest::addRow("%s vs %s", left, right)
                << QString::fromUtf8(left) << QString::fromUtf8(right) << order;
        };
        // Digit runs compare as numbers: 9 is less than 10, although as text "9" would come after
        // "1".
        row("1.9", "1.10", -1);
        row("1.10", "1.9", 1);
        // Leading zeros do not count, so 01 equals 1.
        row("1.01", "1.1", 0);
        row("001", "1", 0);
        row("0", "00", 0);
        row("1.0", "1.0", 0);
        row("", "", 0);
        // The empty version sorts before other text. An empty "version.txt" therefore counts as
        // older than a remote "1.0" in the status table.
        row("", "1", -1);
        row("", "a", -1);
        row("1.0a", "1.0", -1); // a suffix comes before the bare number
        row("1.0", "1.0.0", 0); // a missing part is 0
        row("1.0.0", "1.0.0.0", 0);
        row("1", "1.0.0.0", 0);
        row("1.2", "1.2.0", 0);
        row("1.0", "1.0.1", -1);
        row("1.0-beta", "1.0", -1);
        row("2.0-rc1", "2.0", -1);
        row("1.0-rc2", "1.0-rc10", -1);
        // Two rules meet here: the missing third part of "1.0" counts as 0, which makes the
        // numbers equal, and then the suffix puts the release candidate first.
        row("1.0.0-rc1", "1.0", -1);
        row("2.0", "10.0", -1);
        row("10.0", "2.0", 1);
        row("1.2.3", "1.2.10", -1);
        row("1.0-beta", "1.0-alpha", 1);
        // The letters decide before the later digits are reached: 'b' is greater than 'a', so the
        // 2 has no say.
        row("1.0b", "1.0a2", 1);
        row("v2", "v10", -1);
        row("V2", "v1", -1);    // other runs by character code: 'V' < 'v'
        row("1a", "1.", -1);    // 1a comes before 1
        row("a", "1", 1);       // digit run against other run: 'a' > '1'
        row(".5", "1", -1);     // '.' < '1'
        row("1.0 ", "1.0", -1); // a space is a suffix too
        // These 38-digit runs differ only in the last digit and exceed a 64-bit integer, so a
        // conversion to a built-in integer type would overflow or make them look equal.
        row("99999999999999999999999999999999999999", "99999999999999999999999999999999999998", 1);
        // The long run of zeros must be skipped, not counted: length alone would make the left
        // side larger, yet both second parts are 1.
        row("1.000000000000000000000000000000000000001", "1.1", 0);
        row("123456789012345678901234567890", "9", 1);
        row("2024.12.31", "2025.1.1", -1);
        row("\xc3\xa9", "e", 1);
        // The left character is U+1F600 and the right one U+FFFD. In UTF-16 the left starts with
        // the unit D83D, which is less than FFFD, so a comparison by unit would give -1 instead of
        // 1.
        row("\xf0\x9f\x98\x80", "\xef\xbf\xbd", 1); // by code point, not by UTF-16 unit
    }
    void version_order()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, order);
        QCOMPARE(compare_versions(left, right), order);
        // Swapping the arguments must negate the result, and equal versions must stay 0. This
        // covers both directions with one row and guards the symmetry that a consistent order
        // needs.
        QCOMPARE(compare_versions(right, left), -order);
    }

    void install_path_order_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("order");
        QTest::newRow("usual Windows layout")
            << QStringLiteral("C:/Program Files (x86)/Brixtane")
            << QStringLiteral("C:/Users/me/AppData/Local/Brixtane") << -1;
        // A result of 0 means the two paths count as one folder, which is also why the start-up
        // table has a case where two spellings give a single search entry.
        QTest::newRow("letter case ignored")
            << QStringLiteral("c:/program files (x86)/brixtane")
            << QStringLiteral("C:/Program Files (x86)/Brixtane") << 0;
        // Compared as written, 'Z' (90) comes before 'a' (97) and the result would be -1. In lower
        // case 'z' comes after 'a', hence 1.
        QTest::newRow("lower case decides")
            << QStringLiteral("/x/Zeta") << QStringLiteral("/x/alpha") << 1;
        QTest::newRow("drive first") << QStringLiteral("D:/a") << QStringLiteral("C:/z") << 1;
        // As plain text the space (32) sorts before the slash (47), which would give -1. By
        // component, "a b" is compared with "a" and is the longer one, hence 1.
        QTest::newRow("components, not text")
            << QStringLiteral("/a b/c") << QStringLiteral("/a/c") << 1;
        // When all components of the shorter path match, the shorter path comes first, so a folder
        // precedes what lies inside it.
        QTest::newRow("leading part first")
            << QStringLiteral("/a/b") << QStringLiteral("/a/b/c") << -1;
        // Doubled and trailing separators add no empty components: both sides come down to "a" and
        // "b".
        QTest::newRow("repeated separators")
            << QStringLiteral("/a//b/") << QStringLiteral("/a/b") << 0;
    }
    void install_path_order()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, order);
        QCOMPARE(compare_install_paths(left, right), order);
        QCOMPARE(compare_install_paths(right, left), -order);
    }

    void status_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("program_files_install");
        QTest::addColumn<QByteArray>("program_files_version");
        QTest::addColumn<QString>("per_user_install");
        QTest::addColumn<QByteArray>("per_user_version");
        // A value of nullopt means no remote version is known, which is a different input from an
        // empty string.
        QTest::addColumn<std::optional<QString>>("latest_version");
        QTest::addColumn<QString>("status");
        // Here nullopt goes with an app that is not installed. An installed app whose version
        // cannot be read has the text "Unknown" instead, and an empty version file gives an empty
        // string.
        QTest::addColumn<std::optional<QString>>("local_version");

        const QString usual = QStringLiteral("usual");
        const QString program = QStringLiteral("program");
        const QString none_installed;
        // Null on purpose, so build_install writes no "version.txt". An empty literal in its place
        // would create an empty file and turn these rows into another case.
        const QByteArray no_file;
        const std::optional<QString> none;
        const auto text = [](const char* value) {
            return std::optional<QString>(QString::fromUtf8(value));
        };
        const QString installed = QString::fromLatin1(STATUS_INSTALLED);
        const QString available = QString::fromLatin1(STATUS_UPDATE_AVAILABLE);
        const QString recommended = QString::fromLatin1(STATUS_UPDATE_RECOMMENDED);
        const QString not_installed = QString::fromLatin1(STATUS_NOT_INSTALLED);

        QTest::newRow("nowhere") << usual << none_installed << no_file << none_installed << no_file
                                 << text("1.0") << not_installed << none;
        // The version file alone does not make an install: without the program the app is not
        // installed and the version is not reported.
        QTest::newRow("folder without its program")
            << usual << QStringLiteral("no program") << QByteArray("1.0") << none_installed
            << no_file << text("1.0") << not_installed << none;
        // The lookup asks only whether the name exists, so a folder with the program's name counts
        // as installed.
        QTest::newRow("program is a folder")
            << usual << QStringLiteral("program folder") << QByteArray("1.0") << none_installed
            << no_file << text("1.0") << installed << text("1.0");
        QTest::newRow("per-user only")
            << usual << none_installed << no_file << program << QByteArray("2.0") << text("2.0")
            << installed << text("2.0");
        // The first root in search order wins, not the newest install: "programs" sorts before
        // "users", so 1.0 is reported and an update is offered although 2.0 lies in the other
        // root.
        QTest::newRow("both roots") << usual << program << QByteArray("1.0") << program
                                    << QByteArray("2.0") << text("2.0") << available << text("1.0");
        // The installs are those of the row before, but the per-user root now sorts first, so 2.0
        // is found and the app is up to date.
        QTest::newRow("both roots, per-user first")
            << QStringLiteral("per-user first") << program << QByteArray("1.0") << program
            << QByteArray("2.0") << text("2.0") << installed << text("2.0");
        // Losing write access changes where new installs go, not the search order. The Program
        // Files copy is still found first and gives 1.0.
        QTest::newRow("both roots, probe fell back")
            << QStringLiteral("probe fell back") << program << QByteArray("1.0") << program
            << QByteArray("2.0") << text("2.0") << available << text("1.0");
        QTest::newRow("line break after")
            << usual << program << QByteArray("1.2\n") << none_installed << no_file << text("1.2")
            << installed << text("1.2");
        QTest::newRow("CRLF") << usual << program << QByteArray("1.2\r\n") << none_installed
                              << no_file << text("1.2") << installed << text("1.2");
        // Line breaks inside the text are kept but turned into a single "\n", and the last one is
        // trimmed. With no remote version there is nothing to compare, so the status is installed.
        QTest::newRow("two lines")
            << usual << program << QByteArray("1.2\r\nbeta\r\n") << none_installed << no_file
            << none << installed << text("1.2\nbeta");
        // A carriage return on its own is a line break too. White space is trimmed at both ends of
        // the whole text, which takes the leading space and tab as well as the space before the
        // final line break.
        QTest::newRow("lone CR and white space")
            << usual << program << QByteArray(" \t1.2\rbeta \n") << none_installed << no_file
            << none << installed << text("1.2\nbeta");
        // An empty file is readable and gives the version "", which sorts before "1.0", so an
        // update is available. It must not be mistaken for a missing file, which leads to the
        // recommended status.
        QTest::newRow("empty, remote set") << usual << program << QByteArray("") << none_installed
                                           << no_file << text("1.0") << available << text("");
        QTest::newRow("empty, no remote") << usual << program << QByteArray("") << none_installed
                                          << no_file << none << installed << text("");
        // Without a readable version no comparison is possible, so the update is recommended
        // instead of available and the version shows as "Unknown".
        QTest::newRow("missing") << usual << program << no_file << none_installed << no_file
                                 << text("1.0") << recommended << text("Unknown");
        QTest::newRow("version file is a folder")
            << usual << program << QByteArray("<folder>") << none_installed << no_file
            << text("1.0") << recommended << text("Unknown");
#ifndef Q_OS_WIN
        // Windows reads the file in its ANSI code page, where these bytes are text.
        QTest::newRow("undecodable")
            << usual << program << QByteArray("1.\xff\xfe") << none_installed << no_file
            << text("1.0") << recommended << text("Unknown");
#endif
        // As Windows tools write it: with a byte-order mark that names the encoding.
        QTest::newRow("UTF-8 with a mark")
            << usual << program
            << QByteArray("\xef\xbb\xbf"
                          "1.2\r\n")
            << none_installed << no_file << text("1.10") << available << text("1.2");
        // The length is given because the text holds zero bytes, at which a plain literal would
        // end: 2 bytes of mark and 5 characters of 2 bytes make 12. The literal is split so that
        // "\xfe" does not absorb the digit 1 and "\0" before the 2 does not become an octal
        // escape.
        QTest::newRow("UTF-16 LE with a mark")
            << usual << program
            << QByteArray("\xff\xfe"
                          "1\0.\0"
                          "2\0\r\0\n\0",
                          12)
            << none_installed << no_file << text("1.2") << installed << text("1.2");
        // In this byte order the zero comes before each character: 2 bytes of mark and 3
        // characters of 2 bytes make 8. The decoded 1.9 is older than 1.10.
        QTest::newRow("UTF-16 BE with a mark")
            << usual << program
            << QByteArray("\xfe\xff\0"
                          "1\0.\0"
                          "9",
                          8)
            << none_installed << no_file << text("1.10") << available << text("1.9");
        // Five bytes hold the mark, a whole "1" and half of the full stop. The text as a whole
        // then counts as unreadable; the decodable "1" is not reported as the version.
        QTest::newRow("UTF-16 LE cut in a character")
            << usual << program
            << QByteArray("\xff\xfe"
                          "1\0.",
                          5)
            << none_installed << no_file << text("1.0") << recommended << text("Unknown");
        QTest::newRow("remote absent") << usual << program << QByteArray("1.0") << none_installed
                                       << no_file << none << installed << text("1.0");
        QTest::newRow("remote empty") << usual << program << QByteArray("1.0") << none_installed
                                      << no_file << text("") << installed << text("1.0");
        QTest::newRow("equal") << usual << program << QByteArray("1.0") << none_installed << no_file
                               << text("1.0") << installed << text("1.0");
        QTest::newRow("1.9 then 1.10") << usual << program << QByteArray("1.9") << none_installed
                                       << no_file << text("1.10") << available << text("1.9");
        // A local version newer than the remote one counts as up to date, so no step back is
        // offered.
        QTest::newRow("1.10 then 1.9") << usual << program << QByteArray("1.10") << none_installed
                                       << no_file << text("1.9") << installed << text("1.10");
        // The two versions are equal in order, but the reported version keeps the file's own
        // spelling, "1.01".
        QTest::newRow("1.01 then 1.1") << usual << program << QByteArray("1.01") << none_installed
                                       << no_file << text("1.1") << installed << text("1.01");
        QTest::newRow("2.0 then 10.0") << usual << program << QByteArray("2.0") << none_installed
                                       << no_file << text("10.0") << available << text("2.0");
        // A release candidate comes before its release, and missing parts are 0: an installer
        // that writes "1.2" for the catalogue's "1.2.0" is up to date.
        QTest::newRow("1.0-beta then 1.0")
            << usual << program << QByteArray("1.0-beta") << none_installed << no_file
            << text("1.0") << available << text("1.0-beta");
        // The remote release candidate comes before the installed release, so it is not offered as
        // an update.
        QTest::newRow("2.0 then 2.0-rc1") << usual << program << QByteArray("2.0") << none_installed
                                          << no_file << text("2.0-rc1") << installed << text("2.0");
        QTest::newRow("1.2 then 1.2.0") << usual << program << QByteArray("1.2") << none_installed
                                        << no_file << text("1.2.0") << installed << text("1.2");
    }
    void status()
    {
        QFETCH(QString, layout);
        QFETCH(QString, program_files_install);
        QFETCH(QByteArray, program_files_version);
        QFETCH(QString, per_user_install);
        QFETCH(QByteArray, per_user_version);
        QFETCH(std::optional<QString>, latest_version);
        QFETCH(QString, status);
        QFETCH(std::optional<QString>, local_version);

        QTemporaryDir base;
        QVERIFY(base.isValid());
        const Layout roots = prepare_layout(base.path(), layout);
        const AppManager manager;
        // The writable root depends on the write probe alone. In the "per-user first" layout the
        // per-user root leads the search, yet Program Files is still the place for new installs.
        QCOMPARE(manager.writable_install_path, layout == QLatin1String("probe fell back")
                                                    ? roots.per_user_root
                                                    : roots.program_files_root);
        // Planted after the manager is constructed, so a manager that recorded installs at
        // construction would fail here. In the "probe fell back" layout this still succeeds,
        // because only the probe file's path is blocked.
        build_install(roots.program_files_root, program_files_install, program_files_version);
        build_install(roots.per_user_root, per_user_install, per_user_version);

        const AppStatus expected{status, local_version};
        QCOMPARE(manager.get_app_status(app_entry(latest_version)), expected);
    }

    void names_outside_the_rule_are_never_installed_data()
    {
        QTest::addColumn<QString>("install_dir_name");
        QTest::addColumn<QString>("executable_name");
        // Given relative to the folder that holds the Program Files root, not to the root itself,
        // because the name ".." leads out of the root.
        QTest::addColumn<QString>("existing");
        // Each existing path would be found if the names were joined to the root unchecked.
        QTest::newRow("parent folder")
            << QStringLiteral("..") << QStringLiteral("Brixtane") << QStringLiteral("Brixtane");
        // A separator would turn one folder name into a path of two levels. The program really is
        // planted there, so only the check on the name keeps it from being found.
        QTest::newRow("nested folder") << QStringLiteral("Tools/App") << QStringLiteral("App.exe")
                                       << QStringLiteral("Brixtane/Tools/App/App.exe");
        // The device name is refused on other systems too, where a real file called "NUL" can be
        // planted and would be found.
        QTest::newRow("device name")
            << QStringLiteral("App") << QStringLiteral("NUL") << QStringLiteral("Brixtane/App/NUL");
        QTest::newRow("empty program")
            << QStringLiteral("App") << QString() << QStringLiteral("Brixtane/App");
    }
    void names_outside_the_rule_are_never_installed()
    {
        QFETCH(QString, install_dir_name);
        QFETCH(QString, executable_name);
        QFETCH(QString, existing);
        QTemporaryDir base;
        const Layout roots = prepare_layout(base.path(), QStringLiteral("usual"));
        const AppManager manager;
        const QString existing_path = roots.program_files_variable + QLatin1Char('/') + existing;
        // On Windows "NUL" names the device in every folder: there is no file to plant.
#ifdef Q_OS_WIN
        const bool plantable = executable_name != QLatin1String("NUL");
#else
        const bool plantable = true;
#endif
        // In the "parent folder" case the path is the Program Files root, which exists once the
        // manager is constructed. Writing a file over that folder would fail, so planting is
        // skipped.
        if (plantable && !QFileInfo::exists(existing_path))
            write_file(existing_path, "#!/bin/sh\n");
        // A version equal to the remote "1.0" lies beside the planted path, so an install found by
        // mistake would show as installed and not pass for a missing one.
        write_file(QFileInfo(existing_path).absolutePath() + QStringLiteral("/version.txt"), "1.0");
        const AppInfo app = app_entry(QStringLiteral("1.0"), install_dir_name, executable_name);
        // The lookup is checked apart from the status, so a failure shows whether the name got
        // past the search itself.
        QCOMPARE(manager._find_existing_install(app), std::nullopt);
        QCOMPARE(manager.get_app_status(app),
                 (AppStatus{QString::fromLatin1(STATUS_NOT_INSTALLED), std::nullopt}));
    }

    // "version.txt" in forms a hostile or broken install can leave. Only a small regular file
    // is read; everything else counts as unreadable. A FIFO without a writer, or a link to an
    // endless device, would hold the read for ever: this function ending is the proof, and the
    // test's time-out fails it otherwise.
    void hostile_version_files_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<std::optional<QString>>("local_version");
        const std::optional<QString> unknown = QStringLiteral("Unknown");
        const QString padded_version = QStringLiteral("1.0");
        // The limit is inclusive. The file is "1.0" padded with spaces up to the limit, and
        // trimming brings it back to "1.0".
        QTest::newRow("exactly the size limit")
            << QStringLiteral("limit") << std::optional(padded_version);
        QTest::newRow("one byte past the limit") << QStringLiteral("limit+1") << unknown;
        // The size is reached by extending a short file, which on file systems with sparse files
        // takes hardly any disk space.
        QTest::newRow("sparse 256 MiB") << QStringLiteral("sparse") << unknown;
        QTest::newRow("folder") << QStringLiteral("folder") << unknown;
#ifndef Q_OS_WIN
        // On POSIX systems a plain open of a FIFO for reading waits until some process opens it
        // for writing, so the kind of file must be known before a blocking open.
        QTest::newRow("FIFO without a writer") << QStringLiteral("fifo") << unknown;
        QTest::newRow("link to /dev/zero") << QStringLiteral("link:/dev/zero") << unknown;
        // Reading this device ends at once with no data, so a reader without a check on the file
        // kind would report an empty version. Expecting "Unknown" shows that the device is
        // refused, not read.
        QTest::newRow("link to /dev/null") << QStringLiteral("link:/dev/null") << unknown;
        QTest::newRow("link to a FIFO") << QStringLiteral("link:fifo") << unknown;
        QTest::newRow("dangling link") << QStringLiteral("link:missing") << unknown;
        // Links as such are accepted: what counts is the target, and a small regular file behind a
        // link is read as usual.
        QTest::newRow("link to a small file")
            << QStringLiteral("link:file") << std::optional(QStringLiteral("3.0"));
#endif
    }
    void hostile_version_files()
    {
        QFETCH(QString, kind);
        QFETCH(std::optional<QString>, local_version);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const Layout roots = prepare_layout(base.path(), QStringLiteral("usual"));
        const AppManager manager;
        // The null version leaves the path of "version.txt" free, so each kind below can put its
        // own form there. Creating a FIFO or a link would fail on an existing file.
        build_install(roots.program_files_root, QStringLiteral("program"), QByteArray());
        const QString version = roots.program_files_root + QStringLiteral("/App/version.txt");
        const QByteArray local = QFile::encodeName(version);

        if (kind == QLatin1String("limit") || kind == QLatin1String("limit+1")) {
            const qint64 size = MAX_VERSION_FILE_SIZE + (kind == QLatin1String("limit") ? 0 : 1);
            // The text "1.0" takes 3 bytes and the padding the rest, so the file has exactly the
            // wanted size.
            write_file(version, "1.0" + QByteArray(size - 3, ' '));
        } else if (kind == QLatin1String("sparse")) {
            write_file(version, "9.9");
            // Extending keeps the first bytes, so a reader that took only the start of the file
            // would still see "9.9". The expected "Unknown" rules that out.
            QVERIFY(QFile::resize(version, qint64(256) * 1024 * 1024));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(version));
        }
#ifndef Q_OS_WIN
        else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(local.constData(), 0600), 0);
        } else if (kind.startsWith(QLatin1String("link:"))) {
            // Drops the 5 characters of "link:", so "link:/dev/zero" gives "/dev/zero" and
            // "link:fifo" gives "fifo".
            QString target = kind.mid(5);
            // Matters only for the relative names, whose targets lie in the temporary folder,
            // outside the install.
            const QString beside = base.filePath(target);
            if (target == QLatin1String("fifo"))
                QCOMPARE(::mkfifo(QFile::encodeName(beside).constData(), 0600), 0);
            else if (target == QLatin1String("file"))
                write_file(beside, "3.0\n");
            // A relative link target is resolved from the folder of the link, which is the install
            // folder, so the full path is needed. For "missing" nothing was created there, which
            // leaves the link dangling.
            if (!target.startsWith(QLatin1Char('/')))
                target = beside;
            QVERIFY(QFile::link(target, version));
        }
#endif
        // The app entry has no remote version, so a readable file gives installed. An unreadable
        // one gives the recommended status even then.
        const QString status = local_version == QLatin1String("Unknown")
                                   ? QString::fromLatin1(STATUS_UPDATE_RECOMMENDED)
                                   : QString::fromLatin1(STATUS_INSTALLED);
        QCOMPARE(manager.get_app_status(app_entry(std::nullopt)),
                 (AppStatus{status, local_version}));
    }

    // One manager answers three times while the disk changes under it: no install, then 1.0
    // against a remote 2.0, then 2.0. A result kept from an earlier call would fail the next
    // comparison.
    void every_status_reads_the_disk_afresh()
    {
        QTemporaryDir base;
        const Layout roots = prepare_layout(base.path(), QStringLiteral("usual"));
        const AppManager manager;
        const AppInfo app = app_entry(QStringLiteral("2.0"));
        QCOMPARE(manager.get_app_status(app).status, QString::fromLatin1(STATUS_NOT_INSTALLED));
        build_install(roots.per_user_root, QStringLiteral("program"), "1.0");
        QCOMPARE(manager.get_app_status(app),
                 (AppStatus{QString::fromLatin1(STATUS_UPDATE_AVAILABLE), QStringLiteral("1.0")}));
        // The lookup returns the install folder, not the path of the program in it.
        QCOMPARE(manager._find_existing_install(app), roots.per_user_root + QStringLiteral("/App"));
        write_file(roots.per_user_root + QStringLiteral("/App/version.txt"), "2.0");
        QCOMPARE(manager.get_app_status(app).status, QString::fromLatin1(STATUS_INSTALLED));
    }

    void program_files_default()
    {
        // This test changes the variable for the whole process, so the value is kept and put back
        // at the end.
        const QByteArray saved = qgetenv("ProgramFiles(x86)");
        const QString expected =
            QDir::cleanPath(platform::program_files_default() + QStringLiteral("/Brixtane"));
        qunsetenv("ProgramFiles(x86)");
        QCOMPARE(AppManager::program_files_root(), expected);
#ifdef Q_OS_WIN
        QCOMPARE(expected, QStringLiteral("C:/Program Files (x86)/Brixtane"));
#endif
        // An empty value counts as unset and leads to the same default; taken literally it would
        // put the root at "/Brixtane".
        qputenv("ProgramFiles(x86)", "");
        QCOMPARE(AppManager::program_files_root(), expected);
        // If the variable was unset before, it comes back at most as empty, which was just shown
        // to give the same root.
        qputenv("ProgramFiles(x86)", saved);
    }

    // The start-up log lines and the chosen roots, read from a manager constructed in a child
    // process. "{T}" stands for the temporary folder; "file:" entries are regular files that
    // stand in the way of a folder, so creating it fails even for a privileged user.
    void start_up_data()
    {
        QTest::addColumn<QString>("program_files_variable");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QStringList>("setup");
        // The exact lines in order: first the messages logged while the manager is constructed,
        // then the writable root, then the search roots as sorted.
        QTest::addColumn<QStringList>("output");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("missing");

        const QString fallback =
            QStringLiteral("Program Files not writable, using AppData for new installs.");
        // The probe must leave no trace, and the per-user folder must not be created while Program
        // Files is writable. The "missing" column checks both.
        QTest::newRow("usual layout")
            << QStringLiteral("{T}/programs") << QStringLiteral("{T}/users/me") << QStringList()
            << QStringList{QStringLiteral("Primary installation path: {T}/programs/Brixtane"),
                           QStringLiteral("writable: {T}/programs/Brixtane"),
                           QStringLiteral("search: {T}/programs/Brixtane"),
                           QStringLiteral("search: {T}/users/me/AppData/Local/Brixtane")}
            << QStringList{QStringLiteral("{T}/programs/Brixtane")}
            << QStringList{QStringLiteral("{T}/programs/Brixtane/temp_write_test.tmp"),
                           QStringLiteral("{T}/users/me/AppData")};
        QTest::newRow("per-user root sorts first")
            << QStringLiteral("{T}/zz") << QStringLiteral("{T}/home") << QStringList()
            << QStringList{QStringLiteral("Primary installation path: {T}/zz/Brixtane"),
                           QStringLiteral("writable: {T}/zz/Brixtane"),
                           QStringLiteral("search: {T}/home/AppData/Local/Brixtane"),
                           QStringLiteral("search: {T}/zz/Brixtane")}
            << QStringList{QStringLiteral("{T}/zz/Brixtane")} << QStringList();
        // Differs from the row before in its capital letter: by character code "Zeta" would come
        // before "alpha", but in lower case it comes after.
        QTest::newRow("sorted in lower case")
            << QStringLiteral("{T}/Zeta") << QStringLiteral("{T}/alpha") << QStringList()
            << QStringList{QStringLiteral("Primary installation path: {T}/Zeta/Brixtane"),
                           QStringLiteral("writable: {T}/Zeta/Brixtane"),
                           QStringLiteral("search: {T}/alpha/AppData/Local/Brixtane"),
                           QStringLiteral("search: {T}/Zeta/Brixtane")}
            << QStringList() << QStringList();
        // A probe file left by an earlier run is a regular file, so it can be overwritten and
        // removed. Only a folder of that name makes the probe fail.
        QTest::newRow("stale probe file")
            << QStringLiteral("{T}/programs") << QStringLiteral("{T}/users/me")
            << QStringList{QStringLiteral("{T}/programs/Brixtane/temp_write_test.tmp")}
            << QStringList{QStringLiteral("Primary installation path: {T}/programs/Brixtane"),
                           QStringLiteral("writable: {T}/programs/Brixtane"),
                           QStringLiteral("search: {T}/programs/Brixtane"),
                           QStringLiteral("search: {T}/users/me/AppData/Local/Brixtane")}
            << QStringList()
            << QStringList{QStringLiteral("{T}/programs/Brixtane/temp_write_test.tmp")};
        // The file "blocker" stands where a parent folder is needed, so the Program Files root
        // cannot be created. It stays in the search list all the same, and the per-user root is
        // created for new installs.
        QTest::newRow("probe fell back")
            << QStringLiteral("{T}/blocker/programs") << QStringLiteral("{T}/users/me")
            << QStringList{QStringLiteral("{T}/blocker")}
            << QStringList{fallback,
                           QStringLiteral(
                               "Primary installation path: {T}/users/me/AppData/Local/Brixtane"),
                           QStringLiteral("writable: {T}/users/me/AppData/Local/Brixtane"),
                           QStringLiteral("search: {T}/blocker/programs/Brixtane"),
                           QStringLiteral("search: {T}/users/me/AppData/Local/Brixtane")}
            << QStringList{QStringLiteral("{T}/users/me/AppData/Local/Brixtane")} << QStringList();
        QTest::newRow("probe fell back, per-user root sorts first")
            << QStringLiteral("{T}/zz/programs") << QStringLiteral("{T}/home")
            << QStringList{QStringLiteral("{T}/zz")}
            << QStringList{fallback,
                           QStringLiteral(
                               "Primary installation path: {T}/home/AppData/Local/Brixtane"),
                           QStringLiteral("writable: {T}/home/AppData/Local/Brixtane"),
                           QStringLiteral("search: {T}/home/AppData/Local/Brixtane"),
                           QStringLiteral("search: {T}/zz/programs/Brixtane")}
            << QStringList{QStringLiteral("{T}/home/AppData/Local/Brixtane")} << QStringList();
        // Both roots lie under the blocking file. The failure is logged, but construction goes on,
        // the per-user root stays the chosen one and the child still exits with 0.
        QTest::newRow("per-user root cannot be created")
            << QStringLiteral("{T}/blocker/programs") << QStringLiteral("{T}/blocker/me")
            << QStringList{QStringLiteral("{T}/blocker")}
            << QStringList{fallback,
                           QStringLiteral("Could not create the folder "
                                          "{T}/blocker/me/AppData/Local/Brixtane."),
                           QStringLiteral(
                               "Primary installation path: {T}/blocker/me/AppData/Local/Brixtane"),
                           QStringLiteral("writable: {T}/blocker/me/AppData/Local/Brixtane"),
                           QStringLiteral("search: {T}/blocker/me/AppData/Local/Brixtane"),
                           QStringLiteral("search: {T}/blocker/programs/Brixtane")}
            << QStringList() << QStringList();
        // The roots differ only in "Home" and "home", so they compare as equal and are searched
        // once. The spelling from the Program Files variable is the one kept, also on file systems
        // that tell the cases apart.
        QTest::newRow("one folder in two letter cases")
            << QStringLiteral("{T}/Home/AppData/Local") << QStringLiteral("{T}/home")
            << QStringList()
            << QStringList{QStringLiteral(
                               "Primary installation path: {T}/Home/AppData/Local/Brixtane"),
                           QStringLiteral("writable: {T}/Home/AppData/Local/Brixtane"),
                           QStringLiteral("search: {T}/Home/AppData/Local/Brixtane")}
            << QStringList() << QStringList();
        // Program Files is blocked so that the non-ASCII path becomes the writable root. It must
        // then survive the environment, the creation of the folder and the printed output.
        QTest::newRow("home with a non-ASCII name")
            << QStringLiteral("{T}/blocker/programs") << QString::fromUtf8("{T}/users/Zo\xc3\xab")
            << QStringList{QStringLiteral("{T}/blocker")}
            << QStringList{fallback,
                           QString::fromUtf8("Primary installation path: "
                                             "{T}/users/Zo\xc3\xab/AppData/Local/Brixtane"),
                           QString::fromUtf8(
                               "writable: {T}/users/Zo\xc3\xab/AppData/Local/Brixtane"),
                           QStringLiteral("search: {T}/blocker/programs/Brixtane"),
                           QString::fromUtf8("search: {T}/users/Zo\xc3\xab/AppData/Local/Brixtane")}
            << QStringList{QString::fromUtf8("{T}/users/Zo\xc3\xab/AppData/Local/Brixtane")}
            << QStringList();
        // The variable holds only "programs". The child is started in the temporary folder, so the
        // root must be printed as the full path under it.
        QTest::newRow("relative to the working directory")
            << QStringLiteral("programs") << QStringLiteral("{T}/users/me") << QStringList()
            << QStringList{QStringLiteral("Primary installation path: {T}/programs/Brixtane"),
                           QStringLiteral("writable: {T}/programs/Brixtane"),
                           QStringLiteral("search: {T}/programs/Brixtane"),
                           QStringLiteral("search: {T}/users/me/AppData/Local/Brixtane")}
            << QStringList{QStringLiteral("{T}/programs/Brixtane")} << QStringList();
    }
    void start_up()
    {
        QFETCH(QString, program_files_variable);
        QFETCH(QString, home);
        QFETCH(QStringList, setup);
        QFETCH(QStringList, output);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, missing);

        QTemporaryDir base;
        QVERIFY(base.isValid());
        // Takes the text by value, because replace changes the string in place and the table's
        // rows must keep their placeholder.
        const auto expand = [&](QString text) {
            return text.replace(QStringLiteral("{T}"), base.path());
        };
        for (const QString& file : setup)
            write_file(expand(file), "in the way");

        // Starts from the full system environment and overrides two variables, so the child keeps
        // what it needs to run, such as library paths. The variables of the test process stay
        // untouched.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ProgramFiles(x86)"), expand(program_files_variable));
        environment.insert(QStringLiteral("USERPROFILE"), expand(home));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(base.path());
        // PRINT_INSTALL_ROOTS must expand to a string literal that names the helper program, since
        // QStringLiteral accepts nothing else.
        process.start(QStringLiteral(PRINT_INSTALL_ROOTS), QStringList());
        // The wait is bounded, so a child that hangs fails the test instead of holding it up.
        QVERIFY(process.waitForFinished(WORK_WAIT_MS));
        QCOMPARE(process.exitCode(), 0);

        QStringList expected;
        for (const QString& line : output) {
            // Log lines show paths in the system's form (a full stop after one leaves it
            // unchanged); the printed fields are the stored ones.
            const QString expanded = expand(line);
            // Splits a log line at the temporary folder: the words before it stay as they are, and
            // the rest goes through native_path. The fallback message holds no path, so indexOf
            // gives -1 and the line is taken whole.
            const qsizetype path_start = expanded.indexOf(base.path());
            expected << (expanded.startsWith(QLatin1String("search:")) ||
                                 expanded.startsWith(QLatin1String("writable:")) || path_start < 0
                             ? expanded
                             : expanded.left(path_start) +
                                   platform::native_path(expanded.mid(path_start)));
        }
        const QStringList lines = output_lines(process.readAllStandardOutput());
        // Comparing whole lists also catches a line that is extra, missing or out of order.
        QCOMPARE(lines, expected);
        for (const QString& path : existing)
            QVERIFY2(QFileInfo(expand(path)).isDir(), qPrintable(expand(path)));
        // Neither a file nor a folder may exist at these paths, while the entries before must be
        // folders.
        for (const QString& path : missing)
            QVERIFY2(!QFileInfo::exists(expand(path)), qPrintable(expand(path)));
    }
};

// Runs the tests with a core application only, so no display is needed. The ".moc" file is
// included after the class because a class with Q_OBJECT is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestInstallStatus)
#include "tst_install_status.moc"
