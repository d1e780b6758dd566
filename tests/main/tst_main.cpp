/*
 * Starts the launcher against a test server and checks what a user would meet: message boxes,
 * cards, geometry, dragging, focus, scrolling, accessibility, log lines and exit codes. One group
 * of tests builds a catalogue as JSON, opens a window in this process and inspects its widgets
 * directly. The other group runs LAUNCHER_CHILD as a separate process with a mode word as its
 * first argument and reads its standard output, because the Qt platform, the exit code and the
 * hand-over between copies belong to a whole process. Both groups use the fixtures inherited from
 * LauncherTest (roots, distribution, boxes), which set_up and tear_down handle around each test.
 */
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_rules.h"
#include "clear_proxy_environment.h"
#include "launcher_test.h"
#include "launcher_test_support.h"
#include "main/app_launcher.h"
#include "main/custom_title_bar.h"
#include "output_lines.h"
#include "platform/platform.h"
#include "ui/app_card/app_card.h"
#include "ui/app_card/title_label.h"
#include "ui/common/theme.h"
#include "work_wait.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QDeadlineTimer>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringEncoder>
#include <QUuid>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

namespace {

// The box for a catalogue that arrived but could not be read carries no detail, so it is compared
// whole. The network box has a varying middle part and is checked piece by piece instead.
const QString CONFIG_ERROR_TEXT = QStringLiteral(
    "Failed to parse the remote app configuration file.\n\nThe application cannot continue.");

// Reads the labels rather than app_info, so a comparison covers the text a card displays as well
// as the order of the cards.
QStringList titles_of(const std::vector<AppCard*>& cards)
{
    QStringList titles;
    for (const AppCard* card : cards)
        titles << card->title_label->text();
    return titles;
}

// A QLabel holds either a pixmap or a text, and setting one clears the other. A card with a loaded
// icon therefore has a pixmap and no text, while the placeholder has the text "Icon" and a null
// pixmap.
bool has_icon_image(const AppCard* card)
{
    return !card->icon_label->pixmap().isNull() && card->icon_label->text().isEmpty();
}

} // namespace

// QtTest runs the private slots in the order of their declaration. A slot whose name ends in _data
// fills the table for the slot of the same name and is not a test itself. The helpers in the plain
// private section are not slots, so QtTest does not run them.
class TestMain : public LauncherTest {
    Q_OBJECT

private:
    // Runs the launcher as a program of its own, on this test's Qt platform unless `platform`
    // names another; returns its standard output as lines.
    QStringList run_child(const QStringList& arguments, int expected_exit_code,
                          QByteArray* errors_out = nullptr, const QString& platform = {})
    {
        QProcess child;
        start_child(child, arguments, platform);
        // QVERIFY leaves the enclosing function with a bare return, which would not compile in a
        // function that returns a QStringList. Inside a lambda it ends just the lambda: the
        // failure is recorded and run_child carries on. That is why callers that index into the
        // lines look at QTest::currentTestFailed() first.
        [&] {
            QVERIFY(child.waitForStarted());
            QVERIFY2(child.waitForFinished(WORK_WAIT_MS), "the launcher did not end");
        }();
        // Read before the exit code is checked, so that a wrong code is reported together with
        // what the child wrote to standard error, and the caller gets the errors in that case too.
        const QByteArray errors = child.readAllStandardError();
        if (errors_out)
            *errors_out = errors;
        // The exit status comes first because QProcess gives a meaningful exit code only for a
        // normal exit, not after a crash.
        [&] {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QVERIFY2(child.exitCode() == expected_exit_code, errors.constData());
        }();
        return output_lines(child.readAllStandardOutput());
    }

    // Returns as soon as the start is requested. The caller keeps the QProcess alive and waits for
    // it, which lets a test do other things while the child runs.
    static void start_child(QProcess& child, const QStringList& arguments,
                            const QString& platform = {})
    {
        // Starts from this process's own environment, so variables set or removed here before the
        // call hold for the child too. Just the platform variable is replaced.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // An explicit platform wins, then the QT_QPA_PLATFORM of this run, then "offscreen". With
        // the variable unset the child therefore needs no display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           platform.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM",
                                                                     QStringLiteral("offscreen"))
                                              : platform);
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(LAUNCHER_CHILD), arguments);
    }

    // Reads the running `child`'s output into `output` until it holds the line `line`.
    static bool wait_for_line(QProcess& child, QByteArray& output, const QByteArray& line)
    {
        // One deadline covers the whole wait, however many chunks of output arrive in the
        // meantime.
        const QDeadlineTimer deadline(WORK_WAIT_MS);
        // The output is gathered and split afresh on each pass, since a chunk may end in the
        // middle of a line. What was read stays in `output`, so the caller can append the rest
        // later and look at the full text.
        while (!output_lines(output).contains(QString::fromUtf8(line))) {
            // Comes after the search, so a line that the child wrote just before it ended is still
            // found: the previous pass has already read it.
            if (deadline.hasExpired() || child.state() == QProcess::NotRunning)
                return false;
            // Waits in slices of 100 ms, so a silent child cannot hold the loop much beyond the
            // deadline.
            child.waitForReadyRead(100);
            output += child.readAllStandardOutput();
        }
        return true;
    }

    // Installed, update available, then not installed: the three button sets of a card.
    std::unique_ptr<AppLauncher> launch_mixed_states(int count)
    {
        // `count` must be at least 2, because the first two names are used by index below. From
        // the third on, the apps stay uninstalled.
        QStringList names;
        for (int index = 0; index < count; ++index)
            names << QStringLiteral("App%1").arg(index);
        // Both copies are installed before the launch so that the cards find them when the window
        // is built. The version bytes make the difference: "2.0" counts as current, while "1.0" is
        // behind the catalogue and gives its card an Update button.
        roots->install(names[0], names[0] + QStringLiteral(".exe"), QByteArray("2.0"));
        roots->install(names[1], names[1] + QStringLiteral(".exe"), QByteArray("1.0"));
        auto window = launch_with(json_bytes(entries_named(names)));
        window->show();
        window->activateWindow();
        // Focus tests need an active window, since QApplication::focusWidget() follows the active
        // window. The lambda takes the bare return of QVERIFY, as in run_child; the window is
        // returned even when the check fails.
        [&] {
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
        }();
        return window;
    }

private slots:
    // Runs once, before the first test. A proxy named in the environment could otherwise come
    // between the launcher and the test server, for child processes as well, since they inherit
    // this environment.
    void initTestCase() { clear_proxy_environment(); }

    // QtTest calls init and cleanup around each data row, not just around each test function. The
    // windows are locals of the test functions, so they are destroyed before tear_down runs.
    void init() { set_up(); }
    void cleanup() { tear_down(); }

    void catalogue_failures_show_one_box_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("content_type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fragment");

        // With `reachable` false no route is set and the launcher gets an address that cannot be
        // reached, so the status, content type and body of this row go unused.
        QTest::newRow("unreachable server")
            << false << 200 << QByteArray() << QByteArray() << "Network Error"
            << "";
        QTest::newRow("404") << true << 404 << QByteArray("text/plain") << QByteArray("gone")
                             << "Network Error"
                             << "404";
        // This row and the two after it answer with status 200, so the request itself succeeds and
        // the fault lies in the content. They expect "Config Error", where a failed request gives
        // "Network Error".
        QTest::newRow("broken JSON") << true << 200 << QByteArray("application/json")
                                     << QByteArray("[{\"title\": ") << "Config Error"
                                     << "";
        QTest::newRow("empty body")
            << true << 200 << QByteArray("application/json") << QByteArray() << "Config Error"
            << "";
        QTest::newRow("HTML page")
            << true << 200 << QByteArray("text/html")
            << QByteArray("<!DOCTYPE html><html><body><h1>Welcome</h1></body></html>")
            << "Config Error"
            << "";
    }

    void catalogue_failures_show_one_box()
    {
        QFETCH(bool, reachable);
        QFETCH(int, status);
        QFETCH(QByteArray, content_type);
        QFETCH(QByteArray, body);
        QFETCH(QString, title);
        QFETCH(QString, fragment);

        // A local copy, so a changed remote_config_url applies to this launch and leaves the
        // settings that other calls read alone.
        LauncherSettings settings = distribution->settings();
        if (reachable)
            distribution->server().route("/apps_remote.json", [=](const ServerRequest&) {
                // The handler captures by value, so it holds its own status, type and body and
                // does not depend on the locals of this function.
                return ServerResponse::text(status, content_type, body);
            });
        else
            settings.remote_config_url = unreachable_url();
        const auto window = launch(settings);

        // A failed start still returns a window object, but one that is hidden and has no cards.
        // start_up_failed() is how a caller tells it from a usable window, and the user must get
        // exactly one box, not one for each step that went wrong.
        QVERIFY(window->start_up_failed());
        QVERIFY(!window->isVisible());
        QVERIFY(window->cards().empty());
        QCOMPARE(boxes->shown.size(), 1);
        const RecordingMessageBoxes::Box box = boxes->shown.first();
        QCOMPARE(box.kind, QStringLiteral("error"));
        QCOMPARE(box.title, title);
        if (title == QLatin1String("Config Error")) {
            QCOMPARE(box.text, CONFIG_ERROR_TEXT);
        } else {
            // The network text is a fixed opening, a description of the failure and a fixed
            // ending. Both ends are checked before the middle is cut out, since the cut relies on
            // their lengths.
            const QString prefix = QStringLiteral("Could not fetch app list from server:\n");
            const QString suffix = QStringLiteral("\n\nThe application cannot continue.");
            QVERIFY2(box.text.startsWith(prefix) && box.text.endsWith(suffix),
                     qPrintable(box.text));
            // Takes what lies between the two ends. With a box text of 100 characters, an opening
            // of 42 and an ending of 37, for example, it would take 21 characters from position
            // 42.
            const QString description =
                box.text.mid(prefix.size(), box.text.size() - prefix.size() - suffix.size());
            QVERIFY(!description.isEmpty());
            // The description has to be a single line, so that the blank line of the ending is
            // what separates it from the last sentence.
            QVERIFY(!description.contains(QLatin1Char('\n')));
            QVERIFY2(description.contains(fragment), qPrintable(description));
        }
        // The manager was made before the request, so its root exists all the same.
        QVERIFY(window->app_manager);
        QVERIFY(QFileInfo(roots->program_files_root()).isDir());
    }

    void empty_documents_give_no_cards_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Six valid JSON documents without a single catalogue entry. They differ from the broken
        // ones above: the launcher starts normally and shows no box. Each document is also the
        // name of its row, so a failure report names the input.
        for (const char* document : {"[]", "null", "false", "0", "\"\"", "{}"})
            QTest::newRow(document) << QByteArray(document);
    }

    void empty_documents_give_no_cards()
    {
        QFETCH(QByteArray, body);
        const auto window = launch_with(body);
        QVERIFY(!window->start_up_failed());
        QVERIFY(boxes->shown.isEmpty());
        // The frame for the cards must exist even when it holds none, which tells an empty grid
        // from a start that was given up.
        QVERIFY(window->scrollable_frame);
        QVERIFY(window->cards().empty());
    }

    void catalogue_charsets_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("content_type");
        QTest::addColumn<QString>("title");

        // The coffee cup, U+2615, does not exist in windows-1252 or Latin-1, so this title
        // survives just when the body is really decoded as UTF-16.
        const QString utf16_title = QStringLiteral("Caf\u00e9 \u2615");
        QJsonObject entry = catalogue_entry(QStringLiteral("App"));
        entry[QStringLiteral("title")] = utf16_title;
        QStringEncoder to_utf16(QStringConverter::Utf16LE);
        // FF FE is the byte order mark of little-endian UTF-16. It is put in by hand because a
        // QStringEncoder writes none by default. The content type of this row names no charset, so
        // the mark is the one explicit sign of the encoding.
        const QByteArray utf16 =
            QByteArray("\xFF\xFE") + QByteArray(to_utf16(QString::fromUtf8(json_bytes({entry}))));
        QTest::newRow("UTF-16 with BOM, no charset")
            << utf16 << QByteArray("application/octet-stream") << utf16_title;

        entry[QStringLiteral("title")] = QStringLiteral("TITLE");
        // Qt writes JSON as UTF-8, so the entry is first built with a plain ASCII title, whose
        // bytes are swapped afterwards. The replacement is case-sensitive and leaves the key
        // "title" as it is.
        QByteArray cp1252 = json_bytes({entry});
        // In windows-1252, E9 is "é" and 80 is the euro sign. Read as Latin-1, 80 would be a
        // control character, and read as UTF-8 neither byte would be valid here, so the expected
        // title proves that the declared charset was used.
        cp1252.replace("TITLE", "Caf\xE9 \x80");
        QTest::newRow("declared windows-1252")
            << cp1252 << QByteArray("application/json; charset=windows-1252")
            << QStringLiteral("Caf\u00e9 \u20ac");
    }

    void catalogue_charsets()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, content_type);
        QFETCH(QString, title);
        const auto window = launch_with(body, content_type);
        QVERIFY(boxes->shown.isEmpty());
        QCOMPARE(titles_of(window->cards()), QStringList{title});
    }

    void cards_fill_three_columns_in_document_order()
    {
        QStringList names;
        // Seven entries make two full rows and a third row with one card, so the grid is tested on
        // a last row that is not full.
        for (int index = 0; index < 7; ++index)
            names << QStringLiteral("App%1").arg(index);
        const auto window = launch_with(json_bytes(entries_named(names)));
        const std::vector<AppCard*> cards = window->cards();
        QCOMPARE(titles_of(cards), names);

        auto* grid = qobject_cast<QGridLayout*>(window->scrollable_frame->layout());
        QVERIFY(grid);
        for (int index = 0; index < 7; ++index) {
            // Row and column follow from the index by division and remainder: card 5 lies in row
            // 1, column 2, and card 6 starts row 2 in column 0.
            QLayoutItem* item = grid->itemAtPosition(index / 3, index % 3);
            QVERIFY(item);
            QCOMPARE(item->widget(), cards[static_cast<size_t>(index)]);
        }
        // Card 6 is the last one, so the two cells to its right and the row below must be empty.
        // itemAtPosition gives null for a cell outside the grid as well.
        QVERIFY(!grid->itemAtPosition(2, 1));
        QVERIFY(!grid->itemAtPosition(2, 2));
        QVERIFY(!grid->itemAtPosition(3, 0));
    }

    void icons_are_prefixed_by_plain_concatenation()
    {
        QJsonArray entries =
            entries_named({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        // A relative path, a path with a leading slash and a complete address. The base address
        // ends in a slash and is put before each of them unchanged; even the complete address
        // becomes a path on the test server.
        const QStringList icons = {QStringLiteral("icons/a.png"), QStringLiteral("/b.png"),
                                   QStringLiteral("https://elsewhere.invalid/c.png")};
        for (int index = 0; index < 3; ++index) {
            // A QJsonArray hands out its entries by value, so the entry is taken out, changed and
            // written back. Changing the result of toObject() alone would leave the array as it
            // was.
            QJsonObject entry = entries[index].toObject();
            entry[QStringLiteral("icon")] = icons[index];
            entries[index] = entry;
        }
        // The address keeps both slashes of "//b.png", and so does the request.
        const QList<QByteArray> served = {"/icons/a.png", "//b.png",
                                          "/https://elsewhere.invalid/c.png"};
        for (const QByteArray& path : served)
            distribution->serve(path, "image/png", png_image(QSize(16, 16), Qt::red));
        const auto window = launch_with(json_bytes(entries));

        const QString base = distribution->settings().base_icon_url;
        QVERIFY(base.endsWith(QLatin1Char('/')));
        const std::vector<AppCard*> cards = window->cards();
        QCOMPARE(cards.size(), size_t(3));
        for (int index = 0; index < 3; ++index) {
            const AppCard* card = cards[static_cast<size_t>(index)];
            QCOMPARE(card->app_info.icon, base + icons[index]);
            // The server counts by exact path, so a request tidied up to "/b.png" would leave the
            // count for "//b.png" at 0.
            QCOMPARE(distribution->server().request_count(served[index]), 1);
            QVERIFY2(has_icon_image(card), served[index].constData());
        }
    }

    void broken_icons_give_the_placeholder()
    {
        const QJsonArray entries = entries_named(
            {QStringLiteral("Good"), QStringLiteral("Missing"), QStringLiteral("Garbage")});
        // The image is 100 by 30 on purpose: a card that displayed it unscaled, or shrunk without
        // filling the square, would miss the 48 by 48 checked below.
        distribution->serve("/icons/Good.png", "image/png", png_image(QSize(100, 30), Qt::blue));
        // Served with an image content type, so the fault shows just when the bytes are decoded.
        // "Missing" has no file served at all, so its icon fails at the request.
        distribution->serve("/icons/Garbage.png", "image/png", "this is not an image");
        const auto window = launch_with(json_bytes(entries));
        const std::vector<AppCard*> cards = window->cards();
        QCOMPARE(cards.size(), size_t(3));

        QVERIFY(has_icon_image(cards[0]));
        QVERIFY(cards[0]->icon);
        // The size in device-independent pixels is compared, so the check also holds where the
        // pixmap has more physical pixels than the label has units.
        QCOMPARE(cards[0]->icon_label->pixmap().deviceIndependentSize(), QSizeF(48, 48));
        for (const AppCard* card : {cards[1], cards[2]}) {
            QVERIFY(!card->icon);
            QVERIFY(card->icon_label->pixmap().isNull());
            QCOMPARE(card->icon_label->text(), QStringLiteral("Icon"));
            // The placeholder keeps the size of a real icon, so a card without one is laid out
            // like its neighbours.
            QCOMPARE(card->icon_label->size(), QSize(48, 48));
            // The card is built normally around it.
            QVERIFY(card->status_label->text().startsWith(QStringLiteral("Not Installed")));
        }
    }

    // Where the screen's free area is smaller than the window, the window takes that area
    // and the cards scroll inside it.
    void window_fits_a_small_screen()
    {
        // Qt picks its platform, and with it the screens, when the application object is made. A
        // different screen therefore needs a process of its own.
        const QStringList lines = run_child({QStringLiteral("geometry")}, 0, nullptr,
                                            QStringLiteral(SMALL_SCREEN_PLATFORM));
        QVERIFY2(lines.contains(QStringLiteral("window 0,0 1024x600 on 0,0 1024x600")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        // Captures x, y, width and height of the card area in this order. The closing "scrolls
        // yes" is part of the pattern, so an area that fits but cannot scroll does not match.
        const QRegularExpression card_area(
            QStringLiteral("^card area (\\d+),(\\d+) (\\d+)x(\\d+) scrolls yes$"));
        const auto match = std::find_if(lines.begin(), lines.end(), [&](const QString& line) {
            return card_area.match(line).hasMatch();
        });
        QVERIFY2(match != lines.end(), qPrintable(lines.join(QLatin1Char('\n'))));
        const QRegularExpressionMatch area = card_area.match(*match);
        // Position plus size gives the far edge: an area at x 10 with a width of 1004 would end at
        // 1014, inside the 1024 of the screen.
        QVERIFY(area.captured(1).toInt() + area.captured(3).toInt() <= 1024);
        QVERIFY(area.captured(2).toInt() + area.captured(4).toInt() <= 600);
    }

    // Moved to a screen too small for it, the window fits that screen as it does at start; on a
    // screen with room it takes its own size again, inside that screen.
    void window_fits_the_screen_it_moves_to()
    {
        const QStringList lines = run_child({QStringLiteral("screens")}, 0, nullptr,
                                            QStringLiteral(SMALL_SCREEN_PLATFORM));
        // The two screens stand side by side, the second starting at x 1024. The window first gets
        // its full 1100x700 on the 1280x800 screen, and then takes all of the 1024x600 screen.
        const QStringList expected = {
            QStringLiteral("window 1024,0 1100x700 on 1024,0 1280x800"),
            QStringLiteral("window 0,0 1024x600 on 0,0 1024x600"),
        };
        // Compares just the last two lines, since the child may print others before the moves.
        QCOMPARE(lines.mid(lines.size() - 2), expected);
    }

    // A word wider than its column breaks inside the word, and a long title stays in its
    // column: every card of every row, with its buttons, lies inside the window.
    void long_words_keep_every_card_in_the_window()
    {
        QJsonArray entries = entries_named(
            {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        QJsonObject word = entries[0].toObject();
        // Neither the 4000 letters here nor the 200 in the title below contain a space, so
        // wrapping at words finds no place to break them. Four entries also make a second row,
        // whose first card shares the column of the long word.
        word[QStringLiteral("description")] = QString(4000, QLatin1Char('w'));
        entries[0] = word;
        QJsonObject title = entries[1].toObject();
        title[QStringLiteral("title")] = QString(200, QLatin1Char('T'));
        entries[1] = title;
        const auto window = launch_with(json_bytes(entries));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // The first part that lies outside the card area, once the scroll bar has come.
        const auto outside = [&]() -> QString {
            const QWidget* area = window->scroll_area->viewport();
            for (AppCard* card : window->cards()) {
                for (const QWidget* part : std::initializer_list<const QWidget*>{
                         card, card->action_button, card->uninstall_button}) {
                    // The rectangle is mapped into the viewport, because positions inside a card
                    // or the scrolled frame say nothing about what can be seen.
                    const QRect shown(part->mapTo(area, QPoint()), part->size());
                    // QRect::right() is the last column inside, so in a viewport 1080 wide it may
                    // be 1079 at most. Top and bottom are left out: rows below the visible part
                    // can be scrolled to, but nothing scrolls sideways.
                    if (shown.left() < 0 || shown.right() >= area->width())
                        return QStringLiteral("%1 of %2 lies at x %3 to %4 in %5")
                            .arg(QLatin1String(part->metaObject()->className()),
                                 card->title_label->text().left(20))
                            .arg(shown.left())
                            .arg(shown.right())
                            .arg(area->width());
                }
            }
            return {};
        };
        // An empty result means that no part lies outside. The comparison is repeated for a while,
        // because the scroll bar narrows the viewport and the cards are laid out again in later
        // events. A failure prints the part and its position.
        QTRY_COMPARE(outside(), QString());
    }

    void window_shape_and_theme()
    {
        const auto window = launch_with(json_bytes(entries_named({QStringLiteral("A")})));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        QCOMPARE(window->windowTitle(), QStringLiteral("Brixtane Launcher"));
        QCOMPARE(window->size(), QSize(1100, 700));
        // Equal minimum, maximum and current sizes make the window one that cannot be resized.
        QCOMPARE(window->minimumSize(), QSize(1100, 700));
        QCOMPARE(window->maximumSize(), QSize(1100, 700));
        QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!window->windowIcon().isNull());
        QVERIFY(!window->windowIcon().availableSizes().isEmpty());
        // Lightness runs from 0 to 255, so a value below 64 means a dark background without tying
        // the test to one colour.
        QCOMPARE(window->palette().color(QPalette::Window).lightness() < 64, true);

        const CustomTitleBar* bar = window->title_bar;
        QCOMPARE(bar->title_label->text(), QStringLiteral("  Brixtane Launcher"));
        QCOMPARE(bar->title_label->textFormat(), Qt::PlainText);
        QCOMPARE(bar->title_label->font().pixelSize(), 14);
        QVERIFY(bar->title_label->font().bold());
        QCOMPARE(bar->close_button->text(), QStringLiteral("\u2715"));
        QCOMPARE(bar->close_button->width(), 40);
        // The close button shows the title bar through it until the pointer is on it.
        const auto close_fill = [bar] {
            // Samples a point 4 pixels from the left edge at half height, which lies beside the
            // centred cross, so the fill colour is read and not the glyph.
            const QImage image = bar->close_button->grab().toImage();
            return image.pixelColor(4, image.height() / 2);
        };
        // Takes the pointer off the button first; otherwise a pointer left there by chance could
        // give the hover colour.
        QTest::mouseMove(window.get(), QPoint(500, 400));
        QCOMPARE(close_fill(), theme::window_color());
        QTest::mouseMove(bar->close_button, QPoint(20, 10));
        // The hover state arrives with an event, so the test waits for it before it reads the
        // colour.
        QTRY_VERIFY(bar->close_button->underMouse());
        QCOMPARE(close_fill(), QColor(0x8B, 0x00, 0x00));
        QCOMPARE(bar->geometry().top(), 0);
        QCOMPARE(bar->width(), 1100);
        // The title takes all spare width; the close button keeps 5 to the right edge.
        QCOMPARE(bar->close_button->geometry().right(), 1100 - 5 - 1);
        QCOMPARE(bar->title_label->geometry().left(), 10);

        const QScrollArea* area = window->scroll_area;
        QCOMPARE(area->widget(), window->scrollable_frame);
        QCOMPARE(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // A QRect built from two points includes both corners, hence the -1: with 10 left free on
        // three sides, the last column is 1089 and the last row 689. The area begins directly
        // below the title bar.
        QCOMPARE(area->geometry(), QRect(QPoint(10, bar->geometry().bottom() + 1),
                                         QPoint(1100 - 10 - 1, 700 - 10 - 1)));
    }

    void spare_width_is_shared_equally_among_columns()
    {
        QJsonArray entries = entries_named(
            {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        QJsonObject wide = entries[1].toObject();
        wide[QStringLiteral("title")] = QStringLiteral("A title that needs far more room");
        entries[1] = wide;
        const auto window = launch_with(json_bytes(entries));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();

        const std::vector<AppCard*> cards = window->cards();
        // The natural width of a column is that of its widest card. With four cards, the first
        // column takes the larger of cards 0 and 3, the other two have one card each.
        int natural[3] = {0, 0, 0};
        for (size_t index = 0; index < cards.size(); ++index)
            natural[index % 3] = std::max(natural[index % 3], cards[index]->sizeHint().width());
        // The 60 is the horizontal space outside the cards: 10 at the left, two gaps of 20 and 10
        // at the right. What remains after the natural widths is the spare width.
        const int spare =
            window->scrollable_frame->width() - 60 - natural[0] - natural[1] - natural[2];
        QVERIFY(spare > 0);
        for (int column = 0; column < 3; ++column) {
            const int width = cards[static_cast<size_t>(column)]->width();
            // Each column gets its natural width plus a third of the spare: with natural widths of
            // 300, 400 and 300 and 20 spare, 306, 406 and 306. Two pixels are allowed for rounding
            // in the layout and in the division.
            QVERIFY2(std::abs(width - (natural[column] + spare / 3)) <= 2,
                     qPrintable(QStringLiteral("column %1: %2 instead of %3")
                                    .arg(column)
                                    .arg(width)
                                    .arg(natural[column] + spare / 3)));
        }
        QVERIFY(cards[1]->width() > cards[0]->width());
        // The card below the first one shares its column's width and its left edge.
        QCOMPARE(cards[3]->geometry().left(), cards[0]->geometry().left());
        QCOMPARE(cards[3]->width(), cards[0]->width());
        QCOMPARE(cards[0]->geometry().left(), 10);
        QCOMPARE(cards[0]->geometry().top(), 15);
        // QRect::right() is the last column of the card, so +1 gives its edge and +20 the gap. The
        // row check below works the same way, with a gap of 30 under the tallest card of the first
        // row.
        QCOMPARE(cards[1]->geometry().left(), cards[0]->geometry().right() + 1 + 20);
        QCOMPARE(cards[3]->geometry().top(),
                 std::max({cards[0]->geometry().bottom(), cards[1]->geometry().bottom(),
                           cards[2]->geometry().bottom()}) +
                     1 + 30);
    }

    void long_titles_keep_every_button_in_view_data()
    {
        QTest::addColumn<QStringList>("titles"); // the first row's; the second row's are short
        const QString a = QStringLiteral("Aurora");
        const QString b = QStringLiteral("Comet");
        const QString c = QStringLiteral("Nimbus");
        // The lengths in the row names are rounded: this title has 32 characters, the next one 62,
        // and the one made of three copies 188.
        const QString thirty = QStringLiteral("Quartz Calculator Studio Edition");
        const QString sixty =
            QStringLiteral("Quartz Calculator Studio Edition for Engineers and Their Teams");
        const QString one_word =
            QStringLiteral("QuartzCalculatorStudioEditionProfessionalForEngineersAndTeams");
        QTest::newRow("short") << QStringList{a, b, c};
        QTest::newRow("30 characters, first column") << QStringList{thirty, b, c};
        QTest::newRow("30 characters, third column") << QStringList{a, b, thirty};
        QTest::newRow("30 characters, two columns") << QStringList{thirty, b, thirty};
        QTest::newRow("30 characters, every column") << QStringList{thirty, thirty, thirty};
        QTest::newRow("60 characters") << QStringList{a, sixty, c};
        QTest::newRow("60 characters, every column") << QStringList{sixty, sixty, sixty};
        // A title without spaces cannot wrap between words, so this row reaches the case of a cut
        // word and its tooltip.
        QTest::newRow("one long word") << QStringList{a, b, one_word};
        QTest::newRow("200 characters")
            << QStringList{a, b, QString(sixty + QLatin1Char(' ')).repeated(3).trimmed()};
    }

    void long_titles_keep_every_button_in_view()
    {
        QFETCH(QStringList, titles);
        QJsonArray entries;
        // Six entries make two rows, so each column has a card with a title under test above one
        // with the default title.
        for (int index = 0; index < 6; ++index) {
            QJsonObject entry = catalogue_entry(QStringLiteral("App%1").arg(index));
            if (index < 3)
                entry[QStringLiteral("title")] = titles[index];
            entries.append(entry);
        }
        const auto window = launch_with(json_bytes(entries));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();

        const QWidget* viewport = window->scroll_area->viewport();
        // The horizontal scroll bar is switched off, so a frame wider than the viewport would hold
        // buttons that nobody could reach.
        QVERIFY(window->scrollable_frame->width() <= viewport->width());
        const std::vector<AppCard*> cards = window->cards();
        for (AppCard* card : cards) {
            // The check below covers the height too, so each card is scrolled into view before its
            // buttons are measured.
            window->scroll_area->ensureWidgetVisible(card, 0, 0);
            for (const QPushButton* button :
                 {card->action_button, card->launch_button, card->uninstall_button}) {
                // A hidden button has no meaningful place in the layout, so just the buttons that
                // this card offers are measured.
                if (button->isHidden())
                    continue;
                const QRect shown(button->mapTo(viewport, QPoint()), button->size());
                QVERIFY2(viewport->rect().contains(shown),
                         qPrintable(QStringLiteral("%1: %2 at x %3 to %4 of %5")
                                        .arg(card->app_info.title, button->text())
                                        .arg(shown.left())
                                        .arg(shown.right())
                                        .arg(viewport->width())));
            }
            // The title is drawn whole or wrapped within the card, a cut word with its tooltip.
            const TitleLabel* title = card->title_label;
            QVERIFY(title->geometry().right() < card->width());
            // Joined with spaces, lines that were broken between words give the title back. A word
            // cut as "Qua" and "rtz" comes back as "Qua rtz", so the difference tells that a word
            // was cut and the tooltip has to hold the whole title. The tooltip is checked for the
            // escaped form of the title.
            const QStringList lines = title->lines();
            if (lines.join(QLatin1Char(' ')) != title->text())
                QVERIFY(title->toolTip().contains(title->text().toHtmlEscaped()));
            else
                QVERIFY(title->toolTip().isEmpty());
            // Measures each line in the label's own font, which catches text that runs past the
            // edge although the label itself lies within the card.
            for (const QString& line : lines)
                QVERIFY(title->fontMetrics().horizontalAdvance(line) <= title->width());
            // Every line is drawn whole: the leading lies between lines only, and is 0 in
            // Linux's fonts but not in Windows'.
            QVERIFY(title->height() >= lines.size() * title->fontMetrics().lineSpacing() -
                                           title->fontMetrics().leading());
        }
        // Columns shrink only when the grid would not fit otherwise; all three share the area.
        const int third = (viewport->width() - 60) / 3;
        // Adds up what the three columns would like to have. A column counts with the wider of its
        // two cards, the one in the first row and the one three places later.
        int natural_sum = 0;
        for (int column = 0; column < 3; ++column)
            natural_sum += std::max(cards[static_cast<size_t>(column)]->natural_width(),
                                    cards[static_cast<size_t>(column) + 3]->natural_width());
        for (int column = 0; column < 3; ++column) {
            const AppCard* card = cards[static_cast<size_t>(column)];
            // If the natural widths fit beside the 60 of margins and gaps, no title has a reason
            // to wrap.
            if (natural_sum <= viewport->width() - 60)
                QCOMPARE(card->title_label->lines().size(), 1);
            // A card that needs no more than a third of the area keeps its natural width, even
            // when another column has to shrink.
            if (card->natural_width() <= third)
                QVERIFY(card->width() >= card->natural_width());
        }
    }

    void descriptions_line_up_and_stay_put()
    {
        // Three rows, so the scroll bar comes in the first pass; in the first row one card in
        // each state beside a longer description, so two cards get spare height from the row.
        QJsonArray entries;
        for (int index = 0; index < 9; ++index)
            entries.append(catalogue_entry(QStringLiteral("App%1").arg(index)));
        QJsonObject longer = entries[2].toObject();
        longer[QStringLiteral("description")] = QStringLiteral(
            "Records and mixes sound in layers, shows what the computer is busy with and "
            "reads long articles calmly.");
        entries[2] = longer;
        roots->install(QStringLiteral("App0"), QStringLiteral("App0.exe"), QByteArray("2.0"));
        roots->install(QStringLiteral("App1"), QStringLiteral("App1.exe"), QByteArray("1.0"));
        const auto window = launch_with(json_bytes(entries));
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QCoreApplication::processEvents();
        // Makes sure that the scroll bar really came, since its arrival is what could shift the
        // cards after the first layout.
        QVERIFY(window->scroll_area->verticalScrollBar()->isVisible());

        const std::vector<AppCard*> cards = window->cards();
        QCOMPARE(cards[1]->action_button->text(), QStringLiteral("Update"));
        QVERIFY(!cards[1]->launch_button->isHidden());
        // Gathers the rectangles of all widgets inside the cards, in window coordinates and in a
        // stable order, so two calls can be compared as lists. The focus outline is left out,
        // since it belongs to the focus and not to the layout.
        const auto parts = [&] {
            QList<QRect> rects;
            for (const AppCard* card : cards)
                for (const QWidget* part : card->findChildren<QWidget*>())
                    if (part->objectName() != QLatin1String("focus_outline"))
                        rects << QRect(part->mapTo(window.get(), QPoint()), part->size());
            return rects;
        };
        for (const AppCard* card : cards) {
            const QWidget* top = card->title_label->parentWidget();
            // Compares the gap between the top section and the description, and then the position
            // in the card. Together they require top sections of one height, whatever buttons a
            // card has, so that spare height does not end up above the description.
            QCOMPARE(card->description_label->mapTo(card, QPoint()).y() - top->geometry().bottom(),
                     cards[0]->description_label->mapTo(cards[0], QPoint()).y() -
                         cards[0]->title_label->parentWidget()->geometry().bottom());
            QCOMPARE(card->description_label->mapTo(card, QPoint()),
                     cards[0]->description_label->mapTo(cards[0], QPoint()));
        }

        // Pointer over each card's text and buttons, and a click on its text.
        const QList<QRect> settled = parts();
        // Scrolling moves the rectangles, so a new reference is taken after each scroll. What is
        // compared is the layout before and after the pointer passed over the same card.
        for (AppCard* card : cards) {
            window->scroll_area->ensureWidgetVisible(card, 0, 0);
            QCoreApplication::processEvents();
            const QList<QRect> shown = parts();
            for (QWidget* part : {static_cast<QWidget*>(card->action_button),
                                  static_cast<QWidget*>(card->launch_button),
                                  static_cast<QWidget*>(card->uninstall_button)})
                if (!part->isHidden())
                    QTest::mouseMove(part);
            QTest::mouseMove(card->description_label);
            QTest::mouseClick(card->description_label, Qt::LeftButton);
            QCoreApplication::processEvents();
            QCOMPARE(parts(), shown);
        }
        // Back at the top, the positions must equal those from before the first scroll, so small
        // shifts cannot add up from card to card.
        window->scroll_area->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        QCOMPARE(parts(), settled);
    }

    void descriptions_are_never_cut()
    {
        // Rows of three cards with one description each, from one line to many: each text
        // wraps at 250 pixels into more lines than it would across the whole card.
        const QString words = QStringLiteral(
            "Keeps folders in step between computers, packs archives of every kind, records "
            "and mixes sound in layers, shows what the computer is busy with and reads long "
            "articles calmly, with a history tape of everything it did on the way.");
        QJsonArray entries;
        // The limit lies 30 past the length of the text, so the last pass takes all of it: for 100
        // characters the lengths would be 30, 60, 90 and 120, and left(120) returns the full 100.
        for (int length = 30; length <= words.size() + 30; length += 30) {
            // The three cards of a row have the same description, because a neighbour with a
            // longer one would lend the row its height and hide a label that is too small.
            for (int column = 0; column < 3; ++column) {
                QJsonObject entry =
                    catalogue_entry(QStringLiteral("App%1_%2").arg(length).arg(column));
                entry[QStringLiteral("description")] = words.left(length);
                entries.append(entry);
            }
        }
        const auto window = launch_with(json_bytes(entries));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();

        for (const AppCard* card : window->cards()) {
            const QLabel* label = card->description_label;
            // Measures the text wrapped at the label's real width. The height of 10000 is just a
            // limit far beyond any of these texts, so the result is the height that they need.
            const QRect needed = label->fontMetrics().boundingRect(
                QRect(0, 0, label->contentsRect().width(), 10000),
                Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, label->text());
            QVERIFY2(label->contentsRect().height() >= needed.height(),
                     qPrintable(QStringLiteral("%1: %2 of %3 pixels shown")
                                    .arg(card->app_info.title)
                                    .arg(label->contentsRect().height())
                                    .arg(needed.height())));
            // A description with a space in it can wrap, so its label must stay within 250 pixels.
            // One without spaces is exempt from this limit.
            QVERIFY(label->width() <= 250 || !label->text().contains(QLatin1Char(' ')));
            // Every card ends inside its row: the row is as tall as its tallest card.
            QVERIFY(card->geometry().bottom() < window->scrollable_frame->height());
        }
    }

    void dragging_the_title_moves_the_window()
    {
        // An empty catalogue is enough, as dragging involves the title bar alone.
        const auto window = launch_with("[]");
        window->move(200, 150);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QWindow* handle = window->windowHandle();
        const QLabel* label = window->title_bar->title_label;
        // Works out the global position from the window's current geometry, so it is right just
        // until the window moves. The points are therefore computed before the drag that uses
        // them.
        auto global_at = [&](const QWidget* widget, QPoint local) {
            return window->geometry().topLeft() + widget->mapTo(window.get(), local);
        };
        // The events go to the native window in its own coordinates, and that window moves during
        // the drag. Each global point is converted at the moment of use; a local point computed
        // earlier would be off by the distance moved since.
        auto local = [&](QPoint global) {
            return handle->mapFromGlobal(global);
        };

        const QPoint start = window->pos();
        const QPoint press = global_at(label, QPoint(60, label->height() / 2));
        QTest::mousePress(handle, Qt::LeftButton, {}, local(press));
        QVERIFY(window->drag_anchor);
        // The anchor is set for as long as the button is held, and it keeps the point where the
        // label was pressed.
        QCOMPARE(*window->drag_anchor, QPoint(60, label->height() / 2));
        QTest::mouseMove(handle, local(press + QPoint(37, 21)));
        QCOMPARE(window->pos(), start + QPoint(37, 21));
        // This offset is measured from the press, not from the previous move. A drag that added up
        // its steps wrongly would end somewhere other than 15 left and 40 down from the start.
        QTest::mouseMove(handle, local(press + QPoint(-15, 40)));
        QCOMPARE(window->pos(), start + QPoint(-15, 40));
        QCOMPARE(window->size(), QSize(1100, 700));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, local(press + QPoint(-15, 40)));
        QVERIFY(!window->drag_anchor);

        // Moving without the button, or dragging from the title bar outside the label or from
        // the close button, leaves the window where it is.
        const QPoint settled = window->pos();
        QTest::mouseMove(handle, local(press + QPoint(100, 100)));
        QCOMPARE(window->pos(), settled);
        // The label begins at x 10, so the point (3, 2) of the title bar lies beside it.
        for (const QPoint grab : {global_at(window->title_bar, QPoint(3, 2)),
                                  global_at(window->title_bar->close_button, QPoint(20, 10))}) {
            QTest::mousePress(handle, Qt::LeftButton, {}, local(grab));
            QTest::mouseMove(handle, local(grab + QPoint(0, 60)));
            QTest::mouseMove(handle, local(grab + QPoint(50, 60)));
            QCOMPARE(window->pos(), settled);
            // The button is let go 60 pixels below the point of the press, outside the close
            // button, so this is no click and the window stays open, as checked after the loop.
            QTest::mouseRelease(handle, Qt::LeftButton, {}, local(grab + QPoint(50, 60)));
        }
        QVERIFY(window->isVisible());
    }

    void close_button_closes_the_window()
    {
        const auto window = launch_with("[]");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::mouseClick(window->title_bar->close_button, Qt::LeftButton);
        // Closing hides the window but must not delete it: the test's pointer still owns the
        // object and reads it here.
        QVERIFY(!window->isVisible());
    }

    void tab_visits_the_buttons_in_grid_order()
    {
        // Enough cards that the area scrolls.
        const auto window = launch_mixed_states(10);
        const std::vector<AppCard*> cards = window->cards();
        // The order is of interest just when some buttons start out of view, so the test first
        // makes sure that there is something to scroll.
        QVERIFY(window->scroll_area->verticalScrollBar()->maximum() > 0);
        // App0 is current and has Launch and uninstall; App1 has an update and so all three
        // buttons. Each of the other eight cards adds its action button.
        QList<QWidget*> expected = {cards[0]->launch_button, cards[0]->uninstall_button,
                                    cards[1]->action_button, cards[1]->launch_button,
                                    cards[1]->uninstall_button};
        for (size_t index = 2; index < cards.size(); ++index)
            expected << cards[index]->action_button; // uninstall is disabled
        // After the last card comes the close button and then the first button again. With ten
        // cards the list has 15 entries, and the repeated one proves that Tab goes round.
        expected << window->title_bar->close_button << cards[0]->launch_button;

        // The window itself has the focus at start: no key acts and no button looks focused.
        // The first Tab goes to the first card, never to closing.
        QCOMPARE(QApplication::focusWidget(), window.get());
        // None of these keys may close the window, open a box or start an install while no button
        // has the focus.
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(window.get(), key);
        QVERIFY(window->isVisible());
        QVERIFY(boxes->shown.empty());
        for (AppCard* card : cards)
            QVERIFY(!card->install_running());
        QTest::keyClick(window.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected.front());
        QVERIFY(shows_focus_outline(expected.front()));
        // Starts at 1, because the first Tab was checked above. In each step the new button must
        // be scrolled into view and carry the outline, and the previous one must have lost it.
        for (qsizetype step = 1; step < expected.size(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            QCOMPARE(focused, expected[step]);
            QVERIFY2(!focused->visibleRegion().isEmpty(), "the focused button is out of view");
            QVERIFY(shows_focus_outline(focused));
            QVERIFY(!shows_focus_outline(expected[step - 1]));
        }
        // The loop ended on the first card's Launch button, so going back passes the close button
        // and then the last card, which has to be scrolled into view again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), window->title_bar->close_button);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), cards.back()->action_button);
        QVERIFY(!cards.back()->action_button->visibleRegion().isEmpty());

        // The mouse gives the focus without the outline: pressed, then let go elsewhere.
        QPushButton* pressed = cards[1]->action_button;
        window->scroll_area->ensureWidgetVisible(pressed);
        QTest::mousePress(pressed, Qt::LeftButton);
        // Let go outside the button, the press is no click and starts no update. It still gives
        // the focus, which is all that this part needs.
        QTest::mouseRelease(pressed, Qt::LeftButton, {}, QPoint(-40, -40));
        QCOMPARE(QApplication::focusWidget(), pressed);
        QVERIFY(!shows_focus_outline(pressed));
    }

    // What a screen reader is given: one window, named as its title reads; inside it a title
    // bar, cards and lines that are no windows, and names without the padding of the text on
    // screen.
    void screen_readers_see_one_window()
    {
        const auto window = launch_mixed_states(4);
        const auto interface_of = [](QObject* object) {
            return QAccessible::queryAccessibleInterface(object);
        };
        QAccessibleInterface* root = interface_of(window.get());
        QVERIFY(root);
        QCOMPARE(root->role(), QAccessible::Window);
        QCOMPARE(root->text(QAccessible::Name), QStringLiteral("Brixtane Launcher"));

        QList<QAccessibleInterface*> parts = {root};
        // Walks the accessibility tree level by level: the list grows while it is read, and the
        // loop ends when no part adds children. It goes by index because appending may move the
        // list's storage.
        for (qsizetype next = 0; next < parts.size(); ++next)
            for (int index = 0; index < parts[next]->childCount(); ++index)
                parts << parts[next]->child(index);
        // Skips the root, the one part that is allowed to be a window.
        for (QAccessibleInterface* part : parts.mid(1)) {
            const QString name = part->text(QAccessible::Name);
            const QString what =
                QStringLiteral("%1 \"%2\"")
                    .arg(QString::fromLatin1(part->object()->metaObject()->className()), name);
            QVERIFY2(part->role() != QAccessible::Window && part->role() != QAccessible::Border &&
                         part->role() != QAccessible::Dialog,
                     qPrintable(what));
            QVERIFY2(name == name.trimmed(), qPrintable(what));
        }

        QAccessibleInterface* bar = interface_of(window->title_bar);
        // Qt keeps one interface for each object, so the pointer asked for here can be compared
        // with those found in the walk. This shows that the title bar can be reached from the
        // window.
        QVERIFY(parts.contains(bar));
        QCOMPARE(bar->role(), QAccessible::Client);
        // The label keeps its two leading spaces on screen, while the name given to a screen
        // reader has none.
        QCOMPARE(window->title_bar->title_label->text(), QStringLiteral("  Brixtane Launcher"));
        QCOMPARE(interface_of(window->title_bar->title_label)->text(QAccessible::Name),
                 QStringLiteral("Brixtane Launcher"));
        for (AppCard* card : window->cards()) {
            QAccessibleInterface* group = interface_of(card);
            QVERIFY(parts.contains(group));
            QCOMPARE(group->role(), QAccessible::Grouping);
            QCOMPARE(group->text(QAccessible::Name), card->app_info.title);
            // The description repeats the status line, so a reader hears the state of the app
            // together with its title.
            QCOMPARE(group->text(QAccessible::Description), card->status_label->text());
            QCOMPARE(interface_of(card->separator)->role(), QAccessible::Separator);
            QCOMPARE(interface_of(card->progress_bar)->text(QAccessible::Name),
                     QStringLiteral("Installing ") + card->app_info.title);
        }
    }

    // Ten cards: App0 installed (Launch and uninstall), App1 with an update (all three), the
    // others not installed (Install alone usable); three rows of three and one of one.
    void arrow_keys_move_through_the_grid_data()
    {
        QTest::addColumn<int>("from_card");
        QTest::addColumn<QString>("from_button");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<int>("to_card");
        QTest::addColumn<QString>("to_button");
        // Tells whether the target is out of view before the key is pressed, which means that the
        // move has to scroll.
        QTest::addColumn<bool>("scrolls");

        QTest::newRow("right, same button")
            << 0 << "launch" << Qt::Key_Right << 1 << "launch" << false;
        // App2 is not installed and its Launch button is hidden, so the focus falls back to the
        // action button. The next row is the reverse: App0 is current, so coming from App1's
        // action button the focus goes to Launch.
        QTest::newRow("right, same one hidden")
            << 1 << "launch" << Qt::Key_Right << 2 << "action" << false;
        QTest::newRow("left, same one hidden")
            << 1 << "action" << Qt::Key_Left << 0 << "launch" << false;
        // Card 2 ends its row. The focus stays there instead of going on to card 3, and card 3
        // likewise does not go back to card 2.
        QTest::newRow("right edge") << 2 << "action" << Qt::Key_Right << 2 << "action" << false;
        QTest::newRow("left edge") << 3 << "action" << Qt::Key_Left << 3 << "action" << false;
        QTest::newRow("top row up") << 1 << "uninstall" << Qt::Key_Up << 1 << "uninstall" << false;
        // App4 does have an uninstall button, but a disabled one that cannot take the focus, so a
        // disabled button is passed over like a hidden one.
        QTest::newRow("down, same one disabled")
            << 1 << "uninstall" << Qt::Key_Down << 4 << "action" << false;
        QTest::newRow("down, same button")
            << 3 << "action" << Qt::Key_Down << 6 << "action" << false;
        QTest::newRow("up") << 4 << "action" << Qt::Key_Up << 1 << "action" << false;
        // Three places after card 8 would be card 11, which does not exist. The last row holds
        // just card 9, so the focus goes there even though the column changes.
        QTest::newRow("down into the shorter last row")
            << 8 << "action" << Qt::Key_Down << 9 << "action" << true;
        QTest::newRow("down into the last row")
            << 6 << "action" << Qt::Key_Down << 9 << "action" << true;
        QTest::newRow("bottom edge") << 9 << "action" << Qt::Key_Down << 9 << "action" << false;
    }

    void arrow_keys_move_through_the_grid()
    {
        QFETCH(int, from_card);
        QFETCH(QString, from_button);
        QFETCH(Qt::Key, key);
        QFETCH(int, to_card);
        QFETCH(QString, to_button);
        QFETCH(bool, scrolls);
        const auto window = launch_mixed_states(10);
        const std::vector<AppCard*> cards = window->cards();
        const auto button = [&](int card, const QString& name) -> QWidget* {
            // at() checks the index, so a wrong card number in the table raises an exception
            // instead of reading past the cards.
            AppCard* at = cards.at(static_cast<size_t>(card));
            if (name == QLatin1String("action"))
                return at->action_button;
            return name == QLatin1String("launch") ? at->launch_button : at->uninstall_button;
        };
        QWidget* from = button(from_card, from_button);
        QWidget* to = button(to_card, to_button);
        // Card 9 is out of view at the start. It is scrolled in first, so its row can expect a
        // target that is already visible.
        if (from_card == 9)
            window->scroll_area->ensureWidgetVisible(from);
        // Checks the table's assumption about the layout before the key is sent. Without it, a row
        // meant to prove scrolling could pass although nothing had to scroll.
        QCOMPARE(to->visibleRegion().isEmpty(), scrolls);

        // The outline appears for focus that comes from the keyboard, so the reason is given as
        // Tab.
        from->setFocus(Qt::TabFocusReason);
        QTest::keyClick(from, key);
        QCOMPARE(QApplication::focusWidget(), to);
        QVERIFY(shows_focus_outline(to));
        QVERIFY2(!to->visibleRegion().isEmpty(), "the focused button is out of view");
    }

    void wheel_over_a_card_scrolls_the_area_data()
    {
        QTest::addColumn<QString>("part");
        for (const char* part : {"card", "title", "description", "status", "action", "uninstall"})
            QTest::newRow(part) << QString::fromLatin1(part);
    }

    void wheel_over_a_card_scrolls_the_area()
    {
        QFETCH(QString, part);
        const auto window = launch_mixed_states(10);
        // Card 4 is App4, which is not installed, so its uninstall button is disabled. The wheel
        // has to scroll over a disabled button too.
        AppCard* card = window->cards().at(4);
        const QHash<QString, QWidget*> parts = {
            {QStringLiteral("card"), card},
            {QStringLiteral("title"), card->title_label},
            {QStringLiteral("description"), card->description_label},
            {QStringLiteral("status"), card->status_label},
            {QStringLiteral("action"), card->action_button},
            {QStringLiteral("uninstall"), card->uninstall_button}};
        QWidget* target = parts.value(part);
        const QScrollBar* bar = window->scroll_area->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);

        // Qt counts wheel movement in eighths of a degree: one notch of 15 degrees is 120, and a
        // negative value turns towards the user.
        const auto turn = [&](int degrees_times_8) {
            const QPointF at = QPointF(target->rect().center());
            QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, degrees_times_8),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            // Sent through the application, a wheel event that a widget ignores goes on to its
            // parent. The test relies on this way from the part up to the scroll area; a part that
            // accepted the event would stop it.
            QApplication::sendEvent(target, &wheel);
        };
        turn(-120); // one notch towards the user: down
        const int scrolled = bar->value();
        QVERIFY(scrolled > 0);
        turn(120);
        // Back at exactly 0, so a notch up undoes a notch down.
        QCOMPARE(bar->value(), 0);
    }

    // Idle time is measured by bench/idle; here, nothing in the window may wake it up.
    void no_timer_runs_while_idle()
    {
        const auto window = launch_mixed_states(6);
        // What start-up left queued has run once nothing is posted any more.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // findChildren goes through the whole tree below the window but leaves out the window
        // itself, which is therefore added.
        QList<QObject*> objects = window->findChildren<QObject*>();
        objects.prepend(window.get());
        for (QObject* object : objects) {
            // The event dispatcher lists the running timers by the object that receives them,
            // including those started with startTimer, which a search for QTimer objects would
            // miss.
            const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(object);
            QVERIFY2(timers.isEmpty(),
                     qPrintable(QStringLiteral("%1 runs %2 timer(s)")
                                    .arg(QString::fromLatin1(object->metaObject()->className()))
                                    .arg(timers.size())));
        }
    }

    void keys_press_the_focused_button_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("space") << Qt::Key_Space;
        QTest::newRow("return") << Qt::Key_Return;
        QTest::newRow("enter on the keypad") << Qt::Key_Enter;
    }

    void keys_press_the_focused_button()
    {
        QFETCH(Qt::Key, key);
        const auto window = launch_mixed_states(3);
        AppCard* installed = window->cards().front();

        // App0 is current, so its uninstall button is enabled and can take the focus.
        installed->uninstall_button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), key);
        // Exactly one box: the key must count as one click. The box is recorded by the fixture and
        // its title shows which action was asked for.
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown.front().title, QStringLiteral("Confirm Uninstall"));

        QPushButton* close = window->title_bar->close_button;
        QCOMPARE(close->accessibleName(), QStringLiteral("Close"));
        QCOMPARE(close->toolTip(), QStringLiteral("Close"));
        // The same key is then tried on the title bar, so the cards' buttons and the close button
        // are both covered.
        close->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), key);
        QVERIFY(!window->isVisible());
    }

    void program_logs_and_ends_on_close()
    {
        QJsonArray entries = entries_named(
            {QStringLiteral("Good"), QStringLiteral("Missing"), QStringLiteral("Garbage")});
        // A bare number among the entries is no app. It must be skipped with a note in the log,
        // while the entries around it still get their cards.
        entries.insert(1, 42);
        const QByteArray body = json_bytes(entries);
        // The child cannot see this process's variables, so the catalogue reaches it as a file.
        // Closing it writes the content out and keeps the name; the file is deleted when the
        // object goes out of scope, after the child has ended.
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(body);
        file.close();

        const QStringList lines = run_child({QStringLiteral("start-up"), file.fileName()}, 0);
        // Stops here after a failed run, since the lines read by index below may not exist.
        if (QTest::currentTestFailed())
            return;
        QStringList expected = {QStringLiteral("Primary installation path: ") +
                                platform::native_path(roots->program_files_root())};
        // The expected note comes from the decoder itself, so the test follows a change of
        // wording. The size check that comes next makes sure that there is exactly one note.
        expected << decode_catalogue(body, "application/json").notes;
        QVERIFY(expected.size() == 2);
        QCOMPARE(lines.mid(0, 2), expected);
        // The five lines are the path, the note, two icon errors in the order of the catalogue and
        // the refresh. "Good" loaded its icon and so adds no line.
        QCOMPARE(lines.size(), 5);
        QVERIFY2(lines[2].startsWith(QStringLiteral("Error loading icon for Missing: ")) &&
                     lines[2].contains(QStringLiteral("404")),
                 qPrintable(lines[2]));
        QCOMPARE(lines[3], QStringLiteral("Error loading icon for Garbage: The response is not "
                                          "an image in a format the launcher reads."));
        QCOMPARE(lines[4], QStringLiteral("Refreshing all cards..."));
    }

    // An address of megabytes reaches the log cut, as every text from outside does.
    void logged_addresses_are_cut()
    {
        QJsonObject entry = catalogue_entry(QStringLiteral("Long"));
        // The address holds three mebibytes of letters, and a log line that quoted it in full
        // would be as long.
        entry[QStringLiteral("icon")] =
            QStringLiteral("icons/%1.png").arg(QString(3 * 1024 * 1024, QLatin1Char('a')));
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(json_bytes({entry}));
        file.close();

        const QStringList lines = run_child({QStringLiteral("start-up"), file.fileName()}, 0);
        if (QTest::currentTestFailed())
            return;
        const QString prefix = QStringLiteral("Error loading icon for Long: ");
        const auto logged = std::find_if(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith(prefix);
        });
        // The message is cut to 2000 characters, because the joined lines could otherwise fill the
        // report with megabytes.
        QVERIFY2(logged != lines.end(), qPrintable(lines.join(QLatin1Char('\n')).left(2000)));
        // The limit applies to the quoted detail and includes the ellipsis at its end; the prefix
        // comes on top.
        QCOMPARE(logged->size(), prefix.size() + MAX_QUOTED_DETAIL_LENGTH);
        QVERIFY(logged->endsWith(QStringLiteral("\u2026")));
        // Checks the other lines too, so the long address cannot get into the log by another way.
        for (const QString& line : lines)
            QVERIFY(line.size() < 2 * MAX_QUOTED_DETAIL_LENGTH);
    }

    void closing_during_an_install_ends_the_program_at_once_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("installer running") << "running";
        QTest::newRow("installer starting") << "starting";
    }

    void closing_during_an_install_ends_the_program_at_once()
    {
        QFETCH(QString, when);
        QByteArray errors;
        // The child gets the moment to close at as its second argument, and it must end with
        // status 0 within the wait of run_child even though an install is under way.
        const QStringList lines = run_child({QStringLiteral("install-close"), when}, 0, &errors);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(lines.contains(QStringLiteral("closing")),
                 qPrintable(lines.join(QLatin1Char('|'))));
        QVERIFY(
            lines.contains(QStringLiteral("Downloading from: https://drive.google.com/file/d/"
                                          "file-close-0123456789abcdefghijklmn/view?usp=sharing")));
        // Qt writes a message that begins with "QThread" when a thread object is destroyed while
        // its thread still runs, so such a message would betray an unclean end.
        QVERIFY2(!errors.contains("QThread"), errors.constData());
        // The program did not wait for the installer: its file is still in the Downloads folder.
        const QString installed = roots->program_files_root() + QStringLiteral("/App/App.exe");
        const QString started = roots->home() + QStringLiteral("/installer-started");
        const QString downloaded = roots->downloads() + QStringLiteral("/app_setup.exe");
        QVERIFY(!QFileInfo::exists(installed));
        QVERIFY(QFileInfo::exists(downloaded));
        if (when == QLatin1String("starting")) {
            // Closed as the installer was about to start: it runs, or nothing started it. A
            // start cut short would leave a process that never runs, holding its file. A file
            // that a process runs cannot be written to on POSIX systems, nor deleted on Windows.
            const auto unused = [&] {
                // Opening for writing is the test that counts on POSIX systems, removing the one
                // on Windows. ReadWrite creates a missing file, so the call can succeed again
                // after it has removed the installer. It must come after the check that the
                // download exists.
                QFile file(downloaded);
                if (!file.open(QIODevice::ReadWrite))
                    return false;
                file.close();
                return file.remove();
            };
            // Polls for either outcome, because a process started just before the close may need a
            // moment to leave its mark.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(started) || unused(), WORK_WAIT_MS);
            // The installer was never started, so there is nothing to release and no installed
            // file to wait for.
            if (!QFileInfo::exists(started))
                return;
        }
        // It is still waiting. Released, it carries on without the launcher.
        release(roots->home() + QStringLiteral("/go-close"));
        // The app turns up although the launcher has ended, which proves that the installer did
        // not depend on its parent process.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(installed), WORK_WAIT_MS);
    }

    // The threads of an install have ended by the close, so the program leaves main() the
    // ordinary way, through every library's clean-up.
    void program_ends_after_an_install()
    {
        // Differs from the test above in its order: here the install is complete before the window
        // closes, so the installed file must exist as soon as the child has ended.
        const QStringList lines = run_child({QStringLiteral("install-then-close")}, 0);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(lines.contains(QStringLiteral("closing")),
                 qPrintable(lines.join(QLatin1Char('|'))));
        QVERIFY(QFileInfo::exists(roots->program_files_root() + QStringLiteral("/App/App.exe")));
    }

    // A second start hands over to the running copy and ends before it builds anything; a copy
    // that was killed leaves nothing that keeps the next start from running.
    void one_copy_runs_for_each_user()
    {
        // A new name for each run keeps the copies of this test apart from any other launcher or
        // test run of the same user.
        const QString name = QStringLiteral("BrixtaneLauncherTest-%1")
                                 .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QProcess first;
        QByteArray first_output;
        start_child(first, {QStringLiteral("one-copy"), name});
        // The second copy may start just when the first has reported its window. Started together,
        // either of them could become the running one.
        QVERIFY2(wait_for_line(first, first_output, "shown"), first_output.constData());

        // The request count must be the second copy's whole output: it has no "shown" line and did
        // not ask the server for the catalogue.
        QCOMPARE(run_child({QStringLiteral("one-copy"), name}, 0),
                 QStringList{QStringLiteral("catalogue requests: 0")});
        QVERIFY(first.waitForFinished(WORK_WAIT_MS));
        QCOMPARE(first.exitCode(), 0);
        // Adds what arrived after wait_for_line had stopped reading, so the search covers the
        // first copy's complete output.
        first_output += first.readAllStandardOutput();
        const QStringList first_lines = output_lines(first_output);
        QVERIFY2(first_lines.contains(QStringLiteral("brought to front")),
                 first_output.constData());
        QVERIFY(first_lines.contains(QStringLiteral("catalogue requests: 1")));

        QProcess killed;
        QByteArray killed_output;
        start_child(killed, {QStringLiteral("one-copy"), name});
        QVERIFY2(wait_for_line(killed, killed_output, "shown"), killed_output.constData());
        // kill() gives the process no chance to clean up, so whatever marked it as the running
        // copy is left for the system to release.
        killed.kill();
        QVERIFY(killed.waitForFinished(WORK_WAIT_MS));
        const QStringList next =
            run_child({QStringLiteral("one-copy"), name, QStringLiteral("close")}, 0);
        // The next start under the same name shows its window and fetches the catalogue, so it
        // took itself for the first copy and did not hand over to the killed one.
        QVERIFY2(next.contains(QStringLiteral("shown")), qPrintable(next.join(QLatin1Char('|'))));
        QVERIFY(next.contains(QStringLiteral("catalogue requests: 1")));
    }

    void failed_start_up_ends_with_status_1()
    {
        // The child must report the failure in its exit code as well; run_child fails the test for
        // any code other than 1.
        const QStringList lines = run_child({QStringLiteral("unreachable")}, 1);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith(QStringLiteral("Primary installation path: ")));
        // The child prints a box on one line with its line breaks written as a backslash and an
        // "n", which is why the backslash is doubled here.
        QVERIFY2(lines[1].startsWith(QStringLiteral(
                     "box: Network Error: Could not fetch app list from server:\\n")),
                 qPrintable(lines[1]));
        QVERIFY(QFileInfo(roots->program_files_root()).isDir());
    }

    void markup_in_catalogue_text_stays_text()
    {
        QJsonObject entry = catalogue_entry(QStringLiteral("App"));
        // Contains tags, an entity and an image address, so a label that read it as rich text
        // would change the look of the title and might load the image.
        const QString title = QStringLiteral("<b>Bold</b> &amp; <img src=\"icons/App.png\">");
        const QString description = QStringLiteral("<a href=\"https://x.invalid\">link</a>");
        entry[QStringLiteral("title")] = title;
        entry[QStringLiteral("description")] = description;
        const auto window = launch_with(json_bytes({entry}));
        const AppCard* card = window->cards().front();
        QCOMPARE(card->title_label->text(), title);
        QCOMPARE(card->description_label->text(), description);
        // QLabel guesses the format by default and would take such text for rich text. Each label
        // in the card therefore has to be set to plain text, including any that displays no
        // catalogue text today.
        for (const QLabel* label : card->findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        // Only the icon itself was fetched: the markup loaded nothing.
        QCOMPARE(distribution->server().requests().size(), 2);
    }
};

// Creates the QApplication that the widgets need and runs the slots of the class. The moc file is
// included below because the class with Q_OBJECT is defined in a source file, and its generated
// code must see that definition first.
QTEST_MAIN(TestMain)
#include "tst_main.moc"
