#include "platform/TDatabase.h"

#include "platform/EDBEngineError.h"
#include "platform/EDatabaseError.h"
#include "platform/OdbcConnectionString.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <sql.h>
#include <sqlext.h>

namespace {
QHash<QString, TDatabase*>& Registry() {
    static QHash<QString, TDatabase*> registry;
    return registry;
}

QString EngineMessage(const QSqlError& error, const QString& fallback) {
    QString text = error.text().trimmed();
    return text.isEmpty() ? fallback : text;
}

QString FromSqlWChar(const SQLWCHAR* text, qsizetype length) {
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

QString OdbcDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    QStringList parts;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6];
        SQLINTEGER native = 0;
        SQLWCHAR text[1024];
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, record, state, &native, text, 1024, &length))) break;
        parts << FromSqlWChar(text, qBound(qsizetype(0), qsizetype(length), qsizetype(1023))).trimmed();
    }
    return parts.join(u' ').trimmed();
}

// Qt's QODBC listing hides a failure behind an empty list: ask the driver's SQLTables directly.
// Returns the driver's message on failure, a null text on success.
QString OdbcTableNames(const QSqlDatabase& db, bool systemTables, QStringList& names) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || handle.metaType().sizeOf() != sizeof(SQLHDBC))
        return QStringLiteral("No ODBC handle");
    SQLHDBC dbc = *static_cast<const SQLHDBC*>(handle.constData());
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
        const QString message = OdbcDiagnostics(SQL_HANDLE_DBC, dbc);
        return message.isEmpty() ? QStringLiteral("Cannot list the tables") : message;
    }
    QString failure;
    std::u16string types = systemTables ? u"TABLE,VIEW,SYSTEM TABLE" : u"TABLE";
    SQLRETURN r =
        SQLTablesW(stmt, nullptr, 0, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(types.data()),
                   static_cast<SQLSMALLINT>(types.size()));
    while (SQL_SUCCEEDED(r)) {
        r = SQLFetch(stmt);
        if (!SQL_SUCCEEDED(r)) break;
        QString name;
        SQLWCHAR chunk[256];
        SQLLEN indicator = 0;
        SQLRETURN g;
        // A long name comes in pieces, each with the rest still to come.
        while (SQL_SUCCEEDED(g = SQLGetData(stmt, 3, SQL_C_WCHAR, chunk, sizeof(chunk), &indicator))) {
            if (indicator == SQL_NULL_DATA) break;
            const qsizetype room = static_cast<qsizetype>(sizeof(chunk) / sizeof(SQLWCHAR)) - 1;
            const qsizetype got = indicator == SQL_NO_TOTAL || indicator / SQLLEN(sizeof(SQLWCHAR)) > room
                                      ? room
                                      : indicator / SQLLEN(sizeof(SQLWCHAR));
            name += FromSqlWChar(chunk, got);
            if (g == SQL_SUCCESS) break;
        }
        if (!SQL_SUCCEEDED(g) && g != SQL_NO_DATA) {
            r = g;
            break;
        }
        names << name;
    }
    if (r != SQL_NO_DATA && !SQL_SUCCEEDED(r)) {
        failure = OdbcDiagnostics(SQL_HANDLE_STMT, stmt);
        if (failure.isEmpty()) failure = QStringLiteral("Cannot list the tables");
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return failure;
}

// Qt's QIBASE listing hides a failure behind an empty list too: ask the system tables directly, with
// the filter of Qt's own listing (system relations have a flag other than 0; views have a BLR).
QString FirebirdTableNames(const QSqlDatabase& db, bool systemTables, QStringList& names) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    QString sql = QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS");
    if (!systemTables)
        sql += QStringLiteral(" WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL");
    if (query.exec(sql)) {
        while (query.next())
            names << query.value(0).toString().trimmed();
    }
    if (!query.lastError().isValid()) return QString();
    return EngineMessage(query.lastError(), QStringLiteral("Cannot list the tables"));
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

QString OdbcQuoted(const QString& value) {
    // psqlODBC and the SQLite driver keep braces as part of a data source or user name: only a value
    // that could end its attribute, or lose its outer spaces, is braced.
    const bool plain =
        !value.contains(u';') && !value.contains(u'{') && !value.contains(u'}') && value == value.trimmed();
    if (plain) return value;
    QString inner = value;
    inner.replace(u'}', QStringLiteral("}}"));
    return u'{' + inner + u'}';
}

QString OdbcConnectionString(const QString& driverName, const TStringList& params) {
    QString s = QStringLiteral("DRIVER=") + OdbcQuoted(driverName);
    const QString dsn = params.Values(QStringLiteral("ODBC DSN"));
    if (!dsn.isEmpty()) s += QStringLiteral(";DSN=") + OdbcQuoted(dsn);
    const QString user = params.Values(QStringLiteral("USER NAME"));
    if (!user.isEmpty()) s += QStringLiteral(";UID=") + OdbcQuoted(user);
    const QString password = params.Values(QStringLiteral("PASSWORD"));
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
        FConnection.setDatabaseName(DriverName.isEmpty() ? FDatabaseName
                                                         : OdbcConnectionString(DriverName, Params));
    }
    if (!FConnection.isValid()) throw EDBEngineError(QStringLiteral("Driver not loaded: %1").arg(DriverName));
    if (!FConnection.open()) RaiseEngineError(QStringLiteral("Cannot connect to database"));
}

void TDatabase::Close() {
    if (FConnection.isOpen()) FConnection.close();
    FInTransaction = false;
    FTransactionHandleLost = false;
}

bool TDatabase::Connected() const {
    return FConnection.isValid() && FConnection.isOpen();
}

void TDatabase::GetTableNames(TStringList& list, bool systemTables) const {
    list.Clear();
    if (!Connected()) throw EDatabaseError(QStringLiteral("Database is not open"));
    QStringList names;
    if (FConnection.driverName() == QStringLiteral("QODBC")) {
        const QString failure = OdbcTableNames(FConnection, systemTables, names);
        if (!failure.isNull()) throw EDBEngineError(failure);
    } else if (FConnection.driverName() == QStringLiteral("QIBASE")) {
        const QString failure = FirebirdTableNames(FConnection, systemTables, names);
        if (!failure.isNull()) throw EDBEngineError(failure);
    } else {
        names = FConnection.tables(systemTables ? QSql::AllTables : QSql::Tables);
        if (names.isEmpty() && FConnection.lastError().isValid())
            RaiseEngineError(QStringLiteral("Cannot list the tables"));
    }
    for (const QString& name : names)
        list.Add(name);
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
    if (!FConnection.commit()) {
        // Qt's Firebird driver drops its handle of a transaction whose commit failed, while the server
        // may keep that transaction open with its changes and locks (a commit trigger that raised).
        FTransactionHandleLost = FConnection.driverName() == QStringLiteral("QIBASE");
        RaiseEngineError(QStringLiteral("Commit failed"));
    }
    FInTransaction = false;
}

// Without its handle that transaction can only end with its attachment, which the server does not
// let go while the transaction is open: a new attachment ends the old one, and the server rolls back.
void TDatabase::EndLostTransaction() {
    QString id;
    {
        QSqlQuery query(FConnection);
        if (query.exec(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")) && query.next())
            id = query.value(0).toString();
    }
    FConnection.close();
    if (!FConnection.open()) RaiseEngineError(QStringLiteral("Rollback failed"));
    // An attachment that cannot answer is gone already, and its transaction with it.
    if (id.isEmpty()) return;
    QSqlQuery end(FConnection);
    if (!end.exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ") + id))
        throw EDBEngineError(EngineMessage(end.lastError(), QStringLiteral("Rollback failed")));
}

void TDatabase::Rollback() {
    if (!Connected()) throw EDatabaseError(QStringLiteral("Database is not open"));
    // A transaction that never started has nothing to undo: the caller's own error stands.
    if (!FInTransaction) return;
    Trace(QStringLiteral("rollback"));
    if (FTransactionHandleLost) {
        FTransactionHandleLost = false;
        FInTransaction = false;
        EndLostTransaction();
        return;
    }
    const bool ok = FConnection.rollback();
    FInTransaction = false;
    if (!ok) RaiseEngineError(QStringLiteral("Rollback failed"));
}
