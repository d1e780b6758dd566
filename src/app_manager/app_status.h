/*
 * Pairs a status text with an optional local version; two statuses are equal only when both
 * members match, so a new version alone makes them differ.
 */
#pragma once

#include <QString>

#include <optional>

inline constexpr char STATUS_NOT_INSTALLED[] = "Not Installed";
inline constexpr char STATUS_INSTALLED[] = "Installed";
inline constexpr char STATUS_UPDATE_AVAILABLE[] = "Update Available";
inline constexpr char STATUS_UPDATE_RECOMMENDED[] = "Update Recommended";

struct AppStatus {
    QString status;
    std::optional<QString> local_version; // none only when not installed

    bool operator==(const AppStatus& other) const
    {
        return status == other.status && local_version == other.local_version;
    }
};
