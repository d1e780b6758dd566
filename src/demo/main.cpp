// The launcher on a sample catalogue served from inside this process: everything it installs
// stays in one temporary folder, removed when the program ends.
#include "demo/demo_program.h"
#include "platform/platform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    platform::set_up_process();
    QApplication application(argc, argv);
    return DemoProgram().run();
}
