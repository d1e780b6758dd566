/*
 * Runs the launcher window against a local nghttpd that holds a generated catalogue and one icon
 * per entry, then checks both ends of the exchange. The test fills the server with files and
 * starts it, points the launcher's settings at it, and builds the window. Afterwards the cards
 * show what arrived, and the server's sessions show how it was fetched.
 */
#include "clear_proxy_environment.h"
#include "launcher_test_support.h"
#include "main/app_launcher.h"
#include "support_servers/nghttpd_server.h"
#include "ui/app_card/app_card.h"

#include <QtTest>

#include <algorithm>
#include <memory>

// A start-up against an HTTP/2 server (Debian's nghttpd): one connection carries the catalogue
// and every icon, one TLS handshake in all, however many icon requests go at once.
class TestStartUpConnections : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        clear_proxy_environment();
#ifdef Q_OS_WIN
        // A skip in initTestCase skips the test functions of the class too, not just this set-up.
        QSKIP("nghttpd is a Linux program of Debian's");
#endif
    }

    void one_connection_carries_the_start_up_data()
    {
        QTest::addColumn<int>("entries");
        QTest::newRow("30 icons, all asked for at once") << 30;
        QTest::newRow("100 icons, more than are asked for at once") << 100;
    }

    void one_connection_carries_the_start_up()
    {
        QFETCH(int, entries);
        const TemporaryRoots roots;
        const TestCertificateAuthority authority;
        NghttpdServer server(authority);
        QStringList names;
        QList<QByteArray> expected_paths{"/apps_remote.json"};
        for (int i = 0; i < entries; ++i) {
            names << QStringLiteral("App%1").arg(i);
            server.put_file(QStringLiteral("/icons/App%1.png").arg(i),
                            png_image(QSize(48, 48), QColor::fromHsv(i * 3 % 360, 200, 200)));
            expected_paths << "/icons/App" + QByteArray::number(i) + ".png";
        }
        server.put_file(QStringLiteral("/apps_remote.json"), json_bytes(entries_named(names)));
        const QString failure = server.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        LauncherSettings settings;
        settings.remote_config_url = server.url(QStringLiteral("/apps_remote.json"));
        settings.base_icon_url = server.url(QStringLiteral("/")).toString();
        settings.extra_ca_certificates = {authority.certificate()};
        const auto boxes = std::make_shared<RecordingMessageBoxes>();
        // The checks below follow without any waiting, so the catalogue and the icons must be in
        // place when the constructor returns.
        const AppLauncher window(settings, boxes);

        QVERIFY(!window.start_up_failed());
        QCOMPARE(boxes->shown.size(), 0);
        const std::vector<AppCard*> cards = window.cards();
        QCOMPARE(cards.size(), size_t(entries));
        QVERIFY(std::all_of(cards.begin(), cards.end(),
                            [](const AppCard* card) { return card->icon.has_value(); }));
        QCOMPARE(server.tls_handshakes(), 1);
        const QList<NghttpdServer::Session> sessions = server.sessions();
        QCOMPARE(sessions.size(), 1);
        // The first request has to be for the catalogue, which names the icons. The order of the
        // rest is free, so both lists are sorted, but only after that check; a path missing or
        // asked for twice still fails the comparison.
        QList<QByteArray> paths = sessions.front().paths;
        QCOMPARE(paths.value(0), QByteArray("/apps_remote.json"));
        std::sort(paths.begin(), paths.end());
        std::sort(expected_paths.begin(), expected_paths.end());
        QCOMPARE(paths, expected_paths);
    }
};

QTEST_MAIN(TestStartUpConnections)
#include "tst_start_up_connections.moc"
