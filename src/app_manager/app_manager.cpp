#include "app_manager/app_manager.h"
