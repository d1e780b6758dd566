/*
 * Tests the platform functions and the charset lookup with tables of samples and with real files
 * in temporary folders. A slot whose name ends in _data fills the rows, and Qt Test runs the slot
 * of the same name once per row. Changes to the environment go through a guard object that undoes
 * them when the test function is left, early returns included. In the rows a null value carries a
 * meaning of its own, such as an unset variable or a file that is not created, and must not be
 * replaced by an empty one.
 */
#include "platform/platform.h"

#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Sets or clears environment variables for one test and puts them back afterwards.
class EnvironmentOverride {
public:
    // Notes the variable's present state before changing it. A null value unsets the variable,
    // while an empty one goes to qputenv(), which on Unix leaves it set but empty.
    void set(const char* name, const QByteArray& value)
    {
        remember(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Runs also when a failed QVERIFY or QCOMPARE returns early, so the next row starts from the
    // original environment. An entry without a value stands for a variable that did not exist and
    // is unset again.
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
    // Keeps the first state seen of a name. If a variable holds A and set() is called with B and
    // then C, the second call finds the entry and returns; otherwise B would be saved as the state
    // to go back to.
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
    // The rows fix the order of the lookup: a profile that is not empty wins, even with the other
    // two set; otherwise drive and path are joined, so "X:" and "/Users/me" give "X:/Users/me".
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
        // An empty profile counts as a missing one, so the drive and path are used.
        QTest::newRow("empty profile")
            << QByteArray("") << QByteArray("X:") << QByteArray("/u") << QStringLiteral("X:/u");
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << QString();
        // In the system's own encoding of environment values, as a user's profile arrives.
        const QString zoe = QString::fromUtf8("C:\\users\\Zo\xc3\xab");
        QTest::newRow("non-ASCII profile")
            << zoe.toLocal8Bit() << QByteArray() << QByteArray() << zoe;
        // mid(2) cuts the leading "C:" off the sample, and joining drive and path has to give the
        // whole text back.
        QTest::newRow("non-ASCII drive and path")
            << QByteArray() << QByteArray("C:") << zoe.mid(2).toLocal8Bit() << zoe;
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
        // isNull() is meant here, as the row without variables marks its expectation with a null
        // string. The environment lookup then finds nothing, and the result depends on the system:
        // empty on Windows, Qt's home path elsewhere.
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
        // The expected text passes through toNativeSeparators(), so the same row holds with
        // slashes and with backslashes.
        QTest::newRow("repeated and trailing separators")
            << QStringLiteral("/a//b/c/") << QDir::toNativeSeparators(QStringLiteral("/a/b/c"));
        // The single dot drops out and "b/.." cancels itself, which leaves /a/c.
        QTest::newRow("dot folders")
            << QStringLiteral("/a/./b/../c") << QDir::toNativeSeparators(QStringLiteral("/a/c"));
        // An empty path stays empty and does not turn into "." or a root folder.
        QTest::newRow("empty") << QString() << QString();
#ifdef Q_OS_WIN
        // What messages and log lines show there.
        QTest::newRow("Windows form") << QString::fromUtf8("C:/users/Zo\xc3\xab//AppData/Local/")
                                      << QString::fromUtf8("C:\\users\\Zo\xc3\xab\\AppData\\Local");
#endif
    }
    void native_path()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(platform::native_path(path), expected);
    }

    void decodes_local_text()
    {
        // The line end is part of the result: decoding does not trim.
        QCOMPARE(platform::decode_local_text("1.2\r\n"),
                 std::optional<QString>(QStringLiteral("1.2\r\n")));
        // Empty input is a success with an empty string, not a failure, which would be nullopt.
        QCOMPARE(platform::decode_local_text(QByteArray()), std::optional<QString>(QString()));
#ifndef Q_OS_WIN
        QCOMPARE(platform::decode_local_text("\xc3\xa9"),
                 std::optional<QString>(QString::fromUtf8("\xc3\xa9")));
        // The byte FF cannot occur in UTF-8. The whole text is refused; the readable "1." before
        // it is not returned on its own.
        QCOMPARE(platform::decode_local_text("1.\xff"), std::nullopt);
#else
        // A lead byte of a double-byte code page without its second byte does not decode.
        if (GetACP() == 932) {
            QCOMPARE(platform::decode_local_text("1.0\x82"), std::nullopt);
            // The same lead byte followed by its second byte decodes, so the refusal above is due
            // to the missing byte alone.
            QCOMPARE(platform::decode_local_text("1.0\x82\xa0"),
                     std::optional<QString>(QString::fromUtf8("1.0\xe3\x81\x82")));
            return;
        }
        // The expected text below holds for code page 1252; another code page may give the byte E9
        // another meaning.
        if (GetACP() != 1252)
            QSKIP("The ANSI code page of this Windows is not 1252.");
        QCOMPARE(platform::decode_local_text("1.0\xe9"),
                 std::optional<QString>(QString::fromUtf8("1.0\xc3\xa9")));
#endif
    }

    // The contract the status evaluation relies on; the hostile kinds of file are tested
    // through it, with the manager.
    void reads_small_regular_files_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<std::optional<QByteArray>>("read");
        QTest::newRow("empty") << QByteArray("") << std::optional(QByteArray(""));
        // The test passes a limit of 8: eight bytes are read whole, and nine give nullopt rather
        // than the first eight.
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
        // A null content leaves the path without a file, whereas an empty one creates a file of no
        // bytes. The QFile closes at the end of this block, which flushes the bytes before they
        // are read back.
        if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QCOMPARE(platform::read_small_file(path, 8), read);
        // The folder exists, but it is not a regular file, so it is refused like a missing one.
        QCOMPARE(platform::read_small_file(folder.path(), 8), std::nullopt);
    }

    // Each entry of the table with a sample: the same bytes give the same text on every system.
    void decodes_declared_charsets_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // By size, since UTF-16 holds zero bytes.
        const auto row = [](const char* name, const auto& bytes, const char* utf8) {
            // The bytes arrive as a reference to an array, so sizeof counts the literal with its
            // closing zero and the subtraction takes that off: four bytes of UTF-16 come as an
            // array of five. A const char* parameter would lose this length. The name serves both
            // as the row's title and as the name to look up.
            QTest::newRow(name) << QByteArray(name) << QByteArray(bytes, sizeof(bytes) - 1)
                                << QString::fromUtf8(utf8);
        };
        row("windows-1250", "\xa3\xf3\x64\x9f", "\xc5\x81\xc3\xb3\x64\xc5\xba");
        row("windows-1251", "\xcf\xf0\xe8\xe2\xe5\xf2",
            "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
        row("windows-1252", "\x63\x61\x66\xe9\x20\x80\x93\x94",
            "\x63\x61\x66\xc3\xa9\x20\xe2\x82\xac\xe2\x80\x9c\xe2\x80\x9d");
        row("windows-1253", "\xc5\xeb\xeb\xdc\xe4\xe1",
            "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1");
        row("windows-1254", "\xdd\x73\x74\x61\x6e\x62\x75\x6c\x20\xf0",
            "\xc4\xb0\x73\x74\x61\x6e\x62\x75\x6c\x20\xc4\x9f");
        row("windows-1255", "\xf9\xec\xe5\xed", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d");
        row("windows-1256", "\xd3\xe1\xc7\xe3", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85");
        row("windows-1257", "\xd0\x69\x61\x75\x6c\x69\x61\x69\x20\xe0",
            "\xc5\xa0\x69\x61\x75\x6c\x69\x61\x69\x20\xc4\x85");
        row("windows-1258", "\xd0\xe0", "\xc4\x90\xc3\xa0");
        row("windows-874", "\xca\xc7\xd1\xca\xb4\xd5",
            "\xe0\xb8\xaa\xe0\xb8\xa7\xe0\xb8\xb1\xe0\xb8\xaa\xe0\xb8\x94\xe0\xb8\xb5");
        row("ISO-8859-1", "\x63\x61\x66\xe9", "\x63\x61\x66\xc3\xa9");
        // The expected text is that of the windows-1250 row, but the last byte is bc here and 9f
        // there, so taking one set for the other fails.
        row("ISO-8859-2", "\xa3\xf3\x64\xbc", "\xc5\x81\xc3\xb3\x64\xc5\xba");
        row("ISO-8859-3", "\xa1\xf5", "\xc4\xa6\xc4\xa1");
        row("ISO-8859-4", "\xd3\xef\xb6", "\xc4\xb6\xc4\xab\xc4\xbc");
        row("ISO-8859-5", "\xbf\xe0\xd8\xd2\xd5\xe2",
            "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
        row("ISO-8859-6", "\xd3\xe4\xc7\xe5", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85");
        row("ISO-8859-7", "\xc5\xeb\xeb\xdc\xe4\xe1",
            "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1");
        row("ISO-8859-8", "\xf9\xec\xe5\xed", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d");
        row("ISO-8859-9", "\xdd\xf0", "\xc4\xb0\xc4\x9f");
        row("ISO-8859-13", "\xd0\x69\xe0", "\xc5\xa0\x69\xc4\x85");
        row("ISO-8859-15", "\xa4\xbd", "\xe2\x82\xac\xc5\x93");
        row("KOI8-R", "\xf0\xd2\xc9\xd7\xc5\xd4",
            "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
        row("KOI8-U", "\xb7\xd6\xc1\xcb", "\xd0\x87\xd0\xb6\xd0\xb0\xd0\xba");
        row("IBM437", "\x9a\x62\x65\x72\x20\xb0", "\xc3\x9c\x62\x65\x72\x20\xe2\x96\x91");
        row("IBM850", "\x9d\x72\x65", "\xc3\x98\x72\x65");
        // This expected text also stands in the rows for windows-1251, ISO-8859-5 and KOI8-R, with
        // other bytes in each, so a swapped table entry shows.
        row("IBM866", "\x8f\xe0\xa8\xa2\xa5\xe2",
            "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
        row("macintosh", "\x63\x61\x66\x8e", "\x63\x61\x66\xc3\xa9");
        row("Shift_JIS", "\x93\xfa\x96\x7b\x8c\xea", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");
        row("EUC-JP", "\xc6\xfc\xcb\xdc\xb8\xec", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");
        row("GBK", "\xd6\xd0\xce\xc4", "\xe4\xb8\xad\xe6\x96\x87");
        row("GB18030", "\xd6\xd0\xce\xc4\x94\x39\xfc\x36",
            "\xe4\xb8\xad\xe6\x96\x87\xf0\x9f\x98\x80");
        row("Big5", "\xa4\xa4\xa4\xe5", "\xe4\xb8\xad\xe6\x96\x87");
        row("EUC-KR", "\xc7\xd1\xb1\xb9\xbe\xee", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4");
        row("US-ASCII", "\x70\x6c\x61\x69\x6e", "\x70\x6c\x61\x69\x6e");
        row("UTF-8", "\x63\x61\x66\xc3\xa9", "\x63\x61\x66\xc3\xa9");
        // The two UTF-16 rows expect the same text from byte pairs in opposite order, so a decoder
        // that ignores the byte order fails one of them.
        row("UTF-16LE", "\xe9\x00\x20\x00", "\xc3\xa9\x20");
        row("UTF-16BE", "\x00\xe9\x00\x20", "\xc3\xa9\x20");
    }
    void decodes_declared_charsets()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const std::optional<Charset> charset = find_charset(name);
        QVERIFY(charset);
        // The entry found has to carry the spelling used in the row, upper and lower case
        // included.
        QCOMPARE(QByteArray(charset->name), name);
#ifdef Q_OS_WIN
        // Wine is recognised by a function that its ntdll.dll exports. Both conditions are needed:
        // on Windows itself an invalid code page goes on to the comparison and fails there, and
        // sets marked as unicode are not looked up as code pages at all.
        if (!charset->unicode && !IsValidCodePage(charset->code_page) &&
            GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
            QSKIP("Wine 8 lacks this code page (54936, GB18030), which Windows has.");
#endif
        QCOMPARE(platform::decode_charset(bytes, *charset), std::optional<QString>(expected));
    }

    // Aliases in any case name their set; other names, even ones Qt or ICU would take, none.
    void charset_names_data()
    {
        QTest::addColumn<QByteArray>("declared");
        QTest::addColumn<QByteArray>("name"); // empty: refused
        QTest::newRow("upper-case alias") << QByteArray("LATIN1") << QByteArray("ISO-8859-1");
        // Blanks around the declared name are ignored.
        QTest::newRow("blanks around") << QByteArray(" cp1252 ") << QByteArray("windows-1252");
        QTest::newRow("mixed case") << QByteArray("Windows-1252") << QByteArray("windows-1252");
        QTest::newRow("sjis") << QByteArray("sjis") << QByteArray("Shift_JIS");
        QTest::newRow("windows-31j") << QByteArray("Windows-31J") << QByteArray("Shift_JIS");
        // Text declared as the smaller set is decoded with the larger GBK, which contains it.
        QTest::newRow("gb2312 as GBK") << QByteArray("gb2312") << QByteArray("GBK");
        QTest::newRow("ks_c_5601-1987") << QByteArray("ks_c_5601-1987") << QByteArray("EUC-KR");
        QTest::newRow("x-mac-roman") << QByteArray("x-mac-roman") << QByteArray("macintosh");
        QTest::newRow("utf8") << QByteArray("utf8") << QByteArray("UTF-8");
        QTest::newRow("koi8") << QByteArray("koi8") << QByteArray("KOI8-R");
        QTest::newRow("unknown") << QByteArray("x-no-such-set") << QByteArray();
        QTest::newRow("empty") << QByteArray("") << QByteArray();
        QTest::newRow("Qt's System") << QByteArray("System") << QByteArray();
        QTest::newRow("Qt's Locale") << QByteArray("locale") << QByteArray();
        QTest::newRow("no Windows code page") << QByteArray("iso-8859-10") << QByteArray();
        QTest::newRow("ISO-8859-16") << QByteArray("ISO-8859-16") << QByteArray();
    }
    void charset_names()
    {
        QFETCH(QByteArray, declared);
        QFETCH(QByteArray, name);
        const std::optional<Charset> charset = find_charset(declared);
        // A refused name becomes an empty array, so that found and refused names fit one
        // comparison.
        QCOMPARE(charset ? QByteArray(charset->name) : QByteArray(), name);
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
        // Starts with read and write permission for the owner alone, so the execute permission
        // checked below can only come from the call.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // An empty string means success; a failure returns a text, as the missing file below
        // shows.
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
