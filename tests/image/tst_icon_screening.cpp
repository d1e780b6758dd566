/*
 * Feeds icon_screening::screen() image files built in memory and checks the refusal text, reported
 * format, size and kept bytes it returns. Qt Test runs each test slot once for every row that its
 * "_data" slot of the same name adds, so a new case is usually just a new row. Where a file is
 * accepted, several tests decode the result with Qt's own readers, so that what screening reports
 * is compared with what a decoder really makes of the bytes. The file builders come from
 * image_files.h; the helpers here add JPEG metadata and look into PNG and JPEG structure.
 */
#include "image/icon_screening.h"
#include "image_files.h"

#include <QImage>
#include <QtTest>

using namespace image_files;

namespace {

// The refusal texts expected below spell this number out as "48", so the two have to change
// together.
constexpr int MAX_SCANS = 48;
const QByteArray ONE_PIXEL_GIF = QByteArray::fromHex(
    "47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");

// The chunk types of a PNG file, in order.
QList<QByteArray> png_chunk_types(const QByteArray& png)
{
    QList<QByteArray> types;
    qsizetype at = PNG_SIGNATURE.size();
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence 12 bytes besides
    // the data. IHDR with its 13 data bytes moves `at` from 8 to 33. The condition keeps the
    // length and type readable; a tail shorter than 12 bytes is ignored.
    while (at + 12 <= png.size()) {
        types.append(png.mid(at + 4, 4));
        at += 12 + qFromBigEndian<quint32>(png.constData() + at);
    }
    return types;
}

// Joins a marker, given as hex digits, a big-endian length and the data. The length counts its own
// two bytes but not the marker: 60000 bytes of data are written as 60002. The 16-bit field
// therefore allows at most 65533 bytes of data.
QByteArray jpeg_segment(const char* marker_hex, const QByteArray& data)
{
    QByteArray segment = QByteArray::fromHex(marker_hex);
    char length[2];
    qToBigEndian<quint16>(quint16(data.size() + 2), length);
    return segment + QByteArray(length, 2) + data;
}

// `jpeg` with a comment, an EXIF segment and an ICC profile segment after its start.
QByteArray jpeg_with_metadata(const QByteArray& jpeg)
{
    return jpeg.left(2) + jpeg_segment("fffe", QByteArray(60000, 'c')) +
           jpeg_segment("ffe1", "Exif" + QByteArray(2, '\0') + QByteArray(1000, 'e')) +
           jpeg_segment("ffe2", "ICC_PROFILE" + QByteArray(1, '\0') + QByteArray(1000, 'i')) +
           jpeg.mid(2);
}

// Counts the start-of-scan markers by their bytes. Compressed scan data puts a zero after each
// 0xff that it contains, so it cannot imitate the marker; a segment's payload could.
int scans_in(const QByteArray& jpeg)
{
    return int(jpeg.count(QByteArray::fromHex("ffda")));
}

} // namespace

class TestIconScreening : public QObject {
    Q_OBJECT

private slots:
    // What is kept decodes to the same pixels, without the text.
    void only_pixels_are_kept_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size"); // invalid: screening does not read it
        const QByteArray png = image_file(QSize(40, 30), "PNG");
        const QByteArray jpeg = image_file(QSize(40, 30), "JPEG", true);
        QTest::newRow("plain PNG") << png << QByteArray("png") << QSize(40, 30);
        QTest::newRow("PNG with text")
            << png_with_text(png, 3, 100000) << QByteArray("png") << QSize(40, 30);
        // The ICO wrapper is expected to go: the format is the embedded image's, and the size is
        // its 40 x 30 and not the 16 x 16 of the directory entry.
        QTest::newRow("ICO around a PNG with text")
            << ico_around(png_with_text(png, 2, 1000)) << QByteArray("png") << QSize(40, 30);
        QTest::newRow("progressive JPEG") << jpeg << QByteArray("jpeg") << QSize();
        QTest::newRow("JPEG with comments, EXIF and ICC")
            << jpeg_with_metadata(jpeg) << QByteArray("jpeg") << QSize();
        QTest::newRow("BMP") << image_file(QSize(40, 30), "BMP") << QByteArray("bmp") << QSize();
        QTest::newRow("ICO around a BMP")
            << image_file(QSize(32, 32), "ICO") << QByteArray("ico") << QSize();
        QTest::newRow("GIF") << ONE_PIXEL_GIF << QByteArray("gif") << QSize(1, 1);
    }
    void only_pixels_are_kept()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        const ScreenedIcon screened = icon_screening::screen(body, MAX_SCANS);
        QCOMPARE(screened.refusal, QString());
        QCOMPARE(screened.format, format);
        // A size that was not read is an empty optional, which becomes the same invalid QSize that
        // the rows hold for it.
        QCOMPARE(screened.size.value_or(QSize()), size);
        QVERIFY(screened.bytes.size() <= body.size());
        // Naming the format picks the reader, so the kept bytes have to decode as the format that
        // screening reported.
        const QImage image = QImage::fromData(screened.bytes, format.constData());
        QVERIFY(!image.isNull());
        // Qt's own ICO reader notes the entry's depth as a text; nothing of the file's is left.
        if (format != "ico")
            QCOMPARE(image.textKeys(), QStringList());
        if (format == "png") {
            // The exact list rules out every other optional chunk too, not only the three kinds of
            // text. It relies on the image being small enough for a single IDAT.
            QCOMPARE(png_chunk_types(screened.bytes), (QList<QByteArray>{"IHDR", "IDAT", "IEND"}));
            QCOMPARE(image, QImage::fromData(image_file(size, "PNG")));
        }
        if (format == "jpeg") {
            QCOMPARE(screened.bytes.count(QByteArray::fromHex("fffe")), 0);
            // JPEG is lossy, so the comparison is with the same file decoded without screening,
            // not with the fill colour. The size is written out because the JPEG rows carry an
            // invalid one.
            QCOMPARE(image, QImage::fromData(image_file(QSize(40, 30), "JPEG", true)));
        }
    }

    void jpeg_scans_are_bounded_data()
    {
        QTest::addColumn<int>("scans");
        QTest::addColumn<bool>("refused");
        QTest::newRow("at the limit") << MAX_SCANS << false;
        QTest::newRow("one past the limit") << MAX_SCANS + 1 << true;
        QTest::newRow("thousands") << 5000 << true;
    }
    void jpeg_scans_are_bounded()
    {
        QFETCH(int, scans);
        QFETCH(bool, refused);
        const QByteArray jpeg = image_file(QSize(16, 16), "JPEG", true);
        // A progressive file already has several scans, so only the difference is added: if it had
        // 10, the row for 48 would add 38. The count is checked next, so that a change in the
        // encoder's output cannot quietly move the limit rows.
        const QByteArray body = jpeg_with_extra_scans(jpeg, scans - scans_in(jpeg));
        QCOMPARE(scans_in(body), scans);
        const ScreenedIcon screened = icon_screening::screen(body, MAX_SCANS);
        QCOMPARE(screened.refusal.isEmpty(), !refused);
        if (refused)
            QCOMPARE(screened.refusal,
                     QStringLiteral("The JPEG image has more than the 48 scans an icon may have."));
    }

    // Data the decoder would read past what the walk understood is refused, and so is what no
    // allowed reader takes.
    void unreadable_data_is_refused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("refusal");
        const QByteArray jpeg = image_file(QSize(16, 16), "JPEG", true);
        // With 60 scans, a walk that skipped over the inserted bytes would go on to report too
        // many scans. Getting "malformed" instead shows that it stopped at the insertion.
        const QByteArray many_scans = jpeg_with_extra_scans(jpeg, 60 - scans_in(jpeg));
        const QString malformed = QStringLiteral("The JPEG image is malformed.");
        const QString too_many =
            QStringLiteral("The JPEG image has more than the 48 scans an icon may have.");
        QTest::newRow("JPEG with a stray byte after its start")
            << QByteArray(many_scans).insert(2, '\0') << malformed;
        QTest::newRow("JPEG with a stuffed byte between segments")
            << QByteArray(many_scans).insert(2, QByteArray::fromHex("ff00ffff")) << malformed;
        // The two bytes after the marker are the scan header's length, which counts itself, so
        // adding it to their position gives the first byte of compressed data. With the marker at
        // 600 and a length of 12, that is 600 + 2 + 12 = 614.
        const qsizetype first_scan_data =
            many_scans.indexOf(QByteArray::fromHex("ffda")) + 2 +
            qFromBigEndian<quint16>(many_scans.constData() +
                                    many_scans.indexOf(QByteArray::fromHex("ffda")) + 2);
        // Here the inserted bytes do not end the scan or make the file malformed: the walk has to
        // carry on and reach the scan limit.
        QTest::newRow("JPEG with fill bytes before a stuffed byte in a scan")
            << QByteArray(many_scans).insert(first_scan_data, QByteArray::fromHex("ffff00"))
            << too_many;
        QTest::newRow("JPEG with a second start") << jpeg.left(2) + jpeg << malformed;
        QTest::newRow("SVG") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")
                             << QStringLiteral(
                                    "The response is not an image in a format the launcher reads.");
        QTest::newRow("empty")
            << QByteArray()
            << QStringLiteral("The response is not an image in a format the launcher reads.");
    }
    void unreadable_data_is_refused()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, refusal);
        QCOMPARE(icon_screening::screen(body, MAX_SCANS).refusal, refusal);
    }

    // The reader takes a step for every pixel that a frame's codes spell out, however many:
    // the frame's pixels and one run more may come, no more.
    void gif_pixels_are_bounded_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refused");
        const QSize size(64, 64);
        // The frame has 4096 pixels and one run more is allowed as another 4096, so 8192 is the
        // last accepted total and 8193 the first refused one.
        const qint64 pixels = 64 * 64;
        QTest::newRow("as many as the frame has") << gif_spelling(size, pixels) << false;
        QTest::newRow("one run past them") << gif_spelling(size, pixels + 4096) << false;
        QTest::newRow("past that") << gif_spelling(size, pixels + 4097) << true;
        // 4091 is the longest run gif_spelling() can build: its first table entry, code 6, spells
        // 2 pixels and each later one a pixel more, up to code 4095. About 400,000 codes of 12
        // bits thus ask for 1,636,400,000 pixels from a file of roughly 600 KB.
        QTest::newRow("the longest run, again and again")
            << gif_spelling(size, qint64(4091) * 400000) << true;
    }
    void gif_pixels_are_bounded()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, refused);
        const ScreenedIcon screened = icon_screening::screen(body, MAX_SCANS);
        QCOMPARE(screened.refusal.isEmpty(), !refused);
        if (refused) {
            QCOMPARE(
                screened.refusal,
                QStringLiteral("The GIF image's codes spell out more pixels than its frame has."));
            return;
        }
        const QImage image = QImage::fromData(screened.bytes, "gif");
        QCOMPARE(image.size(), QSize(64, 64));
        QCOMPARE(image.pixelColor(63, 63), QColor(Qt::darkCyan));
    }

    // Where the logical screen says 0, the reader decodes to the frame's extent.
    void gif_size_is_the_decoded_one()
    {
        QByteArray gif = gif_spelling(QSize(40, 30), 40 * 30);
        QCOMPARE(icon_screening::screen(gif, MAX_SCANS).size, std::optional<QSize>(QSize(40, 30)));
        // Bytes 6 to 9, right after "GIF89a", are the logical screen's width and height. The
        // frame's own 40 x 30 stands further on and is left alone.
        gif.replace(6, 4, QByteArray(4, '\0'));
        QCOMPARE(icon_screening::screen(gif, MAX_SCANS).size, std::optional<QSize>(QSize(40, 30)));
        // Decodes the altered file unscreened, to confirm that Qt's reader follows the rule that
        // the size above is based on.
        QCOMPARE(QImage::fromData(gif, "gif").size(), QSize(40, 30));
    }

    // The size that counts is the embedded PNG's, not the directory's 16 x 16.
    void ico_counts_its_png_size()
    {
        // The PNG's data unpacks to 4096 bytes, where this size would need about 33 million, so
        // the size can only come from its header.
        const ScreenedIcon screened =
            icon_screening::screen(ico_around(png_announcing(4096, 2048)), MAX_SCANS);
        QCOMPARE(screened.format, QByteArray("png"));
        QCOMPARE(screened.size, std::optional<QSize>(QSize(4096, 2048)));
    }

    // Cut anywhere, a file is passed on without reading past its end.
    void truncated_files_are_passed_on()
    {
        const QList<QByteArray> files{png_with_text(image_file(QSize(8, 8), "PNG"), 1, 100),
                                      jpeg_with_metadata(image_file(QSize(8, 8), "JPEG", true)),
                                      ico_around(image_file(QSize(8, 8), "PNG")),
                                      gif_spelling(QSize(8, 8), 64)};
        // Tries each prefix, from the empty one to one byte short of the whole file. The refusal
        // is not looked at; what is required is that no more bytes come out than went in.
        for (const QByteArray& file : files)
            for (qsizetype length = 0; length < file.size(); ++length)
                QVERIFY(icon_screening::screen(file.left(length), MAX_SCANS).bytes.size() <=
                        length);
    }
};

// Decoding and writing a QImage needs no GUI application, so the test runs without a display. The
// moc file has to be included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestIconScreening)
#include "tst_icon_screening.moc"
