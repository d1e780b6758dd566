/*
 * Connects six signals of a reply to private slots, which pass each one on to the matching
 * handler. A handler left empty is skipped, since calling an empty std::function would throw.
 */
#include "net/reply_follower.h"

#include "net/reply_connections.h"

#include <QNetworkReply>

using reply_connections::connect_to_slot;

ReplyFollower::ReplyFollower(QNetworkReply* reply, Handlers handlers)
    : handlers(std::move(handlers))
{
    // The slots are looked up by these strings at run time, so renaming a slot or changing its
    // parameters means changing its string too; the compiler won't notice a mismatch.
    connect_to_slot(reply, &QNetworkReply::encrypted, this, "_encrypted()");
    connect_to_slot(reply, &QNetworkReply::sslErrors, this, "_refused_by_tls()");
    connect_to_slot(reply, &QNetworkReply::metaDataChanged, this, "_head()");
    connect_to_slot(reply, &QNetworkReply::readyRead, this, "_data()");
    connect_to_slot(reply, &QNetworkReply::redirected, this, "_redirect(QUrl)");
    connect_to_slot(reply, &QNetworkReply::finished, this, "_finished()");
}

void ReplyFollower::_encrypted()
{
    if (handlers.encrypted)
        handlers.encrypted();
}

void ReplyFollower::_refused_by_tls()
{
    if (handlers.refused_by_tls)
        handlers.refused_by_tls();
}

void ReplyFollower::_head()
{
    if (handlers.head)
        handlers.head();
}

void ReplyFollower::_data()
{
    if (handlers.data)
        handlers.data();
}

void ReplyFollower::_redirect(const QUrl& to)
{
    if (handlers.redirect)
        handlers.redirect(to);
}

void ReplyFollower::_finished()
{
    if (handlers.finished)
        handlers.finished();
}
