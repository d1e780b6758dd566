#include "app_manager/version_order.h"
