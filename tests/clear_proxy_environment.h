#pragma once

#include <QtGlobal>

// Keeps every request of the process on loopback, away from the proxies of the machine that
// runs the tests.
inline void clear_proxy_environment()
{
    for (const char* name :
         {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(name);
}
