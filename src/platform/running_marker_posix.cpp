/*
 * Ignores the name and leaves no sign on these systems.
 */
#include "platform/running_marker.h"

RunningMarker::RunningMarker(const QString&) {}

RunningMarker::~RunningMarker() = default;
