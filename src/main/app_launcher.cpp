#include "main/app_launcher.h"
