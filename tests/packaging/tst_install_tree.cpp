/*
 * Checks an installed copy of the programs rather than the build tree. The set-up slot, which Qt
 * Test runs before the others, settles one prefix: the folder named by INSTALLED_PREFIX, or a
 * temporary one that cmake --install fills. The later slots read that prefix: one looks for the
 * expected program files, the other runs the launcher in a network namespace of its own and
 * compares its output. When the set-up fails, Qt Test runs no further slot, so the later ones can
 * rely on a filled prefix.
 */
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int INSTALL_TIMEOUT_MS = 120000;
constexpr int START_TIMEOUT_MS = 30000;

} // namespace

class TestInstallTree : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void installs_the_programs();
    void installed_launcher_starts_without_network();

private:
    // QDir::filePath() returns an absolute argument unchanged, so INSTALL_BINDIR has to be
    // relative for the result to lie below prefix.
    QString installed_program(const char* file_name) const
    {
        return QDir(QDir(prefix).filePath(QString::fromUtf8(INSTALL_BINDIR)))
            .filePath(QString::fromUtf8(file_name));
    }

    // Deletes its folder together with the test object, so a tree installed there outlives the
    // separate slots.
    QTemporaryDir temporary_prefix;
    QString prefix;
};

void TestInstallTree::initTestCase()
{
#ifdef INSTALLED_PREFIX
    // Cross-built for Windows: CMake is a program of the build host, which Wine starts but
    // cannot wait for, so the build host installed the tree before this test.
    prefix = QString::fromUtf8(INSTALLED_PREFIX);
    QVERIFY2(QFileInfo(prefix).isDir(), qPrintable(prefix));
#else
    QVERIFY(temporary_prefix.isValid());
    prefix = temporary_prefix.path();
    QProcess install;
    // CMake's errors arrive with its normal output, so the failure message further down shows
    // both.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QString::fromUtf8(CMAKE_COMMAND),
                  {QStringLiteral("--install"), QString::fromUtf8(CMAKE_BINARY_DIR),
                   QStringLiteral("--prefix"), prefix});
    QVERIFY2(install.waitForFinished(INSTALL_TIMEOUT_MS), qPrintable(install.errorString()));
    const QByteArray output = install.readAll();
    // The exit code means something only after a normal exit, so the exit status is asked first.
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             output.constData());
#endif
}

void TestInstallTree::installs_the_programs()
{
#ifdef Q_OS_WIN
    // The Windows package is the launcher with what it needs to run, and nothing else.
    const QDir folder(QDir(prefix).filePath(QString::fromUtf8(INSTALL_BINDIR)));
    for (const char* file_name :
         {LAUNCHER_FILE_NAME, "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll", "Qt6Network.dll",
          "platforms/qwindows.dll", "tls/qschannelbackend.dll", "imageformats/qico.dll",
          "libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"})
        QVERIFY2(QFileInfo(folder.filePath(QString::fromUtf8(file_name))).isFile(), file_name);
    // A second .exe beside the launcher makes this list longer than one and fails the comparison.
    const QStringList programs = folder.entryList({QStringLiteral("*.exe")}, QDir::Files);
    QCOMPARE(programs, QStringList{QString::fromUtf8(LAUNCHER_FILE_NAME)});
#else
    for (const char* file_name : {LAUNCHER_FILE_NAME, DEMO_FILE_NAME}) {
        const QFileInfo program(installed_program(file_name));
        QVERIFY2(program.isFile() && program.isExecutable(), qPrintable(program.filePath()));
    }
#endif
}

// In a network namespace of its own nothing can leave the machine, not even a name lookup:
// the launcher writes its start-up lines and then waits in its modal "Network Error" box.
void TestInstallTree::installed_launcher_starts_without_network()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no network namespaces; the Windows leg's nsis_package test starts the "
          "installed launcher in one from outside Wine");
#endif
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        QSKIP("unshare is not available");
    const QStringList isolate = {QStringLiteral("--map-root-user"), QStringLiteral("--net")};
    // A trial run of the `true` program. QProcess::execute() gives a negative number when unshare
    // cannot start or crashes, and unshare's own error code when the namespace is refused, so
    // anything but 0 skips the test.
    if (QProcess::execute(unshare, isolate + QStringList{QStringLiteral("true")}) != 0)
        QSKIP("this system refuses a network namespace of our own");

    QTemporaryDir roots;
    QVERIFY(roots.isValid());
    // This folder is named but not created, so the folder looked for at the end can only come from
    // the launcher.
    const QString program_files = roots.filePath(QStringLiteral("Program Files"));
    const QString home = roots.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")));
    environment.insert(QStringLiteral("ProgramFiles(x86)"), program_files);
    environment.insert(QStringLiteral("USERPROFILE"), home);
    environment.remove(QStringLiteral("HOMEDRIVE"));
    environment.remove(QStringLiteral("HOMEPATH"));

    QProcess launcher;
    launcher.setProcessEnvironment(environment);
    launcher.setWorkingDirectory(roots.path());
    // Standard error goes to the test's own log and stays out of the lines that are compared
    // exactly.
    launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // unshare replaces itself with the launcher: the process id is the launcher's.
    launcher.start(unshare, isolate + QStringList{installed_program(LAUNCHER_FILE_NAME)});
    QVERIFY2(launcher.waitForStarted(), qPrintable(launcher.errorString()));

    const QString root = QDir::toNativeSeparators(program_files + QStringLiteral("/Brixtane"));
    const QByteArray expected = "Primary installation path: " + root.toUtf8();
    QByteArrayList lines;
    const QDeadlineTimer deadline(START_TIMEOUT_MS);
    // Ends at the expected line, after 30 seconds or when the process ends. The wait of at most
    // 100 ms brings these conditions round again even when nothing is written.
    while (!lines.contains(expected) && !deadline.hasExpired() &&
           launcher.state() == QProcess::Running) {
        if (launcher.canReadLine() || launcher.waitForReadyRead(100)) {
            while (launcher.canReadLine())
                lines.append(launcher.readLine().trimmed());
        }
    }
    // Taken before kill(), after which the state no longer tells whether the launcher was still
    // waiting by itself.
    const bool still_running = launcher.state() == QProcess::Running;
    launcher.kill();
    launcher.waitForFinished();

    QVERIFY2(lines.contains(expected), lines.join('\n').constData());
    // Stricter than the check before it: another line read up to this point fails the test.
    QCOMPARE(lines, QByteArrayList{expected});
    QVERIFY(still_running);
    QVERIFY(QFileInfo(root).isDir());
}

QTEST_GUILESS_MAIN(TestInstallTree)
#include "tst_install_tree.moc"
