/*
 * Relies on QtTest's macros returning on failure: the response is dereferenced only once its check
 * has passed.
 */
#include "result_check.h"

#include <QtTest>

void verify_result(const HttpResult& result, const QByteArray& body, const QString& error)
{
    if (error.isEmpty()) {
        QVERIFY2(result.response, qPrintable(result.error));
        QCOMPARE(result.response->body, body);
    } else {
        QVERIFY(!result.response);
        QVERIFY2(result.error.contains(error), qPrintable(result.error));
    }
}
