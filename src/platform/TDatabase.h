#pragma once
#include "platform/TStringList.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>

// The one named connection of the program. Queries find it by its DatabaseName.
//
// Driver names: "INTRBASE" is Firebird (SERVER NAME a local path, opened embedded, or host:path);
// "ORACLE" is Qt's Oracle driver; any other text names an ODBC driver, with ODBC DSN as the data
// source; no driver name at all opens the ODBC data source named after DatabaseName.
class TDatabase {
public:
    explicit TDatabase(QString databaseName);
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    const QString& DatabaseName() const { return FDatabaseName; }
    // Set only while closed; read back it gives exactly what was set.
    QString DriverName;
    TStringList Params;
    bool LoginPrompt = false;
    QString SessionName = QStringLiteral("Default");

    void Open();
    void Close();
    bool Connected() const;
    // Empties the list and adds the names of the user tables.
    void GetTableNames(TStringList& list, bool systemTables) const;
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return FInTransaction; }

    QSqlDatabase& Connection() { return FConnection; }
    static TDatabase* FindDatabase(const QString& databaseName);

    // Sees every statement and transaction step before it reaches the server ("prepare", "execute",
    // "open", "start", "commit", "rollback"); for diagnostics and the tests.
    static inline std::function<void(const QString& event, const QString& sql)> TraceHook;
    static void Trace(const QString& event, const QString& sql = QString()) {
        if (TraceHook) TraceHook(event, sql);
    }

private:
    void RaiseEngineError(const QString& fallback) const;
    void EndLostTransaction();

    QString FDatabaseName;
    QString FConnectionName;
    QSqlDatabase FConnection;
    bool FInTransaction = false;
    bool FTransactionHandleLost = false;
};
