#include "support_servers/test_certificate_authority.h"
