// The natural version order must be a consistent order: reflexive, antisymmetric and
// transitive. The input holds three versions separated by zero bytes.
#include "app_manager/version_order.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split('\0');
    const QString a = QString::fromUtf8(parts.value(0));
    const QString b = QString::fromUtf8(parts.value(1));
    const QString c = QString::fromUtf8(parts.value(2));

    check(compare_versions(a, a) == 0);
    const int ab = sign(compare_versions(a, b));
    const int bc = sign(compare_versions(b, c));
    const int ac = sign(compare_versions(a, c));
    check(ab == -sign(compare_versions(b, a)));
    if (ab <= 0 && bc <= 0)
        check(ac <= 0);
    if (ab >= 0 && bc >= 0)
        check(ac >= 0);
    if (ab == 0)
        check(ac == bc);
    return 0;
}
