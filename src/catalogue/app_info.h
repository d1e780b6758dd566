#pragma once

#include <QString>

#include <optional>
#include <vector>

// One application of the distributor's catalogue, as decoded from its JSON object.
struct AppInfo {
    std::optional<QString> id; // absent or not a string: none
    // Both as shown: cut to their display lengths while decoding. Nothing compares them or
    // names a file after them, so the full texts are not kept.
    QString title;
    QString description;
    QString icon; // the full address: the icon base address, then the catalogue's text
    // Absent or null: none. A number, boolean, array or object is kept as its JSON text
    // (2 gives "2"), so a catalogue that writes a version as a number still compares sensibly.
    // The full text, as it is compared; it is cut only where it is shown.
    std::optional<QString> latest_version;
    QString install_dir_name;
    QString executable_name;
    // The `url` of every object in `download_links`, in order; empty when absent or not a
    // string. Elements that are not objects are left out; absent or not an array: no links.
    std::vector<QString> download_urls;
    // Present when the entry has the member at all; a value that is not a string is kept as an
    // empty text so that it fails validation rather than silently turning the check off.
    std::optional<QString> sha256;

    // Both names are single plain file-name parts, so they cannot point outside an install root.
    bool has_valid_names() const;
};
