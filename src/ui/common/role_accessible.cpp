/*
 * Reports the role given by the caller, and trims only the name, leaving other texts untouched.
 */
#include "ui/common/role_accessible.h"

RoleAccessible::RoleAccessible(QWidget* widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role)
{
}

QString RoleAccessible::text(QAccessible::Text kind) const
{
    const QString text = QAccessibleWidget::text(kind);
    return kind == QAccessible::Name ? text.trimmed() : text;
}
