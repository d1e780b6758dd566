/*
 * Checks log_escaped, which turns characters that could break up or disguise a log line into
 * visible escapes, against a table of input and expected text. Qt Test runs the checking slot once
 * per row, and the slot also feeds the expected text back in, so each row tests that a second
 * escaping changes nothing.
 */
#include "core/log.h"

#include <QtTest>

class TestLog : public QObject {
    Q_OBJECT

private slots:
    void escapes_control_characters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("plain") << QStringLiteral("Error loading icon for App: 404")
                               << QStringLiteral("Error loading icon for App: 404");
        QTest::newRow("line breaks")
            << QStringLiteral("a\nb\rc") << QStringLiteral("a\\x0ab\\x0dc");
        // The length is passed because the text holds a NUL, where a conversion without one would
        // stop. The ten units are n, NUL, e, ESC, [, 3, 1, m, r and DEL.
        QTest::newRow("NUL, ESC and DEL") << QString::fromUtf16(u"n\u0000e\u001b[31mr\u007f", 10)
                                          << QStringLiteral("n\\x00e\\x1b[31mr\\x7f");
        QTest::newRow("C1 controls")
            << QStringLiteral("\u0085next\u009b2J") << QStringLiteral("\\x85next\\x9b2J");
        QTest::newRow("line and paragraph separators")
            << QStringLiteral("a\u2028b\u2029c") << QStringLiteral("a\\u2028b\\u2029c");
        QTest::newRow("bidirectional controls")
            << QStringLiteral("icons/\u202egpj.exe\u2066x\u2069\u202a\u202b\u202c\u202d\u2067\u2068"
                              "\u200e\u200f\u061c")
            << QStringLiteral("icons/\\u202egpj.exe\\u2066x\\u2069\\u202a\\u202b\\u202c\\u202d"
                              "\\u2067\\u2068\\u200e\\u200f\\u061c");
        // The \x0a here is four ordinary characters, and its backslash must stay single: if
        // backslashes were escaped too, text escaped once would change on the second pass.
        QTest::newRow("other text unchanged")
            << QStringLiteral("T\u00f6\u00f6l \\x0a \u05d0\u0627 \U0001F600")
            << QStringLiteral("T\u00f6\u00f6l \\x0a \u05d0\u0627 \U0001F600");
    }
    void escapes_control_characters()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QCOMPARE(log_escaped(text), logged);
        // Text escaped once, as the catalogue's notes are, is logged as it is.
        QCOMPARE(log_escaped(logged), logged);
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
