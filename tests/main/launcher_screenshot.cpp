// Saves a picture of the launcher window, run against a local distribution server with a
// sample catalogue. Usage: launcher_screenshot <output.png>
#include "launcher_test_support.h"
#include "main/app_launcher.h"

#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

struct Sample {
    const char* name;
    const char* description;
    QColor color;
    const char* installed; // nullptr: not installed; "": without version.txt
};

// An icon of the kind the distributor serves: a rounded square with the initial.
QByteArray sample_icon(const QString& name, const QColor& color)
{
    // The image has four 8-bit channels including alpha, so the area outside the rounded square
    // can stay see-through.
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; without this fill the corners around the square
    // would show whatever was in memory.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    // The square starts at 4 and is 88 wide, so it ends at 92 and leaves a 4-pixel margin on each
    // side of the 96-pixel image.
    square.addRoundedRect(QRectF(4, 4, 88, 88), 20, 20);
    painter.fillPath(square, color);
    QFont font = painter.font();
    font.setPixelSize(54);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, name.left(1));
    // Painting is finished before the image is encoded below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // QApplication has already removed the Qt options it recognises, such as -platform with its
    // value, so argv[1] is the output path even when such options come first.
    if (argc < 2)
        return 2;
    clear_proxy_environment();
    // Must exist before anything is installed or the window is built, since both depend on the
    // redirected environment. Being declared before the window, it also outlives it.
    TemporaryRoots roots;
    DistributionServer distribution;

    const Sample samples[] = {
        {"PhotoFrame", "Arrange, crop and retouch photos in batches, with presets for prints.",
         QColor(0x2e, 0x86, 0xde), "2.0"},
        {"NoteKeeper", "Quick notes with tags and full-text search, kept on this computer.",
         QColor(0x27, 0xae, 0x60), "1.4"},
        {"AudioCutter", "Trim, join and convert recordings without losing quality.",
         QColor(0xe6, 0x7e, 0x22), nullptr},
        {"DiskTidy", "Finds large and duplicate files and helps you clear them away.",
         QColor(0x8e, 0x44, 0xad), ""},
        {"ClipBoarder", "Keeps a history of everything you copy, ready to paste again.",
         QColor(0xc0, 0x39, 0x2b), nullptr},
        {"TimeTracker", "Logs the time spent on each task and makes weekly reports.",
         QColor(0x16, 0xa0, 0x85), nullptr},
    };
    QJsonArray catalogue;
    for (const Sample& sample : samples) {
        const QString name = QString::fromLatin1(sample.name);
        QJsonObject entry = catalogue_entry(name);
        entry[QStringLiteral("description")] = QString::fromLatin1(sample.description);
        catalogue.append(entry);
        distribution.serve(QStringLiteral("/icons/%1.png").arg(name).toUtf8(), "image/png",
                           sample_icon(name, sample.color));
        // Null skips the installation, while an empty string still installs the program but passes
        // nullopt, so no version.txt is written. NoteKeeper gets 1.4 against the catalogue's 2.0,
        // and PhotoFrame matches it with 2.0.
        if (sample.installed)
            roots.install(name, name + QStringLiteral(".exe"),
                          *sample.installed ? std::optional(QByteArray(sample.installed))
                                            : std::nullopt);
    }
    distribution.serve_catalogue(json_bytes(catalogue));

    AppLauncher window(distribution.settings(), std::make_shared<RecordingMessageBoxes>());
    if (window.start_up_failed())
        return 1;
    // One pass over the pending events lets the shown window handle them before it is grabbed.
    window.show();
    QApplication::processEvents();
    // The image format follows the suffix of the given path. A failed save gives exit code 1, as a
    // failed start-up does; a missing argument gives 2.
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
