#pragma once

#include <QAccessibleWidget>

// What assistive technology sees of a widget whose role the launcher sets itself: Qt 6.4 gives
// each widget the role of its class (every frame a "frame", the role of top-level windows) and
// has no way to set another. Names drop the spaces that pad the text on screen.
class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role);

    QString text(QAccessible::Text kind) const override;
};
