#pragma once

#include "net/http_result.h"

#include <QByteArray>
#include <QString>

// Checks that `result` holds `body` when `error` is empty, and otherwise no response and an
// error that contains `error`. A failure returns from this check only: the caller then asks
// QTest::currentTestFailed().
void verify_result(const HttpResult& result, const QByteArray& body, const QString& error);
