#pragma once
#include <QString>

// What a client may do. An operator changes the gain and mute of inputs and outputs, recalls
// programs and reads everything; an installer does everything. None: not logged in.
enum class Role { None = 0, Operator = 1, Installer = 2 };

inline QString RoleName(Role role)
{
    switch (role) {
    case Role::Operator: return QStringLiteral("operator");
    case Role::Installer: return QStringLiteral("installer");
    case Role::None: break;
    }
    return QStringLiteral("none");
}

inline Role RoleFromName(const QString& name)
{
    if (name == QLatin1String("operator"))
        return Role::Operator;
    if (name == QLatin1String("installer"))
        return Role::Installer;
    return Role::None;
}
