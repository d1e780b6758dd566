#include "support_servers/fake_app_script.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

constexpr char FOOTER_TAG[] = "BRXFAKE1";
constexpr char HELPER_NAME[] = "brixtane-fake-app";

// Made absolute at the first use, which comes before a test changes its working directory (a
// test's installers are made when it starts): under Wine the build's paths are Unix ones, which
// Windows reads on the current drive.
const QString& built_helper()
{
    static const QString path =
        QFileInfo(QString::fromUtf8(FAKE_APP_HELPER_PATH)).absoluteFilePath();
    return path;
}

QByteArray quoted(const QString& text)
{
    QByteArray result = "\"";
    for (const char c : text.toUtf8()) {
        if (c == '\n') {
            result += "\\n";
            continue;
        }
        if (c == '\r') {
            result += "\\r";
            continue;
        }
        if (c == '"' || c == '\\')
            result += '\\';
        result += c;
    }
    return result + '"';
}

QByteArray helper_bytes()
{
    QFile file(FakeAppScript::helper_path());
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the fake app helper " +
                                 file.fileName().toStdString() + ": " +
                                 file.errorString().toStdString());
    return file.readAll();
}

} // namespace

FakeAppScript& FakeAppScript::run(const char* command, const QStringList& arguments)
{
    lines += command;
    for (const QString& argument : arguments)
        lines += ' ' + quoted(argument);
    lines += '\n';
    return *this;
}

FakeAppScript& FakeAppScript::section(const QString& name)
{
    lines += '[' + name.toUtf8() + "]\n";
    return *this;
}

FakeAppScript& FakeAppScript::append(const FakeAppScript& other)
{
    lines += other.lines;
    return *this;
}

QByteArray FakeAppScript::executable(qint64 minimum_size) const
{
    static const QByteArray helper = helper_bytes();
    QByteArray behaviour = lines;
    const qint64 fixed = helper.size() + 16;
    // Comment lines after the last section make up the size a test asks for.
    if (fixed + behaviour.size() < minimum_size) {
        behaviour += "[padding]\n";
        while (fixed + behaviour.size() < minimum_size)
            behaviour += "# Padding: a real installer is far larger than this.\n";
    }
    return helper + behaviour + FOOTER_TAG +
           QByteArray::number(behaviour.size(), 16).rightJustified(8, '0');
}

QString FakeAppScript::write_to(const QString& path) const
{
    QFile file(path);
    const QByteArray bytes = executable();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return file.errorString();
    file.close();
    if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser))
        return file.errorString();
    return {};
}

QString FakeAppScript::helper_path()
{
    // Beside the program first, where a copied build keeps it; else where the build put it.
    const QString name = QString::fromLatin1(HELPER_NAME) +
#ifdef Q_OS_WIN
                         QStringLiteral(".exe");
#else
                         QString();
#endif
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
        if (QFileInfo::exists(beside))
            return beside;
    }
    return built_helper();
}
