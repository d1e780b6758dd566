#pragma once

#include "platform/charset_table.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Everything that differs between Windows and the other systems the launcher is built and
// tested on. Nothing outside this unit asks which system it runs on.
namespace platform {

// Process-wide settings that must be in place before any thread other than the main one runs:
// call it first thing in main(), before the application object. On Windows it turns off Qt's
// just-in-time compilation of regular expressions (see the Windows half for why), leaving the
// environment that started processes inherit as it was; and a program started from a console
// whose output was not redirected writes to that console, as a console program would, though
// Windows gives a GUI program no output of its own. Elsewhere it does nothing.
void set_up_process();

// Whether a socket error the system reported (errno, or WSAGetLastError on Windows) means the
// peer refused the connection.
bool is_refused_connection(long socket_error);

// Whether set_up_process() has sent the output to the console of the program's starter.
bool uses_parent_console();

// USERPROFILE, else HOMEDRIVE followed by HOMEPATH; on systems other than Windows, the
// user's home directory after that. Empty when none of them names a folder.
QString home_directory();

// The folder installers are downloaded into: "Downloads" in home_directory(); on Windows the
// Downloads known folder instead once the user has moved it away from their profile (to
// another drive, a synced folder). Empty when no home directory is known.
QString downloads_directory();

// The home directory as the environment names it, without any system fallback.
QString home_directory_from_environment();

// The folder that holds Program Files when "ProgramFiles(x86)" is not set.
QString program_files_default();

// The text of a small local file such as "version.txt": the ANSI code page on Windows,
// UTF-8 elsewhere. A byte sequence that does not decode gives no text.
std::optional<QString> decode_local_text(const QByteArray& bytes);

// The whole content of `path` when it is, after following links, a regular file of at most
// `max_size` bytes; nothing for anything else: missing, a folder, a FIFO, a device, a larger
// file, or a failed read. Only a regular file is ever read, and opening it cannot block, so a
// FIFO without a writer or a link to an endless device costs nothing.
std::optional<QByteArray> read_small_file(const QString& path, qint64 max_size);

// `bytes` in `charset`: through the system's code page on Windows, Qt's converters elsewhere;
// the Unicode forms through Qt everywhere. Bytes that do not fit give replacement characters;
// no text only when this system cannot decode the set at all.
std::optional<QString> decode_charset(const QByteArray& bytes, const Charset& charset);

// The legacy part of decode_charset(), which differs between the systems.
std::optional<QString> decode_code_page(const QByteArray& bytes, const Charset& charset);

// A path in the form the system's users read: backslashes on Windows, no repeated or
// trailing separator.
QString native_path(const QString& path);

// Makes a file the launcher downloaded runnable by its owner. Windows needs nothing.
// Returns an empty string on success, else the system's message.
QString make_owner_executable(const QString& path);

} // namespace platform
