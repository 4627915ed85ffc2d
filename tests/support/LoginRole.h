// A PostgreSQL login role of one test whose password the server checks (a member of the run's checked
// group, TRASVOLD_PG_CHECKED_GROUP), made through the fixture's connection and dropped when it goes.
#pragma once

#include <QString>

class Registry;

class LoginRole {
public:
    LoginRole(Registry& admin, QString name, QString password);
    ~LoginRole();
    LoginRole(const LoginRole&) = delete;
    LoginRole& operator=(const LoginRole&) = delete;

    bool Created() const { return FCreated; }
    // Whether the server takes this password of the role, asked without the program. Plain values
    // only: letters and digits.
    bool Accepts(const QString& password) const;

private:
    Registry& FAdmin;
    QString FName;
    bool FCreated = false;
};
