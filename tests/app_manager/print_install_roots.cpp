#include "app_manager/app_manager.h"
#include "core/log.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const AppManager manager;
    log_line(QStringLiteral("writable: ") + manager.writable_install_path());
    for (const QString& path : manager.search_paths())
        log_line(QStringLiteral("search: ") + path);
    return 0;
}
