/*
 * Orders paths by splitting each into lower-case components and comparing the lists from the
 * front. Comparing the raw text would give another order: "C:/Apps/x" comes before "C:/Apps (x86)"
 * here because "apps" is lower than "apps (x86)", whereas a space sorts before a slash.
 */
#include "app_manager/install_path_order.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The drive and root at the start of a cleaned path with forward slashes ("C:/", "//host/share/"
// or "/"), or an empty text for a relative path.
QString drive_and_root(const QString& path)
{
    // The double-slash form has to be tried before the single slash, or a network path would keep
    // only "/" as its root.
    static const QRegularExpression pattern(QStringLiteral("^(?:[A-Za-z]:/?|//[^/]+/[^/]+/?|/)"));
    const QRegularExpressionMatch match = pattern.match(path);
    if (!match.hasMatch())
        return {};
    return match.captured(0);
}

} // namespace

QStringList install_path_components(const QString& path)
{
    const QString cleaned = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QString anchor = drive_and_root(cleaned);
    QStringList components;
    if (!anchor.isEmpty())
        components << anchor.toLower();
    const QStringList rest = cleaned.mid(anchor.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& component : rest)
        components << component.toLower();
    return components;
}

int compare_install_paths(const QString& left, const QString& right)
{
    const QStringList left_components = install_path_components(left);
    const QStringList right_components = install_path_components(right);
    const qsizetype common = std::min(left_components.size(), right_components.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (const int order = left_components[i].compare(right_components[i]); order != 0)
            return order < 0 ? -1 : 1;
    }
    // An empty path has no components, so it comes before a path that has some.
    if (left_components.size() == right_components.size())
        return 0;
    return left_components.size() < right_components.size() ? -1 : 1;
}
