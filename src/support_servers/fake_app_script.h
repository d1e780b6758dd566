#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The behaviour of the helper program that stands in for installers, uninstallers and
// applications in the tests and the demo. The helper is a real program of the system (an .exe
// on Windows); a behaviour is text written after its bytes, so a copy started with no arguments
// knows what to do. The script runs its first section line by line; copy_self and hand_off give
// a copy one of the named sections as its own.
//
// Commands (paths and texts may hold ${NAME}: SELF, SELF_DIR, TEMP, ORIGIN_DIR (in a copy, the
// folder of the program that made it) or any environment variable):
//   record PATH             writes the working directory and the argument count, one a line
//   append_cwd PATH         appends the working directory as a line
//   append PATH TEXT        appends TEXT as a line
//   write PATH TEXT         writes TEXT exactly
//   write_pid PATH          writes its process id
//   record_size PATH        writes the size of its own file
//   mkdir PATH / remove PATH / remove_tree PATH / remove_folder_if_empty PATH
//   copy_self PATH SECTION  writes a copy of itself whose behaviour is SECTION
//   hand_off SECTION [FOLDER]  copies itself into FOLDER (the temporary folder), starts the copy
//                           with no arguments and exits with 0, as the common uninstaller does
//   start SECTION [FOLDER]  the same, but goes on with the next line
//   hold PATH MARKER MILLISECONDS  keeps PATH open for reading (on Windows that forbids its
//                           deletion, as a virus scanner's read does), writes MARKER once it is
//                           open, and closes it after the time
//   remove_self / replace_self_with_folder (a folder "in use" where its own file was)
//   wait_for PATH [SECONDS] waits until PATH exists, 60 seconds at most
//   sleep MILLISECONDS / print TEXT / eprint TEXT (standard error)
//   exit CODE / crash / kill (ends as a crashed or a killed program)
// Each line after a failed command is skipped and the helper exits with status 101.
class FakeAppScript {
public:
    FakeAppScript& run(const char* command, const QStringList& arguments = {});
    // Lines from here on belong to the section `name`.
    FakeAppScript& section(const QString& name);
    FakeAppScript& append(const FakeAppScript& other);

    QByteArray text() const { return lines; }

    // The helper's bytes followed by this behaviour, at least `minimum_size` bytes long.
    QByteArray executable(qint64 minimum_size = 0) const;
    // Writes executable() to `path`, runnable by its owner. Empty on success, else the reason.
    QString write_to(const QString& path) const;

    // The helper program as built, without any behaviour.
    static QString helper_path();

private:
    QByteArray lines;
};
