/*
 * Checks the helpers cut_for_display and quoted_detail against tables of input and expected text.
 * Each checking slot has a partner ending in _data that fills the rows; Qt Test runs the slot once
 * per row, and the slot fetches the columns by name and compares the result of one call. The rows
 * share no state.
 */
#include "core/display_text.h"

#include <QtTest>

class TestDisplayText : public QObject {
    Q_OBJECT

private slots:
    void cut_for_display_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("shown");
        const QString ellipsis(QChar(0x2026));
        QTest::newRow("shorter") << QStringLiteral("abc") << 4 << QStringLiteral("abc");
        QTest::newRow("exactly the limit") << QStringLiteral("abcd") << 4 << QStringLiteral("abcd");
        // The ellipsis counts towards the limit: 5 units against 4 keep three letters and leave
        // one place for it.
        QTest::newRow("one more") << QStringLiteral("abcde") << 4
                                  << QStringLiteral("abc") + ellipsis;
        QTest::newRow("far longer")
            << QString(100000, QLatin1Char('x')) << 4 << QStringLiteral("xxx") + ellipsis;
        QTest::newRow("empty") << QString() << 4 << QString();
        // U+1F600 is two UTF-16 units; the pair is never split.
        QTest::newRow("pair across the cut")
            << QStringLiteral("ab\U0001F600cd") << 4 << QStringLiteral("ab") + ellipsis;
        // Six units against a limit of 5: four are kept (a, both halves of the pair, c) and the
        // ellipsis is the fifth.
        QTest::newRow("pair before the cut")
            << QStringLiteral("a\U0001F600cde") << 5 << QStringLiteral("a\U0001F600c") + ellipsis;
    }
    void cut_for_display()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, shown);
        // The leading :: reaches the free function; the bare name would find this slot, which
        // takes no arguments.
        QCOMPARE(::cut_for_display(text, limit), shown);
    }

    // Nothing from outside turns the text of a box around it.
    void bidi_controls_are_escaped_then_cut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << QStringLiteral("The server answered 404 Not Found")
                               << QStringLiteral("The server answered 404 Not Found");
        QTest::newRow("control characters are the log's to escape")
            << QStringLiteral("a\nb\u001b") << QStringLiteral("a\nb\u001b");
        QTest::newRow("bidirectional controls")
            << QStringLiteral("https://h/\u202egpj.exe\u2066x\u2069\u200f")
            << QStringLiteral("https://h/\\u202egpj.exe\\u2066x\\u2069\\u200f");
        // Holds only for a limit that leaves 2 when divided by 6. With 200, for instance, 33
        // escapes of six characters fill 198 places, then one backslash and the ellipsis fill the
        // rest.
        QTest::newRow("escapes count against the limit")
            << QString(MAX_QUOTED_DETAIL_LENGTH, QChar(0x202e))
            << QStringLiteral("\\u202e").repeated(MAX_QUOTED_DETAIL_LENGTH / 6) +
                   QLatin1Char('\\') + QChar(0x2026);
    }
    void bidi_controls_are_escaped_then_cut()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(quoted_detail(text), quoted);
    }
};

QTEST_GUILESS_MAIN(TestDisplayText)
#include "tst_display_text.moc"
