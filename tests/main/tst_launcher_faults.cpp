// The launcher window under network faults and hostile catalogue content: each fault ends in
// one box or in a window that still starts, with nothing shown as markup and nothing read
// outside the install roots.
#include "clear_proxy_environment.h"
#include "image_files.h"
#include "launcher_test.h"
#include "launcher_test_support.h"
#include "main/app_launcher.h"
#include "output_lines.h"
#include "server_faults.h"
#include "support_servers/wine_root_store.h"
#include "ui/app_card/app_card.h"
#include "work_wait.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryFile>
#include <QtTest>

#include <memory>
#include <optional>

using namespace std::chrono_literals;
using namespace image_files;

namespace {

// Answers that break the limits of with_short_limits() in one way each.
enum class HostileBody {
    // The two oversized kinds send the same 65537 bytes and differ only in framing, so the limit
    // is tested both with a declared length and without one.
    oversized_with_length,
    oversized_chunked,
    endless_chunked,
    trickle,
};

// 65536 bytes. add_hostile_rows() expects the wording "64 KiB" and "3 seconds", so a change to
// this limit or to the deadline below needs a matching change there.
constexpr qint64 SHORT_SIZE_LIMIT = 64 * 1024;
// Longer than a TLS connection and a small answer take under Wine on a busy machine.
constexpr std::chrono::milliseconds SHORT_DEADLINE{3000};

// verify_one_network_error_box() strips this prefix and the suffix below from the box text by
// their lengths; what remains between them is the description of the fault.
const QString NETWORK_ERROR_PREFIX = QStringLiteral("Could not fetch app list from server:\n");
const QString NETWORK_ERROR_SUFFIX = QStringLiteral("\n\nThe application cannot continue.");
const QString CONFIG_ERROR_TEXT = QStringLiteral(
    "Failed to parse the remote app configuration file.\n\nThe application cannot continue.");
// icon_error_lines() picks out the launcher's icon failures by this start of the line, so it has
// to match the logged wording exactly, with the trailing space before the card's title.
const QString ICON_ERROR_PREFIX = QStringLiteral("Error loading icon for ");

// Set in the copy of this program that a test starts to read the launcher's log lines.
constexpr char CHILD_VARIABLE[] = "BRIXTANE_FAULTS_CHILD";

// An answer that announces all of `body` and sends only its first `sent` bytes, then closes
// the connection in order, as a server that goes away in the middle of a response does.
ServerResponse cut_short(const QByteArray& content_type, const QByteArray& body, qsizetype sent)
{
    // The whole answer goes into `raw`, head included, so that Content-Length can promise more
    // than is sent. For a body of 200 bytes and `sent` of 100 the head says 200 and the connection
    // closes after 100.
    ServerResponse response;
    response.raw = "HTTP/1.1 200 OK\r\nContent-Type: " + content_type +
                   "\r\nContent-Length: " + QByteArray::number(body.size()) +
                   "\r\nConnection: close\r\n\r\n" + body.left(sent);
    return response;
}

// An answer whose bytes run far past the length its head declares.
ServerResponse overlong(const QByteArray& content_type, const QByteArray& body,
                        qsizetype declared_length)
{
    // The reverse of cut_short(): all of `body` is written although the head declares a smaller
    // length, so the surplus bytes really do follow the declared end on the same connection.
    ServerResponse response;
    response.raw = "HTTP/1.1 200 OK\r\nContent-Type: " + content_type +
                   "\r\nContent-Length: " + QByteArray::number(declared_length) +
                   "\r\nConnection: close\r\n\r\n" + body;
    return response;
}

// `body` (for the trickle) or bytes of `content_type` sent as `kind` says.
ServerResponse hostile_answer(HostileBody kind, const QByteArray& content_type,
                              const QByteArray& body)
{
    // Starts as an ordinary complete 200 answer, and each case changes just the part that makes it
    // hostile. The oversized cases replace the body, the endless one supplies a stream, and the
    // trickle keeps the real body and slows it down.
    ServerResponse response = ServerResponse::text(200, content_type, body);
    switch (kind) {
    case HostileBody::oversized_with_length:
        // One byte past the limit, 65536 + 1, so that an off-by-one in the launcher's comparison
        // would show.
        response.body = QByteArray(SHORT_SIZE_LIMIT + 1, ' ');
        break;
    case HostileBody::oversized_chunked:
        response.body = QByteArray(SHORT_SIZE_LIMIT + 1, ' ');
        response.chunked = true;
        break;
    case HostileBody::endless_chunked:
        response.chunked = true;
        // Fills whatever amount is asked for and ignores the first argument, so there is no
        // position at which the body runs out. The transfer can end only when the launcher gives
        // up on it.
        response.stream = [](qint64, qint64 max) {
            return QByteArray(max, ' ');
        };
        break;
    // At one byte every 100 ms about 30 bytes arrive within the deadline of 3000 ms. The transfer
    // keeps making progress all the time, so a time-out that restarts with each byte would not
    // stop it; a deadline for the whole answer does.
    case HostileBody::trickle:
        // Even a small icon takes far longer than SHORT_DEADLINE.
        response.trickle = 100ms;
        break;
    }
    return response;
}

// Shared by the catalogue and the icon tests, which fetch the columns under the names "kind" and
// "problem". The same wording is expected of both, which works because with_short_limits() gives
// both the same limits.
void add_hostile_rows()
{
    QTest::addColumn<HostileBody>("kind");
    QTest::addColumn<QString>("problem");
    // Expected of three rows: the endless body runs into the size limit too, since it is sent far
    // faster than the deadline would need to stop it.
    const QString too_large = QStringLiteral("is larger than the limit of 64 KiB");
    QTest::newRow("past the size limit, with Content-Length")
        << HostileBody::oversized_with_length << too_large;
    QTest::newRow("past the size limit, chunked") << HostileBody::oversized_chunked << too_large;
    QTest::newRow("endless chunked body") << HostileBody::endless_chunked << too_large;
    QTest::newRow("one byte at a time")
        << HostileBody::trickle << QStringLiteral("did not complete within 3 seconds");
}

// Takes the settings by value and returns the changed copy, so the caller's own settings keep
// their limits. Catalogue and icon limits are set alike, which lets one set of rows serve both
// tests.
LauncherSettings with_short_limits(LauncherSettings settings)
{
    settings.max_catalogue_size = SHORT_SIZE_LIMIT;
    settings.max_icon_size = SHORT_SIZE_LIMIT;
    settings.catalogue_deadline = SHORT_DEADLINE;
    settings.icon_deadline = SHORT_DEADLINE;
    return settings;
}

// A QLabel holds either a pixmap or a text, and setting one clears the other. Both are checked so
// that a label left on its placeholder text does not pass.
bool has_icon_image(const AppCard* card)
{
    return !card->icon_label->pixmap().isNull() && card->icon_label->text().isEmpty();
}

// The exact opposite state: no pixmap, and the word "Icon" as the label's text. A label that is
// simply empty fails this check as well as has_icon_image().
bool shows_placeholder(const AppCard* card)
{
    return card->icon_label->pixmap().isNull() && card->icon_label->text() == QLatin1String("Icon");
}

// Keeps the lines in the order in which they were logged and matches only at the start of a line,
// so a prefix quoted inside another message is not counted.
QStringList icon_error_lines(const QStringList& lines)
{
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith(ICON_ERROR_PREFIX))
            found << line;
    return found;
}

// How many icon lines there are, with the first few: what a failure report shows of them.
QString icon_error_summary(const QStringList& lines)
{
    const QStringList errors = icon_error_lines(lines);
    return QStringLiteral("%1 icon error lines\n").arg(errors.size()) +
           errors.mid(0, 5).join(QLatin1Char('\n'));
}

// Appends whole pieces until the length is reached and then cuts the surplus: repeated_to("9.", 5)
// builds "9.9.9." and returns "9.9.9".
QString repeated_to(const QString& piece, int length)
{
    QString text;
    text.reserve(length);
    // `piece` must not be empty when `length` is above zero, or the text would not grow and this
    // loop would not end.
    while (text.size() < length)
        text += piece;
    text.truncate(length);
    return text;
}

// A JSON value nested `levels` deep in arrays.
QByteArray nested_arrays(int levels)
{
    // nested_arrays(3) gives "[[[]]]". The text is built directly, so its depth is not bound by
    // what a JSON library is willing to build or write.
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

// A one-entry catalogue whose `member` holds the raw JSON text `value`.
QByteArray catalogue_with_raw_member(const QString& member, const QByteArray& value)
{
    // The member first gets a marker string, and then the marker is replaced in the finished text
    // together with its quotes, so `value` lands as bare JSON and not as a string. Assigning the
    // member overwrites one the entry already has and adds one it lacks, as with "unlisted".
    QJsonObject entry = catalogue_entry(QStringLiteral("App"));
    entry[member] = QStringLiteral("@raw@");
    return json_bytes({entry}).replace("\"@raw@\"", value);
}

int scans_in(const QByteArray& jpeg)
{
    return int(jpeg.count(QByteArray::fromHex("ffda")));
}

} // namespace

Q_DECLARE_METATYPE(HostileBody)

class TestLauncherFaults : public LauncherTest {
    Q_OBJECT

private:
    // The window over a catalogue of complete entries named `names`.
    std::unique_ptr<AppLauncher> launch_named(const QStringList& names,
                                              std::chrono::milliseconds icon_timeout)
    {
        // The catalogue has to be in place before launch(), because the window fetches it while
        // starting.
        distribution->serve_catalogue(json_bytes(entries_named(names)));
        LauncherSettings settings = distribution->settings();
        settings.icon_timeout = icon_timeout;
        return launch(settings);
    }

    // Every address no route names answers with `icon`, each after `delay`.
    void serve_icons_by_default(const QByteArray& icon, std::chrono::milliseconds delay)
    {
        // The handler runs later, when requests arrive, so it captures the icon and the delay by
        // value. Routes set for single addresses still win, which is how a test gives one card a
        // faulty icon among sound ones.
        distribution->server().set_fallback([icon, delay](const ServerRequest&) {
            ServerResponse response = ServerResponse::text(200, "image/png", icon);
            response.delay = delay;
            return response;
        });
    }

    // The QTest macros leave only the function they stand in. After a failure here the caller
    // would carry on and index into cards that may not exist, so callers check
    // QTest::currentTestFailed() straight after this call.
    void verify_started(const AppLauncher& window, size_t card_count)
    {
        QVERIFY(!window.start_up_failed());
        QVERIFY(boxes->shown.isEmpty());
        QCOMPARE(window.cards().size(), card_count);
    }

    // Only the presence of the variable counts, not its value.
    static bool in_child() { return qEnvironmentVariableIsSet(CHILD_VARIABLE); }

    // The launcher's log lines go to standard output, where this program's own report goes
    // too. So a test that reads them runs its current function and row once more in a child
    // copy of this program whose report goes to a file, and gets the child's output. Returns
    // nothing in the child, which then runs the test in-process; its failures fail the parent.
    std::optional<QStringList> log_lines_of_child_run()
    {
        if (in_child())
            return std::nullopt;
        QTemporaryFile report;
        if (!report.open()) {
            QTest::qFail("cannot create the child's report file", __FILE__, __LINE__);
            return QStringList();
        }
        report.close();
        QString function = QString::fromLatin1(QTest::currentTestFunction());
        if (const char* tag = QTest::currentDataTag(); tag && *tag)
            function += QLatin1Char(':') + QString::fromLatin1(tag);

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(CHILD_VARIABLE), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {function, QStringLiteral("-o"), report.fileName() + QStringLiteral(",txt")});
        const bool ended = child.waitForStarted() && child.waitForFinished(240000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        QFile report_file(report.fileName());
        report_file.open(QIODevice::ReadOnly);
        const QByteArray results = report_file.readAll();
        const QStringList lines = output_lines(child.readAllStandardOutput());
        if (!ended || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            // The first icon lines say why a card has no image.
            const QString message =
                (ended ? QString() : QStringLiteral("the child run did not end\n")) +
                icon_error_summary(lines) + QLatin1Char('\n') + QString::fromUtf8(results);
            QTest::qFail(qPrintable(message), __FILE__, __LINE__);
        }
        return lines;
    }

    // One icon line for the card `title`, naming the problem and the icon's address.
    static void verify_one_icon_error(const QStringList& lines, const QString& title,
                                      const QString& problem)
    {
        // Exactly one icon line may exist in the whole output, which also proves that the
        // neighbouring cards logged no failure.
        const QStringList errors = icon_error_lines(lines);
        QCOMPARE(errors.size(), 1);
        // For the title "Broken" the line has to start with "Error loading icon for Broken: ". The
        // rest must then name both the problem and "/icons/Broken.png".
        const QString expected_start = ICON_ERROR_PREFIX + title + QStringLiteral(": ");
        QVERIFY2(errors.first().startsWith(expected_start), qPrintable(errors.first()));
        const QString error = errors.first().mid(expected_start.size());
        QVERIFY(!error.trimmed().isEmpty());
        QVERIFY2(error.contains(problem) &&
                     error.contains(QStringLiteral("/icons/%1.png").arg(title)),
                 qPrintable(error));
    }

    void verify_one_network_error_box(const AppLauncher& window, const QStringList& fragments)
    {
        // A failed start leaves no half-built window behind: it is flagged as failed, not visible
        // and without cards, and the user has seen one box and no second one.
        QVERIFY(window.start_up_failed());
        QVERIFY(!window.isVisible());
        QVERIFY(window.cards().empty());
        QCOMPARE(boxes->shown.size(), 1);
        const RecordingMessageBoxes::Box box = boxes->shown.first();
        QCOMPARE(box.kind, QStringLiteral("error"));
        QCOMPARE(box.title, QStringLiteral("Network Error"));
        QVERIFY2(box.text.startsWith(NETWORK_ERROR_PREFIX) &&
                     box.text.endsWith(NETWORK_ERROR_SUFFIX),
                 qPrintable(box.text));
        // The middle part runs from the end of the prefix over the total length less prefix and
        // suffix. The check above has already made sure that both are there, so the lengths can be
        // relied on.
        const QString description = box.text.mid(NETWORK_ERROR_PREFIX.size(),
                                                 box.text.size() - NETWORK_ERROR_PREFIX.size() -
                                                     NETWORK_ERROR_SUFFIX.size());
        QVERIFY(!description.trimmed().isEmpty());
        // The description has to be a single line, so that text from the network layer cannot
        // break up the box's fixed layout of paragraphs.
        QVERIFY2(!description.contains(QLatin1Char('\n')) &&
                     !description.contains(QLatin1Char('\r')),
                 qPrintable(description));
        // Case is ignored, so a fragment matches whether it opens the sentence or stands within
        // it. Every fragment must be present, and the message names the one that is not.
        for (const QString& fragment : fragments)
            QVERIFY2(description.contains(fragment, Qt::CaseInsensitive),
                     qPrintable(
                         QStringLiteral("\"%1\" does not name \"%2\"").arg(description, fragment)));
    }

private slots:
    // QTest runs this once before the first test. Every server here is on this machine, and a
    // proxy taken from the environment could divert or refuse the requests.
    void initTestCase() { clear_proxy_environment(); }

    // QTest calls init() and cleanup() around every data row and not just around every function.
    // The tests build on that when they expect exactly one box or an exact number of requests.
    void init() { set_up(); }
    void cleanup() { tear_down(); }

    void network_faults_at_start_up_data()
    {
        QTest::addColumn<ServerFault>("fault");
        QTest::addColumn<QStringList>("fragments");
        QTest::newRow("connection reset mid-body")
            << ServerFault::reset_mid_body << QStringList{QStringLiteral("Connection closed")};
        QTest::newRow("accepts and never answers")
            << ServerFault::never_answers
            << QStringList{QStringLiteral("No answer"), QStringLiteral("3 seconds")};
        QTest::newRow("untrusted certificate")
            << ServerFault::untrusted_certificate
            << QStringList{QStringLiteral("SSL handshake failed"),
                           QStringLiteral("issuer certificate")};
        QTest::newRow("wrong host name") << ServerFault::wrong_host_name
                                         << QStringList{QStringLiteral("SSL handshake failed"),
                                                        QStringLiteral("host name did not match")};
        QTest::newRow("expired certificate")
            << ServerFault::expired_certificate
            << QStringList{QStringLiteral("SSL handshake failed"),
                           QStringLiteral("certificate has expired")};
        QTest::newRow("redirect from HTTPS to HTTP")
            << ServerFault::redirect_to_http << QStringList{QStringLiteral("unencrypted")};
        QTest::newRow("redirect loop")
            << ServerFault::redirect_loop << QStringList{QStringLiteral("Too many redirects")};
    }

    void network_faults_at_start_up()
    {
        QFETCH(ServerFault, fault);
        QFETCH(QStringList, fragments);

        const QByteArray document = json_bytes(entries_named({QStringLiteral("App")}));
        const FaultyServer server(fault, distribution->authority(), "/apps_remote.json",
                                  [document](const ServerRequest&) {
                                      return ServerResponse::text(200, "application/json",
                                                                  document);
                                  });
        LauncherSettings settings = distribution->settings();
        // Longer than a TLS connection takes under Wine on a busy machine.
        settings.catalogue_timeout = 3s;
        settings.remote_config_url = server.url();
        fragments << settings.remote_config_url.toDisplayString();

        const auto window = launch(settings);
        verify_one_network_error_box(*window, fragments);
        if (QTest::currentTestFailed())
            return;
        // Refused before any request reached the server behind the broken or plain link.
        if (const LocalHttpsServer* behind = server.server_behind_the_fault())
            QCOMPARE(behind->requests().size(), 0);
        QVERIFY(QFileInfo(roots->program_files_root()).isDir());
    }

    // A catalogue response must be read up to its declared length and no further: the bytes
    // after it are not part of the document.
    void body_far_longer_than_its_declared_length_data()
    {
        QTest::addColumn<bool>("document_within_length");
        // The first row has to succeed despite the surplus bytes, the second has to fail although
        // the complete document did come over the connection.
        QTest::newRow("whole document within the length") << true;
        QTest::newRow("length cuts the document") << false;
    }

    void body_far_longer_than_its_declared_length()
    {
        QFETCH(bool, document_within_length);
        const QByteArray document = json_bytes(entries_named({QStringLiteral("App")}));
        // A megabyte of filler, then text resembling the end of a list and a further entry. A
        // launcher that read on past the declared length would hand this to its parser along with
        // the document.
        const QByteArray junk = QByteArray(1024 * 1024, 'x') + "]}]{\"title\": \"Intruder\"}";
        // Half the size ends the declared body inside the JSON. The remaining half still follows
        // as surplus bytes and must not be used to complete the document.
        const qsizetype declared = document_within_length ? document.size() : document.size() / 2;
        distribution->server().route("/apps_remote.json", [=](const ServerRequest&) {
            return overlong("application/json", document + junk, declared);
        });
        distribution->serve("/icons/App.png", "image/png", png_image(QSize(16, 16), Qt::red));
        const auto window = launch(distribution->settings());

        // One card titled "App" shows that the document was taken whole and that nothing behind it
        // was added to the list.
        if (document_within_length) {
            QVERIFY(!window->start_up_failed());
            QVERIFY(boxes->shown.isEmpty());
            const std::vector<AppCard*> cards = window->cards();
            QCOMPARE(cards.size(), size_t(1));
            QCOMPARE(cards.front()->title_label->text(), QStringLiteral("App"));
            QVERIFY(has_icon_image(cards.front()));
        } else {
            // A Config Error and not a Network Error: the transfer itself delivered every byte it
            // had declared, and only the parsing of the cut document fails.
            QVERIFY(window->start_up_failed());
            QCOMPARE(boxes->shown.size(), 1);
            QCOMPARE(boxes->shown.first().title, QStringLiteral("Config Error"));
            QCOMPARE(boxes->shown.first().text, CONFIG_ERROR_TEXT);
        }
    }

    void icon_faults_data()
    {
        QTest::addColumn<bool>("never_answers");
        QTest::addColumn<QString>("problem");
        QTest::newRow("connection reset mid-icon") << false << QStringLiteral("Connection closed");
        QTest::newRow("never answers") << true << QStringLiteral("No answer");
    }

    void icon_faults()
    {
        QFETCH(bool, never_answers);
        QFETCH(QString, problem);
        if (const auto lines = log_lines_of_child_run()) {
            if (QTest::currentTestFailed())
                return;
            verify_one_icon_error(*lines, QStringLiteral("Broken"), problem);
            return;
        }

        // The broken icon fails while the good ones, a little slower, still fill every
        // connection and wait in line behind them: the fault must stay with its own card.
        const QByteArray icon = png_image(QSize(64, 64), Qt::green);
        distribution->server().route("/icons/Broken.png", [=](const ServerRequest&) {
            if (!never_answers)
                return cut_short("image/png", icon, icon.size() / 2);
            ServerResponse silent;
            silent.never_answer = true;
            return silent;
        });
        serve_icons_by_default(icon, 50ms);
        QStringList names = {QStringLiteral("First"), QStringLiteral("Broken")};
        for (int index = 2; index < 16; ++index)
            names << QStringLiteral("App%1").arg(index);
        // The launcher's own icon time-out. Under Wine, sixteen TLS handshakes at once took
        // longer than that on a loaded machine.
        const auto window = launch_named(names, wine_root_store::under_wine() ? 15s : 5s);
        verify_started(*window, size_t(names.size()));
        if (QTest::currentTestFailed())
            return;
        const std::vector<AppCard*> cards = window->cards();
        for (size_t index = 0; index < cards.size(); ++index) {
            const AppCard* card = cards[index];
            const QString& name = names[static_cast<int>(index)];
            QCOMPARE(card->title_label->text(), name);
            if (index == 1) {
                QVERIFY(shows_placeholder(card));
                QVERIFY(!card->icon);
            } else {
                QVERIFY2(has_icon_image(card), qPrintable(name));
            }
            QCOMPARE(card->status_label->text(), QStringLiteral("Not Installed. Latest: v2.0"));
        }
    }

    // An icon that takes longer than the budget of all icons together is given up at its end,
    // and the window comes with the icons that did arrive.
    void icons_share_one_start_up_budget()
    {
#ifdef Q_OS_WIN
        const std::chrono::seconds budget = 10s; // TLS handshakes are slow under Wine
#else
        const std::chrono::seconds budget = 3s;
#endif
        const QString gave_up =
            QStringLiteral("Gave up on 1 of 3 icons after %1 seconds.").arg(budget.count());
        if (const auto lines = log_lines_of_child_run()) {
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(lines->contains(gave_up), qPrintable(lines->join(QLatin1Char('\n'))));
            QCOMPARE(icon_error_lines(*lines),
                     QStringList{ICON_ERROR_PREFIX +
                                 QStringLiteral("Slow: Given up: the icons were not all loaded "
                                                "within the %1 seconds that start-up gives them.")
                                     .arg(budget.count())});
            return;
        }

        distribution->server().route("/icons/Slow.png", [](const ServerRequest&) {
            ServerResponse silent;
            silent.never_answer = true;
            return silent;
        });
        serve_icons_by_default(png_image(QSize(64, 64), Qt::green), 0ms);
        const QStringList names = {QStringLiteral("First"), QStringLiteral("Slow"),
                                   QStringLiteral("Last")};
        distribution->serve_catalogue(json_bytes(entries_named(names)));
        LauncherSettings settings = distribution->settings();
        settings.icon_timeout = 10min; // only the budget ends the wait
        settings.icon_deadline = 10min;
        settings.icon_budget = budget;
        const auto window = launch(settings);
        verify_started(*window, 3);
        if (QTest::currentTestFailed())
            return;
        const std::vector<AppCard*> cards = window->cards();
        QVERIFY(has_icon_image(cards[0]));
        QVERIFY(shows_placeholder(cards[1]));
        QVERIFY(has_icon_image(cards[2]));
    }

    // A catalogue that would never end or would fill the memory is stopped as it arrives, with
    // the network box naming the address and the limit.
    void hostile_catalogue_answers_data()
    {
        add_hostile_rows();
    }

    void hostile_catalogue_answers()
    {
        QFETCH(HostileBody, kind);
        QFETCH(QString, problem);

        const QByteArray document = json_bytes(entries_named({QStringLiteral("App")}));
        distribution->server().route("/apps_remote.json", [=](const ServerRequest&) {
            return hostile_answer(kind, "application/json", document);
        });
        const LauncherSettings settings = with_short_limits(distribution->settings());
        const auto window = launch(settings);
        verify_one_network_error_box(*window,
                                     {problem, settings.remote_config_url.toDisplayString()});
        // A single request: the launcher does not try again after giving up on the answer.
        QCOMPARE(distribution->server().request_count("/apps_remote.json"), 1);
    }

    // Such an icon fails alone: its card shows the placeholder and its line is logged.
    void hostile_icon_answers_data()
    {
        add_hostile_rows();
    }

    void hostile_icon_answers()
    {
        QFETCH(HostileBody, kind);
        QFETCH(QString, problem);
        if (const auto lines = log_lines_of_child_run()) {
            if (QTest::currentTestFailed())
                return;
            verify_one_icon_error(*lines, QStringLiteral("Hostile"), problem);
            return;
        }

        const QByteArray icon = png_image(QSize(64, 64), Qt::green);
        distribution->server().route("/icons/Hostile.png", [=](const ServerRequest&) {
            return hostile_answer(kind, "image/png", icon);
        });
        // Without a delay, so the good icons stay far inside the short deadline that also applies
        // to them here.
        serve_icons_by_default(icon, 0ms);
        const QStringList names = {QStringLiteral("First"), QStringLiteral("Hostile"),
                                   QStringLiteral("Last")};
        // launch_named() cannot be used, because it launches with the distribution's own limits
        // and this test needs the short ones.
        distribution->serve_catalogue(json_bytes(entries_named(names)));
        const auto window = launch(with_short_limits(distribution->settings()));
        verify_started(*window, size_t(names.size()));
        if (QTest::currentTestFailed())
            return;
        const std::vector<AppCard*> cards = window->cards();
        // The cards before and after the hostile one both have their images, so its failure
        // neither stopped the icons still to come nor took away another card's image.
        QVERIFY(has_icon_image(cards[0]));
        QVERIFY(shows_placeholder(cards[1]));
        QVERIFY(!cards[1]->icon);
        QVERIFY(has_icon_image(cards[2]));
    }

    void catalogue_text_is_shown_literally_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("version");

        QTest::newRow("markup")
            << QStringLiteral("<html><body><h1>Big</h1><img src=\"icons/App.png\"></body></html>")
            << QStringLiteral("<a href=\"https://example.invalid\">link</a> <b>&lt;</b> "
                              "<script>alert(1)</script> <table><tr><td>cell")
            << QStringLiteral("<i>2.0</i>");
        // QStringLiteral takes its length from the array, so the text after an embedded NUL is
        // kept. A conversion from a C string would end at the first one and test far less.
        QTest::newRow("control characters")
            << QStringLiteral("Nul\u0000Tab\tReturn\rLine\nEscape\u001b[31mRed\u007f\u0085")
            << QStringLiteral("\u0001\u0002\u0008 line\u2028separator\u2029paragraph\u000c")
            << QStringLiteral("2.0\u0000\n");
        // The second half of the description is one unbroken run of 50000 letters, which offers
        // the layout no space at which to wrap a line.
        QTest::newRow("very long texts")
            << repeated_to(QStringLiteral("Title "), 100000)
            << repeated_to(QStringLiteral("A long description word "), 50000) +
                   repeated_to(QStringLiteral("x"), 50000)
            << repeated_to(QStringLiteral("9."), 100000);
        // The text carries explicit direction controls. Under the right-to-left override "gpj.exe"
        // is displayed as "exe.jpg", and the last embedding is left open on purpose of the test
        // data. The version is "2.0" in Arabic-Indic digits.
        QTest::newRow("right-to-left text")
            << QStringLiteral(
                   "\u05ea\u05d5\u05db\u05e0\u05d9\u05ea \u0628\u0631\u0646\u0627\u0645\u062c")
            << QStringLiteral("\u202egpj.exe\u202c mixed \u0645\u0631\u062d\u0628\u0627 123 "
                              "\u200f\u2067isolate\u2069 \u202bembedding")
            << QStringLiteral("\u0662.\u0660");
    }

    void catalogue_text_is_shown_literally()
    {
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(QString, version);

        // Built under the name "Odd" first, so that the icon address stays plain, and only then
        // given the strange texts in its three visible members.
        QJsonObject odd = catalogue_entry(QStringLiteral("Odd"));
        odd[QStringLiteral("title")] = title;
        odd[QStringLiteral("description")] = description;
        odd[QStringLiteral("latest_version")] = version;
        const QByteArray icon = png_image(QSize(16, 16), Qt::red);
        distribution->serve("/icons/Odd.png", "image/png", icon);
        distribution->serve("/icons/Plain.png", "image/png", icon);
        const auto window =
            launch_with(json_bytes({odd, catalogue_entry(QStringLiteral("Plain"))}));

        QVERIFY(!window->start_up_failed());
        QVERIFY(boxes->shown.isEmpty());
        const std::vector<AppCard*> cards = window->cards();
        QCOMPARE(cards.size(), size_t(2));
        const AppCard* card = cards.front();
        // Long texts are shown cut to the default display lengths.
        const CatalogueRules rules;
        // The expected texts come from the same rules that the launcher applies, so the short rows
        // and the row with 100000 characters are compared in one way.
        QCOMPARE(card->title_label->text(), rules.shown_title(title));
        QCOMPARE(card->description_label->text(), rules.shown_description(description));
        QCOMPARE(card->status_label->text(),
                 QStringLiteral("Not Installed. Latest: v") + rules.shown_version(version));
        // QLabel's default is to guess whether a text is markup, so every label of both cards has
        // to be set to plain text explicitly. This also covers labels that do not hold catalogue
        // text today.
        for (const AppCard* each : cards)
            for (const QLabel* label : each->findChildren<QLabel*>())
                QCOMPARE(label->textFormat(), Qt::PlainText);
        // The ordinary entry behind the odd one is unaffected by it.
        QCOMPARE(cards.back()->title_label->text(), QStringLiteral("Plain"));
        // Only the catalogue and the two icons were fetched: the text loaded nothing.
        QCOMPARE(distribution->server().requests().size(), 3);

        // Laid out and painted without trouble.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(!window->grab().isNull());
        QVERIFY(has_icon_image(card));
    }

    // Each unsafe name gets bait: the program file and version where a launcher that followed
    // the name would look. "{outside}" stands for a folder beside the install roots.
    void unsafe_names_show_not_installed_data()
    {
        // Wherever the bait lies, the correct result is the same: the launcher refuses the name
        // and treats the application as not installed.
        QTest::addColumn<QString>("install_dir_name");
        QTest::addColumn<QString>("executable_name");
        const QString app = QStringLiteral("App.exe");
        QTest::newRow("parent folder") << QStringLiteral("..") << app;
        QTest::newRow("parent in the folder") << QStringLiteral("../Outside") << app;
        QTest::newRow("parent in the program")
            << QStringLiteral("App") << QStringLiteral("../../Outside/App.exe");
        QTest::newRow("current folder") << QStringLiteral(".") << app;
        QTest::newRow("slash") << QStringLiteral("Sub/App") << app;
        QTest::newRow("backslash") << QStringLiteral("Sub\\App") << app;
        QTest::newRow("program with backslash")
            << QStringLiteral("App") << QStringLiteral("..\\App.exe");
        QTest::newRow("absolute folder") << QStringLiteral("{outside}") << app;
        QTest::newRow("drive letter") << QStringLiteral("C:") << app;
        QTest::newRow("drive-relative") << QStringLiteral("C:App") << app;
        QTest::newRow("drive-absolute program")
            << QStringLiteral("App") << QStringLiteral("C:\\Windows\\notepad.exe");
        QTest::newRow("device name") << QStringLiteral("CON") << app;
        QTest::newRow("device name in lower case") << QStringLiteral("aux") << app;
        QTest::newRow("device name with extension")
            << QStringLiteral("App") << QStringLiteral("nul.txt");
        QTest::newRow("numbered device") << QStringLiteral("COM1") << QStringLiteral("LPT9.exe");
        QTest::newRow("empty folder") << QString() << app;
    }

    void unsafe_names_show_not_installed()
    {
        QFETCH(QString, install_dir_name);
        QFETCH(QString, executable_name);
        // A folder next to the install root and not within it. Its path is known only at run time,
        // so the row carries a marker that is replaced here.
        const QString outside = roots->program_files_variable() + QStringLiteral("/Outside");
        install_dir_name.replace(QStringLiteral("{outside}"), outside);

        const QString root = roots->program_files_root();
        // Joins the name to the root as a careless launcher would, without cleaning it. An
        // absolute name is taken as it stands.
        const QString folder = QDir::isAbsolutePath(install_dir_name)
                                   ? install_dir_name
                                   : root + QLatin1Char('/') + install_dir_name;
        // On Windows these names are devices, never folders or files: no bait can be planted,
        // and nothing of that name appears whatever a write to it did. The refusal is checked
        // the same way.
        const QStringList devices{QStringLiteral("CON"), QStringLiteral("aux"),
                                  QStringLiteral("COM1"), QStringLiteral("nul.txt")};
#ifdef Q_OS_WIN
        // It is enough for one of the two names to be a device. "LPT9.exe" is not in the list, but
        // its row is covered by the folder name "COM1".
        const bool device = devices.contains(install_dir_name) || devices.contains(executable_name);
#else
        const bool device = false;
#endif
        QVERIFY(QDir().mkpath(folder) || device);
        // The program alone would not be convincing bait. With a version.txt saying "2.0", a
        // launcher that followed the name would find an installed copy of the latest version.
        for (const QString& file : {folder + QLatin1Char('/') + executable_name,
                                    folder + QStringLiteral("/version.txt")}) {
            // The program's folder is not always `folder`: with "../../Outside/App.exe" it lies
            // elsewhere, so the parent of each file is created separately.
            QDir().mkpath(QFileInfo(file).absolutePath());
            write_program(file, "2.0");
            QVERIFY2(QFileInfo::exists(file) || device, qPrintable(file));
        }
        // Looks into the root and into its App folder, since the device name can be that of the
        // folder or of the program. Hidden and system entries are listed too, so that nothing is
        // overlooked.
        if (device) {
            const QStringList names = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                           QDir::Hidden | QDir::System) +
                                      QDir(root + QStringLiteral("/App"))
                                          .entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                     QDir::Hidden | QDir::System);
            // Ordinary names such as "App.exe" are skipped by the first condition. The listing is
            // searched without regard to case, because Windows treats names that way.
            for (const QString& name : {install_dir_name, executable_name})
                QVERIFY2(!devices.contains(name) || !names.contains(name, Qt::CaseInsensitive),
                         qPrintable(names.join(QLatin1Char(','))));
        }

        QJsonObject entry = catalogue_entry(QStringLiteral("App"));
        entry[QStringLiteral("install_dir_name")] = install_dir_name;
        entry[QStringLiteral("executable_name")] = executable_name;
        distribution->serve("/icons/App.png", "image/png", png_image(QSize(16, 16), Qt::red));
        const auto window = launch_with(json_bytes({entry}));

        QVERIFY(!window->start_up_failed());
        QVERIFY(boxes->shown.isEmpty());
        const std::vector<AppCard*> cards = window->cards();
        QCOMPARE(cards.size(), size_t(1));
        const AppCard* card = cards.front();
        QCOMPARE(card->status_label->text(), QStringLiteral("Not Installed. Latest: v2.0"));
        // isVisibleTo() tells whether the button would be visible if the window were shown, so the
        // answer does not depend on the window being on the screen.
        QVERIFY(card->action_button->isVisibleTo(card->window()));
        QCOMPARE(card->action_button->text(), QStringLiteral("Install"));
        QVERIFY(!card->launch_button->isVisibleTo(card->window()));
        QVERIFY(!card->uninstall_button->isEnabled());
        // Asks the manager directly as well, because a card could look right while the lookup
        // beneath it had followed the name.
        QVERIFY(!window->app_manager->_find_existing_install(card->app_info));
    }

    // Nesting past the bound in any member makes the document unusable: the one box, never a
    // crash. Just within the bound the window starts, showing the nested version as text.
    void deep_nesting_shows_the_config_error_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("levels");
        // The last member, "unlisted", shows that the depth counts wherever it occurs in the
        // document and not just in the members a card displays.
        for (const char* member :
             {"latest_version", "title", "description", "icon", "id", "install_dir_name",
              "executable_name", "download_links", "unlisted"}) {
            // With the outer array and the object, 63 levels make 65 and 62 levels make 64. The
            // pair of rows for latest_version therefore sits directly on either side of the bound,
            // and 100000 levels test for exhaustion of the stack.
            QTest::addRow("%s, 63 levels", member) << QString::fromLatin1(member) << 63;
            QTest::addRow("%s, 100000 levels", member) << QString::fromLatin1(member) << 100000;
        }
        QTest::newRow("latest_version, 62 levels") << QStringLiteral("latest_version") << 62;
    }
    void deep_nesting_shows_the_config_error()
    {
        QFETCH(QString, member);
        QFETCH(int, levels);
        distribution->serve("/icons/App.png", "image/png", png_image(QSize(16, 16), Qt::red));
        // The catalogue's array and the entry's object are two levels of their own.
        const auto window = launch_with(catalogue_with_raw_member(member, nested_arrays(levels)));
        // The expectation is worked out from the bound itself, so a row changes sides by itself if
        // the bound is moved.
        if (levels + 2 > MAX_CATALOGUE_NESTING) {
            QVERIFY(window->start_up_failed());
            QVERIFY(window->cards().empty());
            QCOMPARE(boxes->shown.size(), 1);
            QCOMPARE(boxes->shown.first().title, QStringLiteral("Config Error"));
            QCOMPARE(boxes->shown.first().text, CONFIG_ERROR_TEXT);
            return;
        }
        verify_started(*window, 1);
        if (QTest::currentTestFailed())
            return;
        const CatalogueRules rules;
        // The version is an array and not a string, and the card shows its JSON text, cut by the
        // same rule as any other version.
        QCOMPARE(window->cards().front()->status_label->text(),
                 QStringLiteral("Not Installed. Latest: v") +
                     rules.shown_version(QString::fromLatin1(nested_arrays(levels))));
    }

    // Texts far past their display lengths are shown cut in every widget, box and log line;
    // the icon's 404 writes the title into its log line, escaped.
    void huge_texts_are_cut_wherever_shown()
    {
        // The first 16 characters hold a line feed, a carriage return, a NUL and an escape
        // sequence; the log check below relies on that count.
        const QString title = QStringLiteral("Evil\nline\r\u0000\u001b[31m") +
                              repeated_to(QStringLiteral("t"), 1000000);
        const CatalogueRules rules;
        const QString shown_title = rules.shown_title(title);
        // The ellipsis counts towards the maximum: the cut title has MAX_TITLE_LENGTH characters
        // including it.
        QCOMPARE(shown_title.size(), MAX_TITLE_LENGTH);
        QVERIFY(shown_title.endsWith(QChar(0x2026)));

        if (const auto lines = log_lines_of_child_run()) {
            if (QTest::currentTestFailed())
                return;
            // The title contains a real line feed. If it were logged unescaped, the line would
            // break after "Evil" and the comparison with `start` would fail.
            const QStringList errors = icon_error_lines(*lines);
            QCOMPARE(errors.size(), 1);
            // The four control characters appear as \x0a, \x0d, \x00 and \x1b. mid(16) continues
            // with the plain letters after "[31m", since those 16 characters are spelt out in
            // escaped form just before.
            const QString start = ICON_ERROR_PREFIX +
                                  QStringLiteral("Evil\\x0aline\\x0d\\x00\\x1b[31m") +
                                  shown_title.mid(16) + QStringLiteral(": ");
            QVERIFY2(errors.first().startsWith(start), qPrintable(errors.first().left(400)));
            QVERIFY2(errors.first().contains(QStringLiteral("404")), qPrintable(errors.first()));
            // Applies to every line of the output and not just to the icon line, so a title of a
            // million characters cannot reach the log through another message.
            for (const QString& line : *lines)
                QVERIFY2(!line.contains(QLatin1Char('\r')) && !line.contains(QChar(0x1b)) &&
                             line.size() < 1000,
                         qPrintable(line.left(400)));
            return;
        }

        QJsonObject entry = catalogue_entry(QStringLiteral("Huge"));
        entry[QStringLiteral("title")] = title;
        entry[QStringLiteral("description")] = repeated_to(QStringLiteral("word "), 1000000);
        entry[QStringLiteral("latest_version")] = repeated_to(QStringLiteral("9."), 1000000);
        // A refused icon is the simplest way to get the title into a log line, and it leaves the
        // card on its placeholder.
        distribution->server().set_fallback(
            [](const ServerRequest&) { return ServerResponse::text(404, "text/plain", "Gone"); });
        const auto window = launch_with(json_bytes({entry}));
        verify_started(*window, 1);
        if (QTest::currentTestFailed())
            return;
        AppCard* card = window->cards().front();
        QVERIFY(shows_placeholder(card));
        QCOMPARE(card->title_label->text(), shown_title);
        // The names given to assistive technology are cut as well, since a screen reader would
        // otherwise be handed the full text.
        QCOMPARE(card->accessibleName(), shown_title);
        QVERIFY(card->uninstall_button->accessibleName().endsWith(shown_title));
        QCOMPARE(card->description_label->text().size(), MAX_DESCRIPTION_LENGTH);
        // One character less than the maximum plus the ellipsis, so the version too is exactly
        // MAX_VERSION_LENGTH long.
        QCOMPARE(card->status_label->text(),
                 QStringLiteral("Not Installed. Latest: v") +
                     repeated_to(QStringLiteral("9."), MAX_VERSION_LENGTH - 1) + QChar(0x2026));

        // The entry has no download link: the failure box names the application by its cut
        // title, in its sentence and in the manager's message.
        card->action_button->click();
        // The installation reports its result later, so the box is waited for and not expected
        // immediately after the click.
        QTRY_COMPARE_WITH_TIMEOUT(boxes->shown.size(), 1, WORK_WAIT_MS);
        // arg() fills both places marked %1 with the cut title.
        QCOMPARE(
            boxes->shown.first().text,
            QStringLiteral("Failed to install %1:\nNo Google Drive download link found for %1.")
                .arg(shown_title));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Only a budget of pixels is decoded, read from the image's header before any decoding,
    // and only the icon at its shown size is kept.
    void icon_decoding_is_bounded_data()
    {
        QTest::addColumn<QByteArray>("icon");
        QTest::addColumn<QString>("failure"); // empty: the icon is shown
        QTest::newRow("header announces 40000 x 40000")
            << png_announcing(40000, 40000)
            << QStringLiteral("The image is 40000 x 40000 pixels, more than the 4194304 an icon "
                              "may have.");
        QTest::newRow("header announces 2049 x 2048")
            << png_announcing(2049, 2048)
            << QStringLiteral("The image is 2049 x 2048 pixels, more than the 4194304 an icon "
                              "may have.");
        QTest::newRow("large PNG") << image_file(QSize(1024, 512), "PNG") << QString();
        QTest::newRow("large JPEG") << image_file(QSize(1600, 1200), "JPEG") << QString();
        // Text is dropped before decoding: unpacked, these chunks would hold 84 MB (each under
        // the 8 MB that libpng unpacks of one chunk).
        QTest::newRow("PNG with compressed text")
            << png_with_text(image_file(QSize(64, 64), "PNG"), 6, 7000000) << QString();
        const QByteArray progressive = image_file(QSize(256, 256), "JPEG", true);
        QTest::newRow("progressive JPEG") << progressive << QString();
        QTest::newRow("JPEG with 60 scans")
            << jpeg_with_extra_scans(progressive, 60 - scans_in(progressive))
            << QStringLiteral("The JPEG image has more than the 48 scans an icon may have.");
        QTest::newRow("GIF") << gif_spelling(QSize(64, 64), 64 * 64) << QString();
        // 600 KB of codes that would take the reader minutes.
        QTest::newRow("GIF whose codes repeat far past its pixels")
            << gif_spelling(QSize(64, 64), qint64(4091) * 400000)
            << QStringLiteral("The GIF image's codes spell out more pixels than its frame has.");
        // The reader notes the entry's depth as a text of the image; the kept icon drops it.
        QTest::newRow("ICO of a small bitmap") << image_file(QSize(32, 32), "ICO") << QString();
        QTest::newRow("ICO around a small PNG")
            << ico_around(image_file(QSize(64, 64), "PNG")) << QString();
        QTest::newRow("ICO of 16 x 16 around a 4096 x 2048 PNG")
            << ico_around(png_announcing(4096, 2048))
            << QStringLiteral("The image is 4096 x 2048 pixels, more than the 4194304 an icon "
                              "may have.");
    }
    void icon_decoding_is_bounded()
    {
        QFETCH(QByteArray, icon);
        QFETCH(QString, failure);
        if (const auto lines = log_lines_of_child_run()) {
            if (QTest::currentTestFailed())
                return;
            const QStringList errors = icon_error_lines(*lines);
            QCOMPARE(errors, failure.isEmpty() ? QStringList()
                                               : QStringList{ICON_ERROR_PREFIX +
                                                             QStringLiteral("App: ") + failure});
            return;
        }

        distribution->serve("/icons/App.png", "image/png", icon);
        distribution->serve_catalogue(json_bytes({catalogue_entry(QStringLiteral("App"))}));
        const auto window = launch(distribution->settings());
        verify_started(*window, 1);
        if (QTest::currentTestFailed())
            return;
        const AppCard* card = window->cards().front();
        if (!failure.isEmpty()) {
            QVERIFY(shows_placeholder(card));
            QVERIFY(!card->icon);
            return;
        }
        QVERIFY(has_icon_image(card));
        QVERIFY(card->icon);
        const int pixels = qRound(48 * card->devicePixelRatioF());
        QCOMPARE(card->icon->size(), QSize(pixels, pixels));
        QCOMPARE(card->icon->textKeys(), QStringList());
        // The image itself, not a blank of the right size (JPEG is close, not exact).
        const QColor centre = card->icon->pixelColor(pixels / 2, pixels / 2);
        const QColor expected(Qt::darkCyan);
        QVERIFY2(qAbs(centre.red() - expected.red()) + qAbs(centre.green() - expected.green()) +
                         qAbs(centre.blue() - expected.blue()) <=
                     12,
                 qPrintable(centre.name()));
    }

    void entries_past_the_limit_are_left_out()
    {
        // Declared before the split between parent and child, though only the child uses it: five
        // entries against a limit of three give the "2 more" in the parent's expected line.
        const QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                QStringLiteral("D"), QStringLiteral("E")};
        if (const auto lines = log_lines_of_child_run()) {
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(lines->contains(QStringLiteral(
                         "Only the first 3 catalogue entries are shown; 2 more were left out.")),
                     qPrintable(lines->join(QLatin1Char('\n'))));
            return;
        }
        serve_icons_by_default(png_image(QSize(16, 16), Qt::red), 0ms);
        distribution->serve_catalogue(json_bytes(entries_named(names)));
        LauncherSettings settings = distribution->settings();
        settings.catalogue.max_entries = 3;
        const auto window = launch(settings);
        verify_started(*window, 3);
        if (QTest::currentTestFailed())
            return;
        // The last card is "C", so the entries are kept from the front and in their order.
        QCOMPARE(window->cards().back()->title_label->text(), QStringLiteral("C"));
        // Icons only for the entries shown.
        QCOMPARE(distribution->server().requests().size(), 4);
    }

    void thousands_of_entries()
    {
        constexpr int ENTRIES = 2000;
        if (const auto lines = log_lines_of_child_run()) {
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(icon_error_lines(*lines).isEmpty(), qPrintable(icon_error_summary(*lines)));
            return;
        }

        QStringList names;
        for (int index = 0; index < ENTRIES; ++index)
            names << QStringLiteral("App%1").arg(index, 4, 10, QLatin1Char('0'));
        // The launcher's own icon time-out, which must cover a fresh TLS connection while 31
        // others start on a busy machine. Under Wine a request alone takes about half a second,
        // so the Wine run gets twice the margin.
        const LauncherSettings defaults;
        const std::chrono::milliseconds icon_timeout =
            wine_root_store::under_wine() ? 30s : defaults.icon_timeout;
        // Each icon takes a while, so that the last ones wait longer than the time-out for their
        // turn behind every connection: only the wait after a request is sent may count.
        const std::chrono::milliseconds delay = icon_timeout * defaults.max_icon_requests / ENTRIES;
        serve_icons_by_default(png_image(QSize(64, 64), Qt::blue), delay);
        distribution->serve_catalogue(json_bytes(entries_named(names)));
        LauncherSettings settings = distribution->settings();
        settings.icon_timeout = icon_timeout;
        // On a loaded machine Wine's run can outlast the start-up budget for icons, which
        // icons_share_one_start_up_budget covers.
        if (wine_root_store::under_wine())
            settings.icon_budget = 10min;
        const auto window = launch(settings);
        verify_started(*window, ENTRIES);
        if (QTest::currentTestFailed())
            return;
        const std::vector<AppCard*> cards = window->cards();
        for (size_t index = 0; index < cards.size(); ++index) {
            QCOMPARE(cards[index]->title_label->text(), names[static_cast<int>(index)]);
            QVERIFY2(has_icon_image(cards[index]), qPrintable(names[static_cast<int>(index)]));
        }
        QCOMPARE(distribution->server().requests().size(), ENTRIES + 1);
    }
};

// The main() that this generates also understands the "function:tag" and "-o" arguments with which
// log_lines_of_child_run() starts the child. The .moc file is included below because the Q_OBJECT
// class is defined in a source file and not in a header.
QTEST_MAIN(TestLauncherFaults)
#include "tst_launcher_faults.moc"
