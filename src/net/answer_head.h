#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

// The head of an answer: its address, status and header fields.
struct AnswerHead {
    QUrl url;
    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> fields; // names in lower case, in the order received

    // The last field of that name (lower case), trimmed; empty when there is none.
    QByteArray field(const QByteArray& name) const
    {
        for (auto it = fields.crbegin(); it != fields.crend(); ++it)
            if (it->first == name)
                return it->second;
        return {};
    }

    // The announced body length, or -1.
    qint64 content_length() const
    {
        bool ok = false;
        const qint64 length = field("content-length").toLongLong(&ok);
        return ok && length >= 0 ? length : -1;
    }
};
