#pragma once

#include <QString>

#include <optional>
#include <vector>

// One application of the distributor's catalogue, as decoded from its JSON object.
struct AppInfo {
    std::optional<QString> id;          // absent or not a string: none
    QString title;
    QString description;
    QString icon;                       // full address once the window has prefixed it
    std::optional<QString> latest_version; // absent or null: none; other JSON values as their text
    QString install_dir_name;
    QString executable_name;
    // The `url` of every object in `download_links`, in order; empty when absent or not a string.
    std::vector<QString> download_urls;
    // Present when the entry publishes its installer's SHA-256; a non-string value is kept as
    // an empty text so that it fails validation.
    std::optional<QString> sha256;

    // Both names are single plain file-name parts, so they cannot point outside an install root.
    bool has_valid_names() const;
};
