#include "catalogue/app_info.h"
