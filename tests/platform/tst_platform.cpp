#include "platform/platform.h"

#include <QtTest>

namespace {

// Sets or clears environment variables for one test and puts them back afterwards.
class EnvironmentOverride {
public:
    void set(const char* name, const QByteArray& value)
    {
        remember(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentOverride()
    {
        for (const auto& [name, value] : saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    }

private:
    void remember(const char* name)
    {
        for (const auto& entry : saved) {
            if (entry.first == name)
                return;
        }
        saved.emplace_back(QByteArray(name), qEnvironmentVariableIsSet(name)
                                                 ? std::optional<QByteArray>(qgetenv(name))
                                                 : std::nullopt);
    }
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved;
};

} // namespace

class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void home_directory_data()
    {
        QTest::addColumn<QByteArray>("user_profile"); // null: unset
        QTest::addColumn<QByteArray>("home_drive");
        QTest::addColumn<QByteArray>("home_path");
        QTest::addColumn<QString>("expected"); // null: the system's home directory
        QTest::newRow("profile") << QByteArray("/tmp/profile") << QByteArray("X:")
                                 << QByteArray("/elsewhere") << QStringLiteral("/tmp/profile");
        QTest::newRow("drive and path") << QByteArray() << QByteArray("X:")
                                        << QByteArray("/Users/me") << QStringLiteral("X:/Users/me");
        QTest::newRow("empty profile")
            << QByteArray("") << QByteArray("X:") << QByteArray("/u") << QStringLiteral("X:/u");
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << QString();
    }
    void home_directory()
    {
        QFETCH(QByteArray, user_profile);
        QFETCH(QByteArray, home_drive);
        QFETCH(QByteArray, home_path);
        QFETCH(QString, expected);
        EnvironmentOverride environment;
        environment.set("USERPROFILE", user_profile);
        environment.set("HOMEDRIVE", home_drive);
        environment.set("HOMEPATH", home_path);
        if (expected.isNull()) {
            QVERIFY(platform::home_directory_from_environment().isEmpty());
#ifdef Q_OS_WIN
            QVERIFY(platform::home_directory().isEmpty());
#else
            QCOMPARE(platform::home_directory(), QDir::homePath());
#endif
        } else {
            QCOMPARE(platform::home_directory(), expected);
        }
    }

    void native_path_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("repeated and trailing separators")
            << QStringLiteral("/a//b/c/") << QDir::toNativeSeparators(QStringLiteral("/a/b/c"));
        QTest::newRow("dot folders")
            << QStringLiteral("/a/./b/../c") << QDir::toNativeSeparators(QStringLiteral("/a/c"));
        QTest::newRow("empty") << QString() << QString();
    }
    void native_path()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(platform::native_path(path), expected);
    }

    void decodes_local_text()
    {
        QCOMPARE(platform::decode_local_text("1.2\r\n"),
                 std::optional<QString>(QStringLiteral("1.2\r\n")));
        QCOMPARE(platform::decode_local_text(QByteArray()), std::optional<QString>(QString()));
#ifndef Q_OS_WIN
        QCOMPARE(platform::decode_local_text("\xc3\xa9"),
                 std::optional<QString>(QString::fromUtf8("\xc3\xa9")));
        QCOMPARE(platform::decode_local_text("1.\xff"), std::nullopt);
#endif
    }

    // The contract the status evaluation relies on; the hostile kinds of file are tested
    // through it, with the manager.
    void reads_small_regular_files_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<std::optional<QByteArray>>("read");
        QTest::newRow("empty") << QByteArray("") << std::optional(QByteArray(""));
        QTest::newRow("at the limit")
            << QByteArray("12345678") << std::optional(QByteArray("12345678"));
        QTest::newRow("past the limit") << QByteArray("123456789") << std::optional<QByteArray>();
        QTest::newRow("missing") << QByteArray() << std::optional<QByteArray>();
    }
    void reads_small_regular_files()
    {
        QFETCH(QByteArray, content);
        QFETCH(std::optional<QByteArray>, read);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("version.txt"));
        if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QCOMPARE(platform::read_small_file(path, 8), read);
        QCOMPARE(platform::read_small_file(folder.path(), 8), std::nullopt);
    }

    void makes_owner_executable()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("setup.exe"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(platform::make_owner_executable(path), QString());
#ifndef Q_OS_WIN
        QVERIFY(QFileInfo(path).permissions() & QFileDevice::ExeOwner);
        QVERIFY(
            !platform::make_owner_executable(folder.filePath(QStringLiteral("missing"))).isEmpty());
#endif
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
