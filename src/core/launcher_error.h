#pragma once

#include <QString>

#include <stdexcept>

// The one failure channel of the launcher's logic: an exception carrying the sentence the
// user is shown.
class LauncherError : public std::runtime_error {
public:
    explicit LauncherError(const QString& message);

    QString message() const { return text; }

private:
    QString text;
};
