/*
 * Builds a throwaway registry database on Firebird, PostgreSQL or SQLite for one test, fills and
 * reads it, and describes it to the program as ini text. Create checks that the kind can be used,
 * then Build makes the database, its tables and, for the ODBC kinds, a data source; the destructor
 * takes down what lies outside the test's folder. Exec and Rows open the administrator's
 * connection when they need it and turn a failure into a test failure at the caller's place. The
 * program gets a login of its own through ConnectionParams and NemorIni.
 */
#include "Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <odbcinst.h>

namespace {
const QString kFirebirdUser = QStringLiteral("SYSDBA");
const QString kFirebirdPassword = QStringLiteral("masterkey");
const QString kPgDriver = QStringLiteral("PostgreSQL Unicode");
const QString kSqliteDriver = QStringLiteral("SQLite3");

// The server settings are read from the environment at each call and are empty when not set, which
// Available takes to mean that there is no test server.
QString PgHost() {
    return qEnvironmentVariable("TRASVOLD_PG_HOST");
}
QString PgPort() {
    return qEnvironmentVariable("TRASVOLD_PG_PORT");
}
QString FbHost() {
    return qEnvironmentVariable("TRASVOLD_FB_HOST");
}
QString FbPort() {
    return qEnvironmentVariable("TRASVOLD_FB_PORT");
}
QString FbAdmin() {
    const QString user = qEnvironmentVariable("TRASVOLD_FB_USER");
    return user.isEmpty() ? kFirebirdUser : user;
}
QString FbAdminPassword() {
    return qEnvironmentVariable("TRASVOLD_FB_PASSWORD");
}

// No password is part of this string, so the server or the driver's own settings must let
// PgSuperuser in without one. The arg call with several values fills all places in one pass, so a
// percent sign inside a value is not taken for a place.
QString PgConnectionString(const QString& database) {
    return QStringLiteral("DRIVER={%1};Servername=%2;Port=%3;Database=%4;UID=%5")
        .arg(kPgDriver, PgHost(), PgPort(), database, PgSuperuser());
}

QString SqliteConnectionString(const QString& file) {
    return QStringLiteral("DRIVER={%1};Database=%2").arg(kSqliteDriver, file);
}

// A QODBC connection for one task, removed when it goes.
class TempConnection {
public:
    // The serial keeps the name unique, because addDatabase with a name already in use would
    // replace that connection. A failed open is only recorded: callers must ask IsOpen before they
    // rely on the connection.
    explicit TempConnection(const QString& connectionString)
        : FName(QStringLiteral("Registry-temp-%1").arg(NextSerial())) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), FName);
        db.setDatabaseName(connectionString);
        FOpen = db.open();
        if (!FOpen) FError = db.lastError().text();
    }
    ~TempConnection() {
        {
            // The handle has to be gone before removeDatabase, which otherwise warns that the
            // connection is still in use; hence the inner block. The false argument keeps
            // database() from opening a closed connection again just to close it.
            QSqlDatabase db = QSqlDatabase::database(FName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(FName);
    }
    bool IsOpen() const { return FOpen; }
    const QString& Error() const { return FError; }
    // The query is a local, so it is finished when this returns and cannot hold the connection
    // open. The driver's message stays in FError until a later failure overwrites it.
    bool Exec(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(FName, false));
        if (q.exec(sql)) return true;
        FError = q.lastError().text();
        return false;
    }

private:
    QString FName;
    bool FOpen = false;
    QString FError;
};

// This process's own copy of the run's odbc.ini, so that parallel tests do not write one file.
QString OwnOdbcIni() {
    static QString path;
    static std::unique_ptr<QTemporaryDir> dir;
    // A filled path means that the copy has been made, so the work below happens once per process.
    // The static folder object removes the folder when the process ends.
    if (!path.isEmpty()) return path;
    dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/trasvold-odbc-XXXXXX"));
    path = dir->path() + QStringLiteral("/odbc.ini");
    QString source = qEnvironmentVariable("ODBCINI");
    if (source.isEmpty()) source = QDir::homePath() + QStringLiteral("/.odbc.ini");
    if (QFile::exists(source)) QFile::copy(source, path);
    // QFile::copy carries over the permissions of the source, so a read-only odbc.ini would give a
    // copy that WriteDsn cannot write to.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // From here on ODBC lookups in this process go to the copy. The source path had to be read
    // from the same variable before this overwrites it.
    qputenv("ODBCINI", QFile::encodeName(path));
    return path;
}

// The same type is used for the id columns of iktato and franking and for fr_id, so that keys and
// references agree in every variant a test chooses.
QString IdTypeSql(IdType type) {
    switch (type) {
    case IdType::Integer:
        return QStringLiteral("INTEGER");
    case IdType::BigInt:
        return QStringLiteral("BIGINT");
    case IdType::Numeric18:
        return QStringLiteral("NUMERIC(18,0)");
    }
    return {};
}

// Gives a missing value the type of its column, so that the driver binds a null of that type and
// not a variant without any type.
QVariant NullOr(const QVariant& value, QMetaType type) {
    if (value.isNull() || !value.isValid()) return QVariant(type);
    return value;
}
} // namespace

// For places where a statement takes no bound parameter, such as the file name of CREATE DATABASE
// or a user's password. Quotes inside are doubled: it's becomes 'it''s'.
QString SqlString(const QString& text) {
    QString inner = text;
    inner.replace(u'\'', QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

// A quoted name keeps its case and may hold any character, with inner double quotes doubled.
// Firebird and PostgreSQL then tell upper from lower case, so each statement about the same object
// must go through this function with the same spelling.
QString SqlName(const QString& name) {
    QString inner = name;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

// One counter serves connection names, databases, users and data sources, so the numbers of one
// sort may have gaps. They are unique only within the process; names on a shared server therefore
// also carry the process id.
int NextSerial() {
    static int serial = 0;
    return ++serial;
}

QString PgSuperuser() {
    const QString user = qEnvironmentVariable("TRASVOLD_PG_SUPERUSER");
    return user.isEmpty() ? QStringLiteral("postgres") : user;
}

// FirebirdServer is left out, so data-driven tests that use AddKinds do not run on it; a test that
// wants it has to name it.
const QList<DbKind>& Registry::Kinds() {
    static const QList<DbKind> kinds{DbKind::Firebird, DbKind::PostgreSQL, DbKind::SQLite};
    return kinds;
}

// To be called from a test's _data function. It adds the column and its rows together, and the
// test fetches the value by the name "kind".
void AddKinds() {
    QTest::addColumn<DbKind>("kind");
    for (DbKind kind : Registry::Kinds())
        QTest::newRow(qPrintable(Registry::KindName(kind))) << kind;
}

QString Registry::KindName(DbKind kind) {
    switch (kind) {
    case DbKind::Firebird:
        return QStringLiteral("Firebird");
    case DbKind::PostgreSQL:
        return QStringLiteral("PostgreSQL");
    case DbKind::SQLite:
        return QStringLiteral("SQLite");
    case DbKind::FirebirdServer:
        return QStringLiteral("Firebird server");
    }
    return {};
}

// The answer is worked out once per kind and then kept for the process, so a server that starts
// later is not noticed. An empty reason stands for available, both in the table and in what why
// receives.
bool Registry::Available(DbKind kind, QString* why) {
    static QHash<int, QString> known; // kind -> why not ("" when available)
    const int key = static_cast<int>(kind);
    if (!known.contains(key)) {
        QString reason;
        // The Firebird kinds are checked for their tools and settings only, without a connection;
        // a server that does not answer shows up first in Build. isql-fb is required because Build
        // creates the database with it.
        if (IsFirebird(kind)) {
            if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")))
                reason = QStringLiteral("Qt's QIBASE driver is not installed (libqt6sql6-ibase)");
            else if (QStandardPaths::findExecutable(QStringLiteral("isql-fb")).isEmpty())
                reason = QStringLiteral("isql-fb is not installed (firebird3.0-utils)");
            else if (kind == DbKind::FirebirdServer &&
                     (FbHost().isEmpty() || FbPort().isEmpty() || FbAdminPassword().isEmpty() ||
                      qEnvironmentVariableIsEmpty("TRASVOLD_FB_DATA")))
                reason = QStringLiteral("no Firebird test server (TRASVOLD_FB_HOST, TRASVOLD_FB_PORT, "
                                        "TRASVOLD_FB_PASSWORD, TRASVOLD_FB_DATA): run the tests through "
                                        "scripts/test");
        } else if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC"))) {
            reason = QStringLiteral("Qt's QODBC driver is not installed (libqt6sql6-odbc)");
        } else if (kind == DbKind::PostgreSQL) {
            if (PgHost().isEmpty() || PgPort().isEmpty()) {
                reason =
                    QStringLiteral("no PostgreSQL test server (TRASVOLD_PG_HOST, TRASVOLD_PG_PORT): run the "
                                   "tests through scripts/test");
            } else {
                // The test's database does not exist yet, so the probe goes to the server's
                // maintenance database. It is closed again at the end of this block.
                TempConnection probe(PgConnectionString(QStringLiteral("postgres")));
                if (!probe.IsOpen())
                    reason = QStringLiteral("the PostgreSQL test server cannot be reached: ") + probe.Error();
            }
        } else {
            // An in-memory database proves that the driver loads and opens without leaving a file
            // behind.
            TempConnection probe(SqliteConnectionString(QStringLiteral(":memory:")));
            if (!probe.IsOpen())
                reason = QStringLiteral("the ODBC driver \"SQLite3\" cannot be used: ") + probe.Error();
        }
        known.insert(key, reason);
    }
    if (why) *why = known.value(key);
    return known.value(key).isEmpty();
}

Registry::Registry(DbKind kind, Schema schema, const RegistryOptions& options)
    : FKind(kind), FSchema(schema), FOptions(options),
      FConnectionName(QStringLiteral("Registry-%1").arg(NextSerial())) {}

// A null result means that the failure is already recorded at the caller's location, so the test
// only has to return. A kind that cannot be used counts as a failure, not as a skip. If Build
// stops halfway, the unique_ptr destroys the object, and the destructor cleans up whatever was
// marked by then.
std::unique_ptr<Registry> Registry::Create(DbKind kind, Schema schema, const QString& folder,
                                           const RegistryOptions& options, Location where) {
    QString why;
    if (!Available(kind, &why)) {
        QTest::qFail(qPrintable(KindName(kind) + QStringLiteral(": ") + why), where.file_name(),
                     static_cast<int>(where.line()));
        return nullptr;
    }
    std::unique_ptr<Registry> registry(new Registry(kind, schema, options));
    if (!registry->Build(folder, where)) return nullptr;
    return registry;
}

bool Registry::Build(const QString& folder, Location where) {
    // The one serial goes into the database name, the login user and the data source, which makes
    // the parts of one registry easy to match in messages.
    const int serial = NextSerial();
    if (IsFirebird()) {
        // The server makes its files in a folder of its own: it cannot write the test's.
        FDatabase = FKind == DbKind::Firebird
                        ? QDir(folder).absoluteFilePath(QStringLiteral("registry-%1.fdb").arg(serial))
                        : QDir(qEnvironmentVariable("TRASVOLD_FB_DATA"))
                              .absoluteFilePath(QStringLiteral("registry-%1-%2-%3.fdb")
                                                    .arg(QCoreApplication::applicationPid())
                                                    .arg(serial)
                                                    .arg(QRandomGenerator::global()->bounded(0x10000), 4, 16,
                                                         QLatin1Char('0')));
        QProcess isql;
        // Standard error is merged into standard output, so that readAll in the failure message
        // below gives isql's complaint as well.
        isql.setProcessChannelMode(QProcess::MergedChannels);
        // The login goes by the environment, so that no message can show the password.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ISC_USER"), FKind == DbKind::Firebird ? kFirebirdUser : FbAdmin());
        environment.insert(QStringLiteral("ISC_PASSWORD"),
                           FKind == DbKind::Firebird ? kFirebirdPassword : FbAdminPassword());
        isql.setProcessEnvironment(environment);
        // With -b isql stops at the first error and returns a non-zero exit code, which is what
        // the check below relies on; -q drops the banner.
        isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-b")});
        // The dialect has to be set before CREATE DATABASE, since the new database takes it over.
        // Dialect 3 is what makes double quotes mark names, as SqlName needs, and not strings.
        isql.write(QStringLiteral("SET SQL DIALECT 3;\nCREATE DATABASE %1 PAGE_SIZE 8192 "
                                  "DEFAULT CHARACTER SET UTF8;\n")
                       .arg(SqlString(ServerName()))
                       .toUtf8());
        // isql reads statements until its input ends, so without closing the channel it would wait
        // for more and the wait below would run into its 60 seconds.
        isql.closeWriteChannel();
        // Covers a program that never started, a crash, an SQL error and a missing file. The
        // existence check also runs for the server kind, so TRASVOLD_FB_DATA must name the same
        // folder under the same path for the server and for this process.
        if (!isql.waitForFinished(60000) || isql.exitStatus() != QProcess::NormalExit ||
            isql.exitCode() != 0 || !QFile::exists(FDatabase))
            return Fail(QStringLiteral("isql-fb could not create %1: %2")
                            .arg(ServerName(), QString::fromLocal8Bit(isql.readAll()) + isql.errorString()),
                        where);
        // Set only after the file exists. The file of the other Firebird kind lies in the test's
        // folder and is left to whoever owns that folder.
        FDropFile = FKind == DbKind::FirebirdServer;
    } else if (FKind == DbKind::PostgreSQL) {
        // The random part guards against a database left by an earlier process that had the same
        // id. With process 4711, serial 3 and the random number 42 the name is
        // trasvold_4711_3_002a, as the number is written in base 16 and filled with zeros to four
        // places.
        FDatabase = QStringLiteral("trasvold_%1_%2_%3")
                        .arg(QCoreApplication::applicationPid())
                        .arg(serial)
                        .arg(QRandomGenerator::global()->bounded(0x10000), 4, 16, QLatin1Char('0'));
        // A database can only be created from a connection to another one, so this goes through
        // the maintenance database. FDropDatabase is set after success, so that the destructor
        // never drops what this object did not make.
        TempConnection server(PgConnectionString(QStringLiteral("postgres")));
        if (!server.IsOpen() || !server.Exec(QStringLiteral("CREATE DATABASE ") + SqlName(FDatabase)))
            return Fail(QStringLiteral("cannot create the database %1: %2").arg(FDatabase, server.Error()),
                        where);
        FDropDatabase = true;
    } else {
        // Nothing is created here: SQLite makes the file when the first statement below is run on
        // it.
        FDatabase = QDir(folder).absoluteFilePath(QStringLiteral("registry-%1.sqlite").arg(serial));
    }

    const QString id = IdTypeSql(FOptions.idType);
    QStringList ddl;
    if (FSchema == Schema::Combined)
        ddl << QStringLiteral("CREATE TABLE iktato (id %1 NOT NULL PRIMARY KEY, savedate TIMESTAMP, "
                              "iktatoszam VARCHAR(24), alszam INTEGER, fr_id %1)")
                   .arg(id);
    else
        ddl << QStringLiteral(
                   "CREATE TABLE iktato (id %1 NOT NULL PRIMARY KEY, savedate TIMESTAMP, ikt_ev INTEGER, "
                   "ikt_sorszam INTEGER, ikt_alszam INTEGER, fr_id %1)")
                   .arg(id);
    ddl << QStringLiteral("CREATE TABLE franking (id %1 NOT NULL PRIMARY KEY, iktato VARCHAR(24))").arg(id);
    ddl << QStringLiteral(
        "CREATE TABLE sequences (seq VARCHAR(40) NOT NULL PRIMARY KEY, sequence_id INTEGER)");
    // SetSequencesRow only updates, and SequencesRow expects to find a row, so this one must exist
    // from the start. It is there for every kind, also where a generator or sequence exists beside
    // it.
    ddl << QStringLiteral("INSERT INTO sequences (seq, sequence_id) VALUES ('id_ikt_sorszam', 0)");
    if (IsFirebird()) ddl << QStringLiteral("CREATE GENERATOR gen_id_ikt_sorszam");
    if (FKind == DbKind::PostgreSQL) ddl << QStringLiteral("CREATE SEQUENCE seq_ikt_sorszam");
    // The marker table is made for the split schema only and under a quoted name, so it keeps the
    // exact case given in the options.
    if (FSchema == Schema::Split && !FOptions.markerTable.isEmpty())
        ddl << QStringLiteral("CREATE TABLE %1 (id INTEGER)").arg(SqlName(FOptions.markerTable));
    // Each statement is an Exec of its own, which on Firebird means a committed transaction. That
    // is needed because a table can take rows there only after its creation is committed, so the
    // INSERT must follow its table in the list.
    for (const QString& statement : ddl)
        if (!Exec(statement, {}, where)) return false;

    // Comes after the tables, because AddLogin grants rights on them.
    if (FKind == DbKind::FirebirdServer) {
        const QString user = QStringLiteral("TRV_%1_%2").arg(QCoreApplication::applicationPid()).arg(serial);
        // The password holds a semicolon, braces and an equals sign, and ConnectionParams writes
        // it without quoting. A reader of those lines gets it whole only by cutting at the first
        // equals sign.
        const QString password =
            QStringLiteral("Fb;pw{%1}=%2")
                .arg(QRandomGenerator::global()->bounded(0x10000), 4, 16, QLatin1Char('0'))
                .arg(serial);
        if (!AddLogin(user, password, LoginRights::Program, where)) return false;
        // Kept only once the user and all grants are in place; from then on LoginUser and
        // LoginPassword hand them out.
        FLoginUser = user;
        FLoginPassword = password;
    }
    // Firebird is reached by ServerName directly and needs no data source.
    if (IsFirebird()) return true;
    // The kind is part of the name, for example registry_pg_3, so one name is never used with two
    // drivers in a process, which WriteDsn would refuse.
    FDsn = QStringLiteral("registry_%1_%2")
               .arg(FKind == DbKind::PostgreSQL ? QStringLiteral("pg") : QStringLiteral("sqlite"))
               .arg(serial);
    QList<std::pair<QString, QString>> attributes;
    if (FKind == DbKind::PostgreSQL)
        attributes = {{QStringLiteral("Driver"), kPgDriver},
                      {QStringLiteral("Servername"), PgHost()},
                      {QStringLiteral("Port"), PgPort()},
                      {QStringLiteral("Database"), FDatabase}};
    else
        attributes = {{QStringLiteral("Driver"), kSqliteDriver}, {QStringLiteral("Database"), FDatabase}};
    // The options come last on purpose of order: when a key is written twice, the later value
    // replaces the earlier one, so a test can override Servername or Database here.
    attributes += FOptions.dsnAttributes;
    return WriteDsn(FDsn, attributes, where);
}

// The order matters: users are dropped while the connection can still be used, then the connection
// is closed, and only then do the file, the data source and the database go. Failures here give
// warnings and leave the test's result alone.
Registry::~Registry() {
    if (!FServerUsers.isEmpty()) {
        // Not through Exec: a failure here is no fault of the test.
        QString error;
        // The result is not looked at, because without a connection the transaction below fails to
        // start and each user gets its warning.
        ConnectQuietly(&error);
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        for (const QString& user : std::as_const(FServerUsers)) {
            // One transaction per user, so that a user who cannot be dropped does not undo the
            // dropping of the others.
            bool dropped = db.transaction();
            if (dropped) {
                QSqlQuery q(db);
                dropped = q.exec(QStringLiteral("DROP USER ") + SqlName(user));
            }
            dropped = dropped && db.commit();
            if (!dropped) {
                db.rollback();
                qWarning("Registry: cannot drop the user %s", qPrintable(user));
            }
        }
    }
    Disconnect();
    // The server's attachment of the program may still hold the file: it goes when that ends.
    if (FDropFile && !QFile::remove(FDatabase)) qWarning("Registry: cannot remove %s", qPrintable(FDatabase));
    if (!FDsn.isEmpty()) RemoveDsn(FDsn);
    if (FDropDatabase) {
        // A session cannot drop the database it is connected to, so this too goes through the
        // maintenance database. FORCE ends sessions that are still open there; without it one such
        // session would make the server refuse.
        TempConnection server(PgConnectionString(QStringLiteral("postgres")));
        // The program's connection may still be open.
        if (!server.IsOpen() ||
            !server.Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(SqlName(FDatabase))))
            qWarning("Registry: cannot drop the database %s: %s", qPrintable(FDatabase),
                     qPrintable(server.Error()));
    }
}

// Always returns false, so that a caller can record the failure and leave in one statement.
bool Registry::Fail(const QString& message, Location where) const {
    QTest::qFail(qPrintable(QStringLiteral("Registry (%1): %2").arg(KindName(FKind), message)),
                 where.file_name(), static_cast<int>(where.line()));
    return false;
}

// For the ODBC kinds only; ConnectQuietly builds the Firebird connection from ServerName and the
// administrator's login.
QString Registry::AdminConnectionString(const QString& database) const {
    return FKind == DbKind::PostgreSQL ? PgConnectionString(database) : SqliteConnectionString(database);
}

bool Registry::Connect(Location where) {
    QString error;
    if (ConnectQuietly(&error)) return true;
    return Fail(
        QStringLiteral("cannot connect to %1: %2").arg(IsFirebird() ? ServerName() : FDatabase, error),
        where);
}

// Does the connecting without recording a test failure, which the destructor needs; Connect adds
// the failure for everyone else. An open connection is used again, so calling this before each
// statement costs little.
bool Registry::ConnectQuietly(QString* error) {
    if (QSqlDatabase::contains(FConnectionName) && QSqlDatabase::database(FConnectionName, false).isOpen())
        return true;
    // A registered connection that is no longer open is thrown away and set up anew below.
    if (QSqlDatabase::contains(FConnectionName)) QSqlDatabase::removeDatabase(FConnectionName);
    {
        // The handle lives in this block only, so that on failure it is gone before removeDatabase
        // runs. On success the connection stays registered under FConnectionName, where Exec and
        // Rows look it up.
        QSqlDatabase db;
        if (IsFirebird()) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), FConnectionName);
            db.setDatabaseName(ServerName());
            db.setUserName(FKind == DbKind::Firebird ? kFirebirdUser : FbAdmin());
            db.setPassword(FKind == DbKind::Firebird ? kFirebirdPassword : FbAdminPassword());
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), FConnectionName);
            db.setDatabaseName(AdminConnectionString(FDatabase));
        }
        if (db.open()) return true;
        *error = db.lastError().text();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
    return false;
}

// May be called at any time and more than once: without a registered connection it does nothing,
// and the next Exec or Rows connects again.
void Registry::Disconnect() {
    if (!QSqlDatabase::contains(FConnectionName)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
}

// Runs one statement and commits it. Binds are matched by position to the question marks in sql.
// The result is true only when the statement and, on Firebird, its commit succeeded.
bool Registry::Exec(const QString& sql, const QVariantList& binds, Location where) {
    if (!Connect(where)) return false;
    QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
    // Outside a transaction of its own QIBASE may ignore a failed commit.
    const bool ownTransaction = IsFirebird();
    if (ownTransaction && !db.transaction())
        return Fail(QStringLiteral("cannot start a transaction: ") + db.lastError().text(), where);
    bool ok = false;
    QString error;
    {
        // The query ends with this block, before the commit or rollback, so that no active
        // statement is left on the transaction when it closes.
        QSqlQuery q(db);
        // Without binds the statement is executed directly, not prepared; the DDL in Build takes
        // this way.
        if (binds.isEmpty()) {
            ok = q.exec(sql);
        } else if (q.prepare(sql)) {
            for (int i = 0; i < binds.size(); ++i)
                q.bindValue(i, binds.at(i));
            ok = q.exec();
        }
        if (!ok) error = q.lastError().text();
    }
    if (ownTransaction) {
        // A failed commit turns a successful statement into a failure, and the rollback below then
        // clears the transaction for the next call.
        if (ok && !db.commit()) {
            ok = false;
            error = QStringLiteral("commit: ") + db.lastError().text();
        }
        if (!ok) db.rollback();
    }
    if (!ok) return Fail(sql + QStringLiteral(": ") + error, where);
    return true;
}

// Returns the rows as lists of column values in the order of the SELECT. An empty list can mean no
// rows or a failure; in the second case the test has already been marked as failed.
QList<QVariantList> Registry::Rows(const QString& sql, const QVariantList& binds, Location where) {
    QList<QVariantList> rows;
    if (!Connect(where)) return rows;
    QSqlQuery q(QSqlDatabase::database(FConnectionName, false));
    // Has to be set before the query runs. Rows are read once from front to back, so the driver
    // need not keep them for going back.
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    if (ok) {
        for (int i = 0; i < binds.size(); ++i)
            q.bindValue(i, binds.at(i));
        ok = q.exec();
    }
    if (!ok) {
        Fail(sql + QStringLiteral(": ") + q.lastError().text(), where);
        return rows;
    }
    while (q.next()) {
        QVariantList row;
        const int columns = q.record().count();
        for (int i = 0; i < columns; ++i)
            row << q.value(i);
        rows << row;
    }
    return rows;
}

// Gives the first column of the first row and ignores the rest. Unlike Rows it treats an empty
// result as a failure and then returns an invalid variant, which the callers below turn into -1.
QVariant Registry::Value(const QString& sql, const QVariantList& binds, Location where) {
    const QList<QVariantList> rows = Rows(sql, binds, where);
    if (rows.isEmpty() || rows.first().isEmpty()) {
        // Rows has already reported its own error in that case, so this avoids a second message
        // for the same statement.
        if (!QTest::currentTestFailed()) Fail(sql + QStringLiteral(": no row"), where);
        return {};
    }
    return rows.first().first();
}

// A missing frId is stored as null; anything else is converted to a 64-bit integer first, so a
// plain int and a qint64 are bound alike.
bool Registry::AddEntry(qint64 id, const QDateTime& savedate, const QString& iktatoszam, int alszam,
                        const QVariant& frId, Location where) {
    if (FSchema != Schema::Combined) return Fail(QStringLiteral("AddEntry needs the combined schema"), where);
    // A bound QDateTime, as the program binds its date parameter: on SQLite the stored text is then
    // the form the program's comparison expects.
    return Exec(
        QStringLiteral("INSERT INTO iktato (id, savedate, iktatoszam, alszam, fr_id) VALUES (?, ?, ?, ?, ?)"),
        {id, NullOr(savedate, QMetaType::fromType<QDateTime>()), iktatoszam, alszam,
         NullOr(frId.isNull() ? QVariant() : QVariant(frId.toLongLong()), QMetaType::fromType<qlonglong>())},
        where);
}

// The counterpart of AddEntry for the schema that keeps year, main number and sub-number in
// columns of their own. Calling it on the combined schema fails before any SQL is sent.
bool Registry::AddSplitEntry(qint64 id, const QDateTime& savedate, int ev, int sorszam, int alszam,
                             const QVariant& frId, Location where) {
    if (FSchema != Schema::Split) return Fail(QStringLiteral("AddSplitEntry needs the split schema"), where);
    return Exec(
        QStringLiteral("INSERT INTO iktato (id, savedate, ikt_ev, ikt_sorszam, ikt_alszam, fr_id) "
                       "VALUES (?, ?, ?, ?, ?, ?)"),
        {id, NullOr(savedate, QMetaType::fromType<QDateTime>()), ev, sorszam, alszam,
         NullOr(frId.isNull() ? QVariant() : QVariant(frId.toLongLong()), QMetaType::fromType<qlonglong>())},
        where);
}

bool Registry::AddFranking(qint64 id, const QString& iktato, Location where) {
    return Exec(QStringLiteral("INSERT INTO franking (id, iktato) VALUES (?, ?)"),
                {id, NullOr(iktato, QMetaType::fromType<QString>())}, where);
}

// The first column must be the id. With two columns the second is taken as it stands; with more,
// the rest is joined by slashes, so the row 7, 2024, 15, 2 becomes 7 and "2024/15/2". A null part
// becomes empty text, as in "2024//2", and so keeps its place.
QList<std::pair<qint64, QString>> Registry::Pairs(const QString& sql, Location where) {
    QList<std::pair<qint64, QString>> pairs;
    for (const QVariantList& row : Rows(sql, {}, where)) {
        QString text;
        if (row.size() == 2) {
            text = row.at(1).isNull() ? QString() : row.at(1).toString();
        } else {
            QStringList parts;
            for (int i = 1; i < row.size(); ++i)
                parts << (row.at(i).isNull() ? QString() : row.at(i).toString());
            text = parts.join(u'/');
        }
        pairs.append({row.at(0).toLongLong(), text});
    }
    return pairs;
}

// Sorted by id, so a test can compare the whole list with what it expects. For the split schema
// the three numbers come back as one text through Pairs.
QList<std::pair<qint64, QString>> Registry::Numbers(Location where) {
    return Pairs(FSchema == Schema::Combined
                     ? QStringLiteral("SELECT id, iktatoszam FROM iktato ORDER BY id")
                     : QStringLiteral("SELECT id, ikt_ev, ikt_sorszam, ikt_alszam FROM iktato "
                                      "ORDER BY id"),
                 where);
}

QList<std::pair<qint64, QString>> Registry::Frankings(Location where) {
    return Pairs(QStringLiteral("SELECT id, iktato FROM franking ORDER BY id"), where);
}

// A step of 0 reads the generator without moving it, so a test may look as often as it likes.
// RDB$DATABASE serves as the table with exactly one row. A failure gives -1.
qint64 Registry::GeneratorValue(Location where) {
    if (!IsFirebird()) {
        Fail(QStringLiteral("only Firebird has the generator"), where);
        return -1;
    }
    const QVariant v =
        Value(QStringLiteral("SELECT GEN_ID(gen_id_ikt_sorszam, 0) FROM RDB$DATABASE"), {}, where);
    return v.isValid() ? v.toLongLong() : -1;
}

// Unlike GeneratorValue this uses up a number: nextval moves the sequence on, and no rollback
// takes that back. Call it after the program has done its work, or the program will draw a later
// number.
qint64 Registry::SequenceNextValue(Location where) {
    if (FKind != DbKind::PostgreSQL) {
        Fail(QStringLiteral("only PostgreSQL has the sequence"), where);
        return -1;
    }
    const QVariant v = Value(QStringLiteral("SELECT nextval('seq_ikt_sorszam')"), {}, where);
    return v.isValid() ? v.toLongLong() : -1;
}

qint64 Registry::SequencesRow(Location where) {
    const QVariant v =
        Value(QStringLiteral("SELECT sequence_id FROM sequences WHERE seq = 'id_ikt_sorszam'"), {}, where);
    return v.isValid() ? v.toLongLong() : -1;
}

// Sets the current value, so the next draw with step 1 gives one more: after 41 comes 42. The
// value is put into the text because this statement takes no parameters.
bool Registry::SetGenerator(qint64 value, Location where) {
    if (!IsFirebird()) return Fail(QStringLiteral("only Firebird has the generator"), where);
    return Exec(QStringLiteral("SET GENERATOR gen_id_ikt_sorszam TO %1").arg(value), {}, where);
}

// Here the argument is the next number itself: after RestartSequence(42) the next draw gives 42,
// where SetGenerator would need 41 for the same.
bool Registry::RestartSequence(qint64 next, Location where) {
    if (FKind != DbKind::PostgreSQL) return Fail(QStringLiteral("only PostgreSQL has the sequence"), where);
    return Exec(QStringLiteral("ALTER SEQUENCE seq_ikt_sorszam RESTART WITH %1").arg(next), {}, where);
}

// Succeeds even if no row matches; it relies on the row that Build inserted.
bool Registry::SetSequencesRow(qint64 value, Location where) {
    return Exec(QStringLiteral("UPDATE sequences SET sequence_id = ? WHERE seq = 'id_ikt_sorszam'"), {value},
                where);
}

// For building SQL text where no value can be bound. SQLite has no TIMESTAMP literal and gets the
// bare string, such as '2024-01-05 08:30:00.000'; the other kinds get the keyword in front of it.
QString Registry::TimestampLiteral(const QDateTime& when) const {
    const QString text = SqlString(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    return FKind == DbKind::SQLite ? text : QStringLiteral("TIMESTAMP ") + text;
}

// A plain path for the local kind; host, port and path for the server, for example
// fbhost/3050:/data/r.fdb. isql, the administrator's connection and the program's parameters all
// use this one form. It is empty for the ODBC kinds.
QString Registry::ServerName() const {
    if (FKind == DbKind::Firebird) return FDatabase;
    if (FKind == DbKind::FirebirdServer) return QStringLiteral("%1/%2:%3").arg(FbHost(), FbPort(), FDatabase);
    return {};
}

bool Registry::AddLogin(const QString& user, const QString& password, LoginRights rights, Location where) {
    if (FKind != DbKind::FirebirdServer)
        return Fail(QStringLiteral("only the Firebird server has login users"), where);
    const QString name = SqlName(user);
    if (!Exec(QStringLiteral("CREATE USER %1 PASSWORD %2").arg(name, SqlString(password)), {}, where))
        return false;
    // Noted right after the user exists and before the grants, so that the destructor drops the
    // user even if a grant fails.
    FServerUsers << user;
    QStringList grants;
    // ReadIktato may only read that one table. The other rights allow reading and updating iktato
    // and franking, and Program on the split schema may also alter sequences. None of them gets
    // rights on the sequences table.
    if (rights == LoginRights::ReadIktato) {
        grants << QStringLiteral("GRANT SELECT ON iktato TO USER %1");
    } else {
        grants << QStringLiteral("GRANT SELECT, UPDATE ON iktato TO USER %1")
               << QStringLiteral("GRANT SELECT, UPDATE ON franking TO USER %1");
        if (rights == LoginRights::Program && FSchema == Schema::Split)
            grants << QStringLiteral("GRANT ALTER ANY SEQUENCE TO USER %1");
    }
    for (const QString& grant : grants)
        if (!Exec(grant.arg(name), {}, where)) return false;
    return true;
}

// The user the program logs in with, not the administrator who builds the database. For PostgreSQL
// it comes from the environment, while PgSuperuser does the building; SQLite has none.
QString Registry::LoginUser() const {
    switch (FKind) {
    case DbKind::Firebird:
        return kFirebirdUser;
    case DbKind::FirebirdServer:
        return FLoginUser;
    case DbKind::PostgreSQL:
        return qEnvironmentVariable("TRASVOLD_PG_USER");
    case DbKind::SQLite:
        return {};
    }
    return {};
}

QString Registry::LoginPassword() const {
    switch (FKind) {
    case DbKind::Firebird:
        return kFirebirdPassword;
    case DbKind::FirebirdServer:
        return FLoginPassword;
    case DbKind::PostgreSQL:
        return qEnvironmentVariable("TRASVOLD_PG_PASSWORD");
    case DbKind::SQLite:
        return {};
    }
    return {};
}

// The value goes into the ini only for the ODBC kinds: IniText leaves it out for Firebird.
QString Registry::DriverName() const {
    switch (FKind) {
    case DbKind::Firebird:
    case DbKind::FirebirdServer:
        return QStringLiteral("INTRBASE");
    case DbKind::PostgreSQL:
        return kPgDriver;
    case DbKind::SQLite:
        return kSqliteDriver;
    }
    return {};
}

QStringList Registry::ConnectionParams() const {
    return ConnectionParams(LoginUser(), LoginPassword());
}

// Empty values leave their line out altogether, so for SQLite with serial 3 the only line is "ODBC
// DSN=registry_sqlite_3". The user and password given need not be the registry's own, so a test
// can also try another login.
QStringList Registry::ConnectionParams(const QString& user, const QString& password) const {
    QStringList params;
    if (IsFirebird())
        params << QStringLiteral("SERVER NAME=") + ServerName();
    else
        params << QStringLiteral("ODBC DSN=") + FDsn;
    if (!user.isEmpty()) params << QStringLiteral("USER NAME=") + user;
    if (!password.isEmpty()) params << QStringLiteral("PASSWORD=") + password;
    return params;
}

namespace {
// The parameters must end up under the section of their server type, so they follow the section
// header in both branches. Lines end in CR LF, the last one included.
QByteArray IniText(bool firebird, const QString& driverName, const QStringList& params) {
    QStringList lines{QStringLiteral("[General]")};
    if (firebird) {
        lines << QStringLiteral("ServerType=InterBase") << QString() << QStringLiteral("[InterBase]");
    } else {
        lines << QStringLiteral("ServerType=ODBC") << QStringLiteral("DriverName=") + driverName << QString()
              << QStringLiteral("[ODBC]");
    }
    lines << params;
    // The text leaves as single bytes in the Central European code page, so a name or password can
    // hold only characters that exist there.
    QStringEncoder encoder("windows-1250");
    return encoder.encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}
} // namespace

QByteArray Registry::NemorIni() const {
    return IniText(IsFirebird(), DriverName(), ConnectionParams());
}

// For a login other than the registry's own, such as a user made by AddLogin with fewer rights.
QByteArray Registry::NemorIni(const QString& user, const QString& password) const {
    return IniText(IsFirebird(), DriverName(), ConnectionParams(user, password));
}

bool Registry::WriteDsn(const QString& name, const QList<std::pair<QString, QString>>& attributes,
                        Location where) {
    // The driver manager would go on loading the driver it first read for the name.
    static QHash<QString, QString> driverOfName;
    // If Driver is given twice the last one counts, which agrees with the writes below, where a
    // later value replaces an earlier one.
    QString driver;
    for (const auto& [key, value] : attributes)
        if (key.compare(QStringLiteral("Driver"), Qt::CaseInsensitive) == 0) driver = value;
    // Names are compared in upper case, so two spellings of one name count as the same. RemoveDsn
    // does not clear the entry: a removed name stays tied to its driver until the process ends.
    const auto known = driverOfName.constFind(name.toUpper());
    if (known != driverOfName.cend() && known.value() != driver) {
        QTest::qFail(
            qPrintable(QStringLiteral("Registry: the data source %1 had the driver \"%2\" in this process; "
                                      "unixODBC's driver manager keeps that, so \"%3\" cannot replace it")
                           .arg(name, known.value(), driver)),
            where.file_name(), static_cast<int>(where.line()));
        return false;
    }
    driverOfName.insert(name.toUpper(), driver);

    // Asking for the path also makes the private copy and points ODBCINI at it on the first call,
    // before anything is written.
    const QByteArray file = QFile::encodeName(OwnOdbcIni());
    const QByteArray section = name.toUtf8();
    // A null key removes the whole section, so no attribute of an earlier data source with this
    // name survives. There may be no such section, so the result is not looked at.
    SQLWritePrivateProfileString(section.constData(), nullptr, nullptr, file.constData());
    for (const auto& [key, value] : attributes) {
        // Each write also empties unixODBC's cache of odbc.ini lookups in this process.
        if (!SQLWritePrivateProfileString(section.constData(), key.toUtf8().constData(),
                                          value.toUtf8().constData(), file.constData())) {
            QTest::qFail(qPrintable(QStringLiteral("Registry: cannot write the data source %1 to %2")
                                        .arg(name, QString::fromLocal8Bit(file))),
                         where.file_name(), static_cast<int>(where.line()));
            return false;
        }
    }
    return true;
}

// Removes the section from this process's copy only; the odbc.ini it was copied from is not
// touched. The result is ignored, as the destructor has no use for it.
void Registry::RemoveDsn(const QString& name) {
    const QByteArray file = QFile::encodeName(OwnOdbcIni());
    SQLWritePrivateProfileString(name.toUtf8().constData(), nullptr, nullptr, file.constData());
}
