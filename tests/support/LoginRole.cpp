/*
 * The constructor replaces the role through the admin connection, Accepts tries a password over a
 * separate ODBC connection of its own, and the destructor drops the role if it was created.
 */
#include "support/LoginRole.h"

#include "support/Registry.h"

#include <QSqlDatabase>

LoginRole::LoginRole(Registry& admin, QString name, QString password)
    : FAdmin(admin), FName(std::move(name)) {
    // A role left over under this name would make CREATE ROLE fail.
    FAdmin.Exec(QStringLiteral("DROP ROLE IF EXISTS ") + SqlName(FName));
    FCreated =
        FAdmin.Exec(QStringLiteral("CREATE ROLE ") + SqlName(FName) +
                    QStringLiteral(" LOGIN SUPERUSER PASSWORD ") + SqlString(password) +
                    QStringLiteral(" IN ROLE ") + SqlName(qEnvironmentVariable("TRASVOLD_PG_CHECKED_GROUP")));
}

LoginRole::~LoginRole() {
    if (FCreated) FAdmin.Exec(QStringLiteral("DROP ROLE IF EXISTS ") + SqlName(FName));
}

bool LoginRole::Accepts(const QString& password) const {
    const QString name = QStringLiteral("LoginRole-probe-%1").arg(NextSerial());
    bool open = false;
    {
        // The inner scope ends the handle before removeDatabase, which otherwise warns that the
        // connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(QStringLiteral("DRIVER={%1};Servername=%2;Port=%3;Database=%4")
                               .arg(FAdmin.DriverName(), qEnvironmentVariable("TRASVOLD_PG_HOST"),
                                    qEnvironmentVariable("TRASVOLD_PG_PORT"), FAdmin.Database()));
        open = db.open(FName, password);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return open;
}
