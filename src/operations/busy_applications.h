#pragma once

#include "catalogue/app_info.h"

#include <QString>

#include <set>

// The applications with an install or uninstall under way. Entries with equal ids share one
// installer file, so they count as one application; an entry without an id stands for itself.
class BusyApplications {
public:
    bool contains(const AppInfo& app_info) const;
    void insert(const AppInfo& app_info);
    void erase(const AppInfo& app_info);

private:
    std::set<QString> ids;
    std::set<const AppInfo*> entries_without_id;
};
