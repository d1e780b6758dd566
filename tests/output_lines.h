#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The non-empty lines a child process wrote to its standard output. Windows writes each line
// feed there as CR LF.
inline QStringList output_lines(const QByteArray& output)
{
    static const QRegularExpression line_end(QStringLiteral("\r?\n"));
    return QString::fromUtf8(output).split(line_end, Qt::SkipEmptyParts);
}
