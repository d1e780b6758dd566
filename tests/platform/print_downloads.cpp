// Prints the folder installers are downloaded into, for the test that moves it.
#include "platform/platform.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    std::printf("%s\n", platform::downloads_directory().toUtf8().constData());
    return 0;
}
