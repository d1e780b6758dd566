#pragma once

#include <QString>

#include <functional>

// Stand-ins for the system refusing to start a program, so that tests can follow what comes
// after a refusal: Windows asking for elevation, the user declining the consent prompt. Each
// gives a Windows error code, or 0 to start the program as the system does. The shipped
// program leaves both empty; only Windows asks.
struct StartRefusals {
    // Before the program is started directly.
    std::function<unsigned long(const QString& program)> direct;
    // Before it is started again with administrator rights.
    std::function<unsigned long(const QString& program)> elevated;
};
