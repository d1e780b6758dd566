/*
 * Prepares the process before the QApplication exists, then runs the launcher.
 */
#include "main/launcher_program.h"
#include "platform/platform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    platform::set_up_process();
    QApplication application(argc, argv);
    return run_launcher();
}
