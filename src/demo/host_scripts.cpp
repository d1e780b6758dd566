/*
 * Makes the demo's shell scripts from templates in the program's resources. filled() puts an
 * application's checked texts in place of the markers, and installer() also embeds the finished
 * program and uninstaller scripts, then pads the result to the size asked for.
 */
#include "demo/host_scripts.h"

#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

namespace {

// Each line of the padding: a comment after the script's last command, never reached.
constexpr char PADDING_LINE[] =
    "# Padding: the launcher treats an installer under 1000 bytes as a broken download.\n";
// Leaves out the terminating NUL, which must not get into a script; a line is 83 bytes.
constexpr qint64 PADDING_LINE_SIZE = sizeof(PADDING_LINE) - 1;

QByteArray script_template(const char* name)
{
    QFile file(QStringLiteral(":/demo/scripts/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("missing demo script ") + name);
    return file.readAll();
}

// The texts inserted land inside shell quotes: only plain names and versions may go there.
QByteArray checked(const QString& value)
{
    // Quotes, dollar signs, backquotes and backslashes are among what this refuses; an empty text
    // passes.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9 ._-]*$"));
    if (!plain.match(value).hasMatch())
        throw std::invalid_argument("demo text unfit for a script: " + value.toStdString());
    return value.toUtf8();
}

QByteArray filled(QByteArray text, const DemoApp& app)
{
    text.replace("@TITLE@", checked(app.title));
    text.replace("@VERSION@", checked(app.installer_version()));
    text.replace("@INSTALL_DIR@", checked(app.install_dir_name));
    text.replace("@EXECUTABLE@", checked(app.executable_name));
    return text;
}

} // namespace

namespace host_scripts {

QByteArray installer(const DemoApp& app, qint64 minimum_size)
{
    QByteArray text;
    if (app.installer == DemoInstaller::failing) {
        text = filled(script_template("failing_installer.sh"), app);
    } else {
        // The installer's own markers are filled first; the two scripts inserted next have already
        // been filled by their own functions.
        text = filled(script_template("installer.sh"), app);
        // The installer writes the program and its uninstaller from here-documents.
        text.replace("@PROGRAM@\n", program(app));
        text.replace("@UNINSTALLER@\n", uninstaller(app));
    }
    if (text.size() < minimum_size)
        text += padding(0, minimum_size - text.size());
    return text;
}

QByteArray program(const DemoApp& app)
{
    return filled(script_template("program.sh"), app);
}

QByteArray uninstaller(const DemoApp& app)
{
    return filled(script_template("uninstaller.sh"), app);
}

// Gives `size` bytes of the endlessly repeated line, starting at `offset`, so consecutive pieces
// join without a seam. For offset 100 and size 100 it starts at byte 17 of the line, takes 66
// bytes to its end, then 34 from the next.
QByteArray padding(qint64 offset, qint64 size)
{
    QByteArray piece;
    piece.reserve(size);
    qint64 position = offset % PADDING_LINE_SIZE;
    while (piece.size() < size) {
        const qint64 take = std::min(PADDING_LINE_SIZE - position, size - piece.size());
        piece.append(PADDING_LINE + position, take);
        position = 0;
    }
    return piece;
}

// Adds to the permissions the file already has; false means they could not be changed.
bool make_executable(const QString& path)
{
    QFile file(path);
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

} // namespace host_scripts
