#include "support_servers/local_https_server.h"
