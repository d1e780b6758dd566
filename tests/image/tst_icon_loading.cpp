/*
 * Checks how icons are decoded, what a decode is charged in bytes, and how a load shares that
 * budget between threads. The format tests build files in memory and pass each through one decode.
 * The budget tests hold a share back, wait until a second thread is seen waiting, then let go and
 * expect that thread to finish. The loader tests feed bodies and failures by index and read the
 * result from finish().
 */
#include "image/decoding_budget.h"
#include "image/icon_decoding.h"
#include "image/icon_loading.h"
#include "image/icon_rules.h"
#include "image_files.h"
#include "work_wait.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

#include <future>
#include <optional>

using namespace image_files;
using namespace std::chrono_literals;

namespace {

// A qint64, so that products such as 32 * MIB have the type of the columns and byte counts they
// are compared with.
constexpr qint64 MIB = 1024 * 1024;

// Paints in RGB32 first and converts afterwards, so that a palette format gets its colour table
// from the picture itself.
QByteArray png_of(const QSize& size, QImage::Format format, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    image = image.convertToFormat(format);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Adds up the differences of the three channels and leaves alpha out. Being 3, 4 and 3 off gives
// 10 and passes; 5 off in each gives 15 and fails. The slack is needed because JPEG does not keep
// colours exactly.
bool near(const QColor& seen, const QColor& expected)
{
    return qAbs(seen.red() - expected.red()) + qAbs(seen.green() - expected.green()) +
               qAbs(seen.blue() - expected.blue()) <=
           12;
}

// A wait of zero seconds asks without blocking, so it can be polled. The future must still have
// its state: after get() it may not be asked again.
template <typename T> bool is_ready(const std::future<T>& future)
{
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

// Qt Test runs a slot ending in _data first, then the slot of the same name once for each row it
// added.
class TestIconLoading : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { icon_decoding::limit_allocations(IconRules()); }

    // Every format comes out at its shown size in 8-bit pixels, the pixels alone; a short pixel
    // budget refuses what is past it.
    void each_format_is_decoded_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("max_pixels");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("failure"); // empty: an icon is made
        const QColor cyan(Qt::darkCyan);
        const QSize size(64, 64);
        QTest::newRow("8-bit PNG")
            << image_file(size, "PNG") << MAX_ICON_PIXELS << 1.0 << cyan << QString();
        // The same file as the row above; only the expected pixel size and density change.
        QTest::newRow("8-bit PNG at twice the density")
            << image_file(size, "PNG") << MAX_ICON_PIXELS << 2.0 << cyan << QString();
        QTest::newRow("16-bit RGBA PNG") << png_of(size, QImage::Format_RGBA64, cyan)
                                         << MAX_ICON_PIXELS << 1.0 << cyan << QString();
        QTest::newRow("16-bit RGB PNG") << png_of(size, QImage::Format_RGBX64, cyan)
                                        << MAX_ICON_PIXELS << 1.0 << cyan << QString();
        QTest::newRow("16-bit grey PNG") << png_of(size, QImage::Format_Grayscale16, Qt::gray)
                                         << MAX_ICON_PIXELS << 1.0 << QColor(Qt::gray) << QString();
        QTest::newRow("16-bit RGBA PNG of the largest size")
            << deep_png(2048, 64 * 1024) << MAX_ICON_PIXELS << 1.0 << QColor(Qt::black)
            << QString();
        QTest::newRow("palette PNG") << png_of(size, QImage::Format_Indexed8, cyan)
                                     << MAX_ICON_PIXELS << 1.0 << cyan << QString();
        QTest::newRow("JPEG") << image_file(size, "JPEG") << MAX_ICON_PIXELS << 1.0 << cyan
                              << QString();
        QTest::newRow("progressive JPEG") << image_file(QSize(256, 256), "JPEG", true)
                                          << MAX_ICON_PIXELS << 1.0 << cyan << QString();
        QTest::newRow("GIF") << gif_spelling(size, 64 * 64) << MAX_ICON_PIXELS << 1.0 << cyan
                             << QString();
        QTest::newRow("BMP") << image_file(size, "BMP") << MAX_ICON_PIXELS << 1.0 << cyan
                             << QString();
        QTest::newRow("ICO") << image_file(QSize(32, 32), "ICO") << MAX_ICON_PIXELS << 1.0 << cyan
                             << QString();
        // Exactly 4096 pixels against a limit of 4096: the limit itself is still allowed. The next
        // row is one column wider, 65 * 64 = 4160, and is refused.
        QTest::newRow("PNG at a short budget")
            << image_file(size, "PNG") << qint64(64 * 64) << 1.0 << cyan << QString();
        QTest::newRow("PNG just past a short budget")
            << image_file(QSize(65, 64), "PNG") << qint64(64 * 64) << 1.0 << cyan
            << QStringLiteral("The image is 65 x 64 pixels, more than the 4096 an icon may have.");
    }
    void each_format_is_decoded()
    {
        QFETCH(QByteArray, body);
        QFETCH(qint64, max_pixels);
        QFETCH(qreal, ratio);
        QFETCH(QColor, colour);
        QFETCH(QString, failure);
        IconRules rules;
        rules.max_pixels = max_pixels;
        const DecodedIcon icon = icon_decoding::decode(body, ratio, rules);
        QCOMPARE(icon.failure, failure);
        // An image and a failure exclude each other. Rows that expect a failure end after this
        // check, since there are no pixels to look at.
        QCOMPARE(icon.image.has_value(), failure.isEmpty());
        if (!icon.image)
            return;
        // The image grows with the ratio and carries the same ratio, so its shown size stays
        // ICON_SIZE.
        const int pixels = qRound(icon_decoding::ICON_SIZE * ratio);
        QCOMPARE(icon.image->size(), QSize(pixels, pixels));
        QCOMPARE(icon.image->devicePixelRatio(), ratio);
        // The sources range from 8-bit palette to 64-bit pixels, and all must end at 32 bits.
        QCOMPARE(icon.image->depth(), 32);
        QCOMPARE(icon.image->textKeys(), QStringList());
        const QColor centre = icon.image->pixelColor(pixels / 2, pixels / 2);
        QVERIFY2(near(centre, colour), qPrintable(centre.name()));
    }

    void decoding_costs_the_widest_pixels_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qint64>("cost");
        // Eight bytes a pixel, as four 16-bit channels take: 48 * 48 * 8 = 18432. At 2048 x 2048
        // that makes 32 MiB.
        QTest::newRow("48 x 48") << QSize(48, 48) << qint64(48 * 48 * 8);
        QTest::newRow("the largest icon") << QSize(2048, 2048) << 32 * MIB;
        // A default QSize is -1 by -1, whose plain product would cost just 8 bytes, so an unknown
        // size needs the full charge instead.
        QTest::newRow("unknown: what the reader may allocate") << QSize() << 32 * MIB;
    }
    void decoding_costs_the_widest_pixels()
    {
        QFETCH(QSize, size);
        QFETCH(qint64, cost);
        QCOMPARE(icon_decoding::decoding_cost(size, IconRules()), cost);
    }

    // The futures are declared before the shares they wait for, so that whatever happens the
    // shares are given back before the futures wait for their threads.
    void a_share_waits_until_enough_is_given_back()
    {
        DecodingBudget budget(100);
        // A future from std::async blocks in its destructor until its thread ends, and locals are
        // destroyed in reverse order.
        std::future<void> second;
        std::optional<DecodingBudget::Share> first = budget.reserve(60);
        second = std::async(std::launch::async, [&] { const auto share = budget.reserve(50); });
        // Seeing the waiter first gives the next check its meaning: a future could also be unready
        // because its thread had not started.
        QTRY_COMPARE_WITH_TIMEOUT(budget.waiting(), 1, WORK_WAIT_MS);
        QVERIFY(!is_ready(second));
        first.reset();
        QTRY_VERIFY_WITH_TIMEOUT(is_ready(second), WORK_WAIT_MS);
        QCOMPARE(budget.waiting(), 0);
        // 60 and 50 do not fit into 100 together. A peak of 110 would show that both had been held
        // at once.
        QCOMPARE(budget.most_taken(), qint64(60));
        // A share is at most the whole budget, so that a decode alone always goes ahead.
        QCOMPARE(budget.reserve(1000).bytes(), qint64(100));
    }

    void a_decode_waits_for_its_share()
    {
        const QByteArray body = image_file(QSize(64, 64), "PNG");
        // Room for exactly this decode, 64 * 64 * 8 = 32768 bytes. The single byte held below
        // leaves it one short, so it has to wait.
        DecodingBudget budget(icon_decoding::decoding_cost(QSize(64, 64), IconRules()));
        std::future<DecodedIcon> decoding;
        std::optional<DecodingBudget::Share> held = budget.reserve(1);
        decoding = std::async(std::launch::async, [&] {
            return icon_decoding::decode(body, 1.0, IconRules(), &budget);
        });
        QTRY_COMPARE_WITH_TIMEOUT(budget.waiting(), 1, WORK_WAIT_MS);
        QVERIFY(!is_ready(decoding));
        held.reset();
        QTRY_VERIFY_WITH_TIMEOUT(is_ready(decoding), WORK_WAIT_MS);
        QVERIFY(decoding.get().image);
        // The peak equals the total only if the decode reserved its whole cost; the held byte
        // alone would leave it at 1.
        QCOMPARE(budget.most_taken(), budget.total());
    }

    // The decoders of a load hold no more than its budget between them, however many run.
    void the_decoders_share_one_budget()
    {
        constexpr size_t ICONS = 12;
        IconRules rules;
        // Each icon costs 1024 * 1024 * 8 bytes, which is 8 MiB.
        rules.max_decoding_mib = 16; // two of these icons at once
        const QByteArray body = deep_png(1024, 64 * 1024);
        IconLoader loader(ICONS, 1.0, rules, 10min);
        for (size_t index = 0; index < ICONS; ++index)
            loader.take_body(index, body);
        const LoadedIcons loaded = loader.finish();
        QCOMPARE(loaded.given_up, size_t(0));
        QCOMPARE(loaded.icons.size(), ICONS);
        for (const DecodedIcon& icon : loaded.icons)
            QVERIFY2(icon.image, qPrintable(icon.failure));
        QVERIFY(loader.decoding_budget().most_taken() <= 16 * MIB);
        // At least one icon must have been charged in full. Two at once is allowed but depends on
        // thread timing, so 16 MiB is not demanded.
        QVERIFY(loader.decoding_budget().most_taken() >= 8 * MIB);
    }

    // Icons come back in the order asked for: decoded, failed as the transfer said, or given up.
    void icons_keep_their_order_and_failures()
    {
        IconLoader loader(3, 1.0, IconRules(), 60s);
        // The last index is handed in first and index 1 never, so results must be placed by index
        // and not by arrival.
        loader.take_body(2, image_file(QSize(64, 64), "PNG"));
        loader.take_failure(0, QStringLiteral("404 Not Found: https://127.0.0.1:9/icons/A.png"));
        const LoadedIcons loaded = loader.finish();
        QCOMPARE(loaded.icons.size(), size_t(3));
        // Only the icon without an answer counts as given up; the failed transfer does not.
        QCOMPARE(loaded.given_up, size_t(1));
        QVERIFY(!loaded.icons[0].image);
        QCOMPARE(loaded.icons[0].failure,
                 QStringLiteral("404 Not Found: https://127.0.0.1:9/icons/A.png"));
        QVERIFY(!loaded.icons[1].image);
        QCOMPARE(loaded.icons[1].failure,
                 QStringLiteral("Given up: the icons were not all loaded within the 60 seconds "
                                "that start-up gives them."));
        QVERIFY(loaded.icons[2].image);
    }
};

// Runs with a QCoreApplication and no GUI application, so the tested code has to stay with QImage:
// a QPixmap needs a QGuiApplication.
QTEST_GUILESS_MAIN(TestIconLoading)
#include "tst_icon_loading.moc"
