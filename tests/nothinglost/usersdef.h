#pragma once

#include "data/schema.h"

// The one table of the Access fixture (tests/fixtures/access), beside the program's own tables.
inline QList<tarvel::data::TableDef> tablesWithUsers()
{
    using namespace tarvel::data;
    TableDef users;
    users.name = QStringLiteral("Users");
    users.columns = {{QStringLiteral("UserId"), ColType::Integer, 0, false},
                     {QStringLiteral("UserName"), ColType::Text, 255, false},
                     {QStringLiteral("UserSex"), ColType::Text, 255, false},
                     {QStringLiteral("UserBirthday"), ColType::Date, 0, false},
                     {QStringLiteral("UserMarried"), ColType::Integer, 0, false}};
    return QList<TableDef>(schema()) << users;
}
