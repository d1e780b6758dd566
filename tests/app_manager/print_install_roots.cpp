#include "app_manager/app_manager.h"
#include "core/launcher_error.h"
#include "core/log.h"

#include <QCoreApplication>

// Constructs a manager and prints the roots it chose; with the arguments
// "uninstall <install_dir_name> <executable_name>" it uninstalls that application instead.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const AppManager manager;
    if (arguments.size() == 4 && arguments[1] == QLatin1String("uninstall")) {
        AppInfo app;
        app.title = arguments[2];
        app.install_dir_name = arguments[2];
        app.executable_name = arguments[3];
        try {
            manager.uninstall_app(app);
        } catch (const LauncherError& error) {
            log_line(QStringLiteral("failed: ") + error.message());
            return 1;
        }
        return 0;
    }
    log_line(QStringLiteral("writable: ") + manager.writable_install_path);
    for (const QString& path : manager.search_paths)
        log_line(QStringLiteral("search: ") + path);
    return 0;
}
