#pragma once

#include <QMetaMethod>
#include <QObject>

// How the launcher's code follows a QNetworkReply, and the one way it does: the reply's signals
// reach slots through connections by meta-method, which carry no callable object of this
// program. Qt frees a connection on whichever thread next tidies the sender's list of
// connections, the HTTP thread of Qt's network access included. A connection of Qt's own is
// freed there under Qt's own locks, while a connected lambda, or the slot object of a
// member-function pointer, would be destroyed there by code of this program, beside this
// thread's use of it.
namespace reply_connections {

template <typename Signal>
void connect_to_slot(const QObject* sender, Signal signal, const QObject* receiver,
                     const char* slot)
{
    const QMetaObject* meta = receiver->metaObject();
    const QMetaMethod method = meta->method(meta->indexOfSlot(slot));
    Q_ASSERT(method.isValid());
    QObject::connect(sender, QMetaMethod::fromSignal(signal), receiver, method);
}

} // namespace reply_connections
