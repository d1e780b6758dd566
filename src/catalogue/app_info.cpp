/*
 * Accepts an entry's names only when both pass the file-name check.
 */
#include "catalogue/app_info.h"

#include "catalogue/file_name_rules.h"

bool AppInfo::has_valid_names() const
{
    return is_plain_file_name_part(install_dir_name) && is_plain_file_name_part(executable_name);
}
