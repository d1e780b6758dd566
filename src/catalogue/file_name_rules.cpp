#include "catalogue/file_name_rules.h"
