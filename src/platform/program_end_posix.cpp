#include "platform/program_end.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// How long the processes that were sent SIGKILL may take to be gone.
constexpr int END_WAIT_MS = 2000;

// The usual self-pipe: a signal handler may only do what is safe at any moment, so it writes
// the signal's number into a socket whose other end the event loop watches.
int signal_sockets[2] = {-1, -1};

extern "C" void note_signal(int number)
{
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signal_sockets[0], &byte, 1);
    errno = saved;
}

struct Process {
    pid_t id = 0;
    pid_t parent = 0;
    pid_t group = 0;
    char state = '?';
};

// From /proc/<id>/stat: "<id> (<name>) <state> <parent> <group> ...", where the name may hold
// spaces and parentheses, so the fields are read after its last ")".
std::optional<Process> read_process(pid_t id)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(id));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readAll();
    const qsizetype name_end = line.lastIndexOf(')');
    if (name_end < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(name_end + 1).simplified().split(' ');
    if (fields.size() < 3 || fields[0].isEmpty())
        return std::nullopt;
    return Process{id, static_cast<pid_t>(fields[1].toInt()), static_cast<pid_t>(fields[2].toInt()),
                   fields[0].at(0)};
}

std::vector<Process> live_children()
{
    std::vector<Process> children;
    const pid_t self = ::getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const int id = entry.toInt(&number);
        if (!number)
            continue;
        if (const auto process = read_process(static_cast<pid_t>(id));
            process && process->parent == self && process->state != 'Z')
            children.push_back(*process);
    }
    return children;
}

} // namespace

namespace program_end {

void on_request(std::function<void(int status)> handler)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signal_sockets) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(signal_sockets[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [handler = std::move(handler)] {
                         char byte = 0;
                         if (::read(signal_sockets[1], &byte, 1) == 1)
                             handler(128 + byte);
                     });
    struct sigaction action = {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGINT, SIGTERM})
        ::sigaction(number, &action, nullptr);
}

void end_child_processes()
{
    const std::vector<Process> children = live_children();
    for (const Process& child : children)
        ::kill(child.group == child.id ? -child.id : child.id, SIGKILL);
    // A killed child stays a zombie until this program reaps it or ends: gone enough.
    const QDeadlineTimer deadline(END_WAIT_MS);
    for (const Process& child : children) {
        while (!deadline.hasExpired()) {
            const auto now = read_process(child.id);
            if (!now || now->state == 'Z' || now->parent != child.parent)
                break;
            QThread::msleep(1);
        }
    }
}

bool process_running(qint64 id)
{
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

} // namespace program_end
