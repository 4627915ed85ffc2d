#include "platform/TDatabase.h"

#include "platform/EDBEngineError.h"
#include "platform/EDatabaseError.h"

#include <QHash>
#include <QSqlError>
#include <QUuid>

namespace {
QHash<QString, TDatabase*>& Registry() {
    static QHash<QString, TDatabase*> registry;
    return registry;
}

QString EngineMessage(const QSqlError& error, const QString& fallback) {
    QString text = error.text().trimmed();
    return text.isEmpty() ? fallback : text;
}
} // namespace

TDatabase::TDatabase(QString databaseName)
    : FDatabaseName(std::move(databaseName)),
      FConnectionName(QStringLiteral("TDatabase-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    Registry().insert(FDatabaseName.toUpper(), this);
}

TDatabase::~TDatabase() {
    Close();
    if (Registry().value(FDatabaseName.toUpper()) == this) Registry().remove(FDatabaseName.toUpper());
    FConnection = QSqlDatabase();
    if (QSqlDatabase::contains(FConnectionName)) QSqlDatabase::removeDatabase(FConnectionName);
}

TDatabase* TDatabase::FindDatabase(const QString& databaseName) {
    return Registry().value(databaseName.toUpper(), nullptr);
}

QString TDatabase::OdbcQuoted(const QString& value) {
    // psqlODBC and the SQLite driver keep braces as part of a data source or user name: only a value
    // that could end its attribute, or lose its outer spaces, is braced.
    const bool plain = !value.contains(u';') && !value.contains(u'{') && !value.contains(u'}') &&
                       value == value.trimmed();
    if (plain) return value;
    QString inner = value;
    inner.replace(u'}', QStringLiteral("}}"));
    return u'{' + inner + u'}';
}

QString TDatabase::OdbcConnectionString() const {
    QString s = QStringLiteral("DRIVER=") + OdbcQuoted(DriverName);
    const QString dsn = Params.Values(QStringLiteral("ODBC DSN"));
    if (!dsn.isEmpty()) s += QStringLiteral(";DSN=") + OdbcQuoted(dsn);
    const QString user = Params.Values(QStringLiteral("USER NAME"));
    if (!user.isEmpty()) s += QStringLiteral(";UID=") + OdbcQuoted(user);
    const QString password = Params.Values(QStringLiteral("PASSWORD"));
    if (!password.isEmpty()) s += QStringLiteral(";PWD=") + OdbcQuoted(password);
    return s;
}

void TDatabase::RaiseEngineError(const QString& fallback) const {
    throw EDBEngineError(EngineMessage(FConnection.lastError(), fallback));
}

void TDatabase::Open() {
    if (Connected()) return;
    if (QSqlDatabase::contains(FConnectionName)) {
        FConnection = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConnectionName);
    }
    const QString driver = DriverName.toUpper();
    if (driver == QStringLiteral("INTRBASE")) {
        FConnection = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), FConnectionName);
        FConnection.setDatabaseName(Params.Values(QStringLiteral("SERVER NAME")));
        // The client library takes these as binary values: no text of them can change another setting.
        FConnection.setUserName(Params.Values(QStringLiteral("USER NAME")));
        FConnection.setPassword(Params.Values(QStringLiteral("PASSWORD")));
    } else if (driver == QStringLiteral("ORACLE")) {
        FConnection = QSqlDatabase::addDatabase(QStringLiteral("QOCI"), FConnectionName);
        FConnection.setDatabaseName(Params.Values(QStringLiteral("SERVER NAME")));
        FConnection.setUserName(Params.Values(QStringLiteral("USER NAME")));
        FConnection.setPassword(Params.Values(QStringLiteral("PASSWORD")));
    } else {
        FConnection = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), FConnectionName);
        // With no driver name the engine's alias of the connection's own name is opened: the ODBC
        // data source of that name, with the settings stored there.
        // Credentials go inside the quoted string: Qt would append them unquoted.
        FConnection.setDatabaseName(DriverName.isEmpty() ? FDatabaseName : OdbcConnectionString());
    }
    if (!FConnection.isValid())
        throw EDBEngineError(QStringLiteral("Driver not loaded: %1").arg(DriverName));
    if (!FConnection.open()) RaiseEngineError(QStringLiteral("Cannot connect to database"));
}

void TDatabase::Close() {
    if (FConnection.isOpen()) FConnection.close();
    FInTransaction = false;
}

bool TDatabase::Connected() const { return FConnection.isValid() && FConnection.isOpen(); }

void TDatabase::GetTableNames(TStringList& list, bool systemTables) const {
    list.Clear();
    if (!Connected()) throw EDatabaseError(QStringLiteral("Database is not open"));
    const QStringList names = FConnection.tables(systemTables ? QSql::AllTables : QSql::Tables);
    if (names.isEmpty() && FConnection.lastError().isValid())
        RaiseEngineError(QStringLiteral("Cannot list the tables"));
    for (const QString& name : names) list.Add(name);
}

void TDatabase::StartTransaction() {
    if (!Connected()) throw EDatabaseError(QStringLiteral("Database is not open"));
    Trace(QStringLiteral("start"));
    if (!FConnection.transaction()) RaiseEngineError(QStringLiteral("Cannot start a transaction"));
    FInTransaction = true;
}

void TDatabase::Commit() {
    if (!Connected()) throw EDatabaseError(QStringLiteral("Database is not open"));
    Trace(QStringLiteral("commit"));
    if (!FConnection.commit()) RaiseEngineError(QStringLiteral("Commit failed"));
    FInTransaction = false;
}

void TDatabase::Rollback() {
    if (!Connected()) throw EDatabaseError(QStringLiteral("Database is not open"));
    // A transaction that never started has nothing to undo: the caller's own error stands.
    if (!FInTransaction) return;
    Trace(QStringLiteral("rollback"));
    const bool ok = FConnection.rollback();
    FInTransaction = false;
    if (!ok) RaiseEngineError(QStringLiteral("Rollback failed"));
}
