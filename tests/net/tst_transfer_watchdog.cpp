#include "net/transfer_watchdog.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(TransferLimits)
Q_DECLARE_METATYPE(TransferWatchdog::Verdict)

namespace {

// Wakes like a transfer's owner: at least whenever a check is due, and calls it.
class Owner : public QObject {
public:
    Owner(TransferWatchdog& watchdog, std::function<void(TransferWatchdog::Verdict)> on_expired)
        : watchdog(watchdog)
        , on_expired(std::move(on_expired))
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, this, [this] { wake(); });
    }

    void wake()
    {
        const TransferWatchdog::Verdict verdict = watchdog.check();
        if (verdict != TransferWatchdog::Verdict::running) {
            if (!reported)
                on_expired(verdict);
            reported = true;
            return;
        }
        timer.start(watchdog.until_next_check());
    }

private:
    TransferWatchdog& watchdog;
    std::function<void(TransferWatchdog::Verdict)> on_expired;
    QTimer timer;
    bool reported = false;
};

} // namespace

// The watchdog on its own, fed by a timer that stands in for a transfer: pieces of `bytes`
// every `every` for `for_how_long`, then nothing. A verdict never comes before its limit has
// passed, as measured from the start or from the last piece.
class TestTransferWatchdog : public QObject {
    Q_OBJECT

private slots:
    void verdicts_data()
    {
        QTest::addColumn<TransferLimits>("limits");
        QTest::addColumn<int>("every");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("for_how_long");
        QTest::addColumn<TransferWatchdog::Verdict>("verdict");
        // Milliseconds after the last piece (or the start, when none came) before which the
        // verdict must not come.
        QTest::addColumn<int>("quiet_for");

        QTest::newRow("silence after the last piece")
            << TransferLimits{300ms, 0ms, 0, 0, 0ms} << 50 << 100 << 200
            << TransferWatchdog::Verdict::no_data << 300;
        QTest::newRow("nothing at all") << TransferLimits{300ms, 0ms, 0, 0, 0ms} << 50 << 0 << 0
                                        << TransferWatchdog::Verdict::no_data << 300;
        QTest::newRow("steady pieces past the deadline")
            << TransferLimits{300ms, 500ms, 0, 0, 0ms} << 50 << 100 << 10000
            << TransferWatchdog::Verdict::past_deadline << 0;
        QTest::newRow("too slow over the window")
            << TransferLimits{0ms, 0ms, 0, 1000, 400ms} << 50 << 10 << 10000
            << TransferWatchdog::Verdict::too_slow << 0;
    }

    void verdicts()
    {
        QFETCH(TransferLimits, limits);
        QFETCH(int, every);
        QFETCH(int, bytes);
        QFETCH(int, for_how_long);
        QFETCH(TransferWatchdog::Verdict, verdict);
        QFETCH(int, quiet_for);

        QElapsedTimer clock;
        std::optional<TransferWatchdog::Verdict> seen;
        qint64 seen_at = -1;
        qint64 last_piece_at = 0;
        TransferWatchdog watchdog(limits);
        Owner owner(watchdog, [&](TransferWatchdog::Verdict found) {
            seen = found;
            seen_at = clock.elapsed();
        });
        QTimer pieces;
        QObject::connect(&pieces, &QTimer::timeout, &pieces, [&] {
            if (clock.elapsed() <= for_how_long && bytes > 0 && !seen) {
                last_piece_at = clock.elapsed();
                watchdog.note_progress(bytes);
            }
        });
        clock.start();
        watchdog.start();
        owner.wake();
        pieces.start(every);
        QTRY_VERIFY_WITH_TIMEOUT(seen.has_value(), 10000);
        QCOMPARE(*seen, verdict);
        QCOMPARE(watchdog.verdict(), verdict);
        // Not before the verdict's own limit either, which runs from the start.
        const qint64 limit = verdict == TransferWatchdog::Verdict::past_deadline
                                 ? limits.deadline.count()
                                 : limits.speed_window.count();
        QVERIFY2(seen_at - last_piece_at >= quiet_for && seen_at >= limit,
                 qPrintable(QStringLiteral("after %1 ms, the last piece at %2 ms")
                                .arg(seen_at)
                                .arg(last_piece_at)));
        // The watchdog called its owner once and checks no more.
        QTest::qWait(2 * every);
        QCOMPARE(watchdog.verdict(), verdict);
    }

    // The owner's thread stalls past the limit and the piece sent meanwhile reaches it only
    // after the watchdog's late check: the stall is not the peer's silence.
    void a_stalled_thread_is_not_silence()
    {
        const TransferLimits limits{300ms, 0ms, 0, 0, 0ms};
        QElapsedTimer clock;
        std::optional<TransferWatchdog::Verdict> seen;
        qint64 seen_at = -1;
        TransferWatchdog watchdog(limits);
        Owner checks(watchdog, [&](TransferWatchdog::Verdict found) {
            seen = found;
            seen_at = clock.elapsed();
        });
        QObject owner;
        qint64 piece_at = -1;
        std::atomic<bool> awake{false};
        std::thread network([&] {
            while (!awake)
                std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(20ms);
            QMetaObject::invokeMethod(
                &owner,
                [&] {
                    piece_at = clock.elapsed();
                    watchdog.note_progress(100);
                },
                Qt::QueuedConnection);
        });
        const auto join_network = qScopeGuard([&] { network.join(); });
        clock.start();
        watchdog.start();
        checks.wake();
        std::this_thread::sleep_for(700ms);
        awake = true;
        QTRY_VERIFY(piece_at >= 0);
        QVERIFY2(!seen, "a verdict for the time this thread did not run");
        // A silence after the stall still ends the transfer.
        QTRY_VERIFY_WITH_TIMEOUT(seen.has_value(), 10000);
        QCOMPARE(*seen, TransferWatchdog::Verdict::no_data);
        QVERIFY(seen_at - piece_at >= 300);
    }

    void describes_the_time_limits_only()
    {
        const QUrl address(QStringLiteral("https://example.invalid/apps.json"));
        TransferWatchdog watchdog(TransferLimits{100ms, 0ms, 0, 0, 0ms});
        QCOMPARE(watchdog.describe(address), QString());
        watchdog.start();
        QTRY_COMPARE(watchdog.check(), TransferWatchdog::Verdict::no_data);
        QVERIFY(watchdog.describe(address).contains(address.toDisplayString()));

        // Started again, the verdict goes back to running.
        watchdog.start(TransferLimits{0ms, 0ms, 0, 1000, 100ms});
        QCOMPARE(watchdog.verdict(), TransferWatchdog::Verdict::running);
        QTRY_COMPARE(watchdog.check(), TransferWatchdog::Verdict::too_slow);
        QCOMPARE(watchdog.describe(address), QString());
    }
};

QTEST_GUILESS_MAIN(TestTransferWatchdog)
#include "tst_transfer_watchdog.moc"
