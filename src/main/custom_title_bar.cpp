#include "main/custom_title_bar.h"
