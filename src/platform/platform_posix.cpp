#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QtGlobal>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString home_directory()
{
    const QString from_environment = home_directory_from_environment();
    if (!from_environment.isEmpty())
        return from_environment;
    return QDir::homePath();
}

QString downloads_directory()
{
    const QString home = home_directory();
    // Without the check, an empty home would give "/Downloads" at the file system's root.
    return home.isEmpty() ? QString() : QDir::cleanPath(home + QStringLiteral("/Downloads"));
}

QString program_files_default()
{
    return QStringLiteral("/opt");
}

std::optional<QString> decode_local_text(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8);
    // The decoder returns a lazy object that decodes only on conversion to QString, so the type
    // must stay spelled out: with auto, hasError() would be asked before anything was decoded.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> decode_code_page(const QByteArray& bytes, const Charset& charset)
{
    QStringDecoder decoder(charset.icu_name, QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    // Unlike in decode_local_text, bytes that do not fit are replaced and do not fail the text.
    return QString(decoder(bytes));
}

void set_up_process() {}

bool is_refused_connection(long socket_error)
{
    return socket_error == ECONNREFUSED;
}

bool uses_parent_console()
{
    return false;
}

QString make_owner_executable(const QString& path)
{
    QFile file(path);
    if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner))
        return file.errorString();
    return {};
}

std::optional<QByteArray> read_small_file(const QString& path, qint64 max_size)
{
    const QByteArray name = QFile::encodeName(path);
    // Anything but a regular file is not even opened: opening some devices does something.
    struct stat found {};
    if (::stat(name.constData(), &found) != 0 || !S_ISREG(found.st_mode) ||
        found.st_size > max_size)
        return std::nullopt;
    // Non-blocking, in case a FIFO has taken the name since; checked again once open.
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return std::nullopt;
    const struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    struct stat opened {};
    // Asked of the descriptor, not the name, so the answer is about the very file that is read
    // below.
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size > max_size)
        return std::nullopt;

    // One byte more than allowed tells a file that grew since the check.
    QByteArray bytes(static_cast<qsizetype>(max_size + 1), Qt::Uninitialized);
    qint64 total = 0;
    while (total < bytes.size()) {
        const ssize_t got =
            ::read(descriptor, bytes.data() + total, static_cast<size_t>(bytes.size() - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        total += got;
    }
    // With a max_size of 10 the buffer holds 11 bytes: a total of 11 is refused, 10 or fewer pass.
    if (total > max_size)
        return std::nullopt;
    bytes.truncate(static_cast<qsizetype>(total));
    return bytes;
}

} // namespace platform
