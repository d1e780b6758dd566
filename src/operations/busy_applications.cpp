#include "operations/busy_applications.h"

bool BusyApplications::contains(const AppInfo& app_info) const
{
    if (app_info.id)
        return ids.count(*app_info.id) > 0;
    return entries_without_id.count(&app_info) > 0;
}

void BusyApplications::insert(const AppInfo& app_info)
{
    if (app_info.id)
        ids.insert(*app_info.id);
    else
        entries_without_id.insert(&app_info);
}

void BusyApplications::erase(const AppInfo& app_info)
{
    if (app_info.id)
        ids.erase(*app_info.id);
    else
        entries_without_id.erase(&app_info);
}
