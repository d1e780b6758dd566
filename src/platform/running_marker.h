#pragma once

#include <QString>

// A sign, visible to other programs of the same user session, that a launcher runs, for as
// long as the object lives: on Windows the named mutex "Local\<name>", which the launcher's own
// installer and uninstaller look for before they replace or remove its files. Elsewhere
// nothing. The system drops it when the process ends, however it ends.
class RunningMarker {
public:
    explicit RunningMarker(const QString& name);
    // The Windows half closes its handle here.
    ~RunningMarker(); // NOLINT(performance-trivially-destructible)
    RunningMarker(const RunningMarker&) = delete;
    RunningMarker& operator=(const RunningMarker&) = delete;

private:
    void* handle = nullptr;
};
