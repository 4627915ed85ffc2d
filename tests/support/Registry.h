#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <source_location>
#include <utility>

// Registry databases for tests: a new database of either registry schema, on Firebird (an embedded
// file), the Firebird server that scripts/test starts (a file that the server makes, reached over TCP
// with a login user of the registry's own), PostgreSQL (a database on the server that scripts/test
// starts) or SQLite (a file reached through unixODBC), with a connection of the fixture's own to fill
// and inspect it, and the nemor.ini text that points the program at it.
//
//   REQUIRE_REGISTRY(DbKind::PostgreSQL);
//   auto reg = Registry::Create(DbKind::PostgreSQL, Schema::Split, dir.path());
//   QVERIFY(reg);
//   reg->AddSplitEntry(1, QDateTime(QDate(2026, 1, 1), QTime(0, 0)), 2025, 17, 1, 10);
//   reg->AddFranking(10, "2025/17");
//   folder.WriteIni(reg->NemorIni());
//   ... run the program ...
//   QCOMPARE(reg->Numbers(), (QList<std::pair<qint64, QString>>{{1, "2026/1/1"}}));
//
// Failures: a statement the database refuses fails the running test function through QTest::qFail,
// located at the caller's line, and the call returns (false, no rows, -1, nullptr); the test goes on
// until its next check, so check what you need (`QVERIFY(reg)`, `QVERIFY(reg->Exec(...))`) or return
// when `QTest::currentTestFailed()`.
//
// The schemas, the same on every kind (Firebird gives column names upper-cased):
//   Combined: iktato(id, savedate TIMESTAMP, iktatoszam VARCHAR(24), alszam, fr_id)
//   Split:    iktato(id, savedate TIMESTAMP, ikt_ev, ikt_sorszam, ikt_alszam, fr_id) and the marker
//             table DEAD_RECORDS(id)
//   both:     franking(id, iktato VARCHAR(24)), sequences(seq VARCHAR(40), sequence_id) holding the row
//             'id_ikt_sorszam' with 0; Firebird (both kinds): generator gen_id_ikt_sorszam (0);
//             PostgreSQL: sequence seq_ikt_sorszam (starts at 1).
// Ids are INTEGER unless the options ask for wider ones.
//
// SQLite keeps timestamps as text and compares them as text: a date-time that the program binds
// arrives as 'yyyy-MM-dd HH:mm:ss.zzz', and '2026-01-01 00:00:00' would sort before it. AddEntry binds
// a QDateTime as the program does, so the stored text is the driver's own form.
//
// ODBC data sources: each test process works on its own copy of the run's odbc.ini (ODBCINI is
// pointed at it on first use), so parallel tests cannot lose each other's entries. unixODBC keeps
// what it read from odbc.ini for 20 s or more, in two caches: the drivers' (Database, Servername ...),
// which WriteDsn empties, as it writes through unixODBC's installer API (an entry written to the file
// by hand may not be seen by the next connection of the process), and the driver manager's own (the
// Driver of a name), which nothing outside it can empty. So a name keeps its driver for the whole
// process: WriteDsn fails the test when a name is given another Driver. Use a new name for each data
// source; a name the program fixes, such as "DB", gets one driver per test process.
//
// Firebird: the fixture's connection and the program's may both be open in this process. With the
// default Super mode another process cannot open the file meanwhile: Disconnect() first (the next
// call reconnects).
//
// Firebird server: the server checks every password. The fixture's connection logs in as SYSDBA, which
// owns the database and its objects; the program's nemor.ini names a login user of the registry's own
// (LoginUser(), not SYSDBA), whose password holds ";", "{", "}" and "=", with the rights that the program
// needs (LoginRights::Program). SERVER NAME is HOST/PORT:/path/file.fdb. Users live in the server's
// security database, not in the registry: the registry drops the ones it made.

enum class DbKind { Firebird, PostgreSQL, SQLite, FirebirdServer };
enum class Schema { Combined, Split };
enum class IdType { Integer, BigInt, Numeric18 };
Q_DECLARE_METATYPE(DbKind)
Q_DECLARE_METATYPE(Schema)
Q_DECLARE_METATYPE(IdType)

// What a Firebird server login may do: what the program needs (read and update iktato and franking;
// in the split schema also ALTER ANY SEQUENCE, for the counter reset), the same without ALTER ANY
// SEQUENCE, or only read iktato.
enum class LoginRights { Program, NoAlterSequence, ReadIktato };
Q_DECLARE_METATYPE(LoginRights)

struct RegistryOptions {
    // Type of iktato.id, iktato.fr_id and franking.id.
    IdType idType = IdType::Integer;
    // Split schema: the marker table, created as a quoted identifier so its letter case is kept;
    // empty: none.
    QString markerTable = QStringLiteral("DEAD_RECORDS");
    // PostgreSQL and SQLite: more attributes of the data source the program uses.
    QList<std::pair<QString, QString>> dsnAttributes;
};

class Registry {
public:
    using Location = std::source_location;

    // Whether databases of this kind can be had here; if not, why.
    static bool Available(DbKind kind, QString* why = nullptr);
    // A new registry database of this kind and schema: the Firebird or SQLite file in folder,
    // PostgreSQL a new database with a name of its own, dropped by the destructor.
    static std::unique_ptr<Registry> Create(DbKind kind, Schema schema, const QString& folder,
                                            const RegistryOptions& options = {},
                                            Location where = Location::current());
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    DbKind Kind() const { return FKind; }
    Schema GetSchema() const { return FSchema; }
    static QString KindName(DbKind kind);
    // A kind of registry for each engine the tests run on, in the order of their rows (Firebird
    // embedded for Firebird; the tables where the connection matters add DbKind::FirebirdServer).
    static const QList<DbKind>& Kinds();
    // Firebird embedded or server: the same engine, SQL and generator.
    static bool IsFirebird(DbKind kind) { return kind == DbKind::Firebird || kind == DbKind::FirebirdServer; }
    bool IsFirebird() const { return IsFirebird(FKind); }
    // The Firebird or SQLite file; PostgreSQL: the database's name.
    QString Database() const { return FDatabase; }
    // Firebird: SERVER NAME of nemor.ini (embedded: the file; server: HOST/PORT:file); else empty.
    QString ServerName() const;

    // On the fixture's own connection, each statement committed on its own.
    bool Exec(const QString& sql, const QVariantList& binds = {}, Location where = Location::current());
    QList<QVariantList> Rows(const QString& sql, const QVariantList& binds = {},
                             Location where = Location::current());
    // The first column of the first row; an invalid QVariant (and a failure) when there is no row.
    QVariant Value(const QString& sql, const QVariantList& binds = {}, Location where = Location::current());
    // Closes the fixture's connection; the next call opens it again.
    void Disconnect();

    // Combined schema. A null frId is stored as NULL.
    bool AddEntry(qint64 id, const QDateTime& savedate, const QString& iktatoszam, int alszam,
                  const QVariant& frId, Location where = Location::current());
    // Split schema.
    bool AddSplitEntry(qint64 id, const QDateTime& savedate, int ev, int sorszam, int alszam,
                       const QVariant& frId, Location where = Location::current());
    bool AddFranking(qint64 id, const QString& iktato, Location where = Location::current());
    // Registry rows by id: combined (id, iktatoszam), split (id, "ev/sorszam/alszam"); franking rows
    // (id, iktato). Texts compare as written, ids as qint64.
    QList<std::pair<qint64, QString>> Numbers(Location where = Location::current());
    QList<std::pair<qint64, QString>> Frankings(Location where = Location::current());

    // Counters. Firebird only: the generator's value. PostgreSQL only: the value nextval() gives
    // (it takes it). All kinds: sequence_id of the row 'id_ikt_sorszam'. -1 after a failure.
    qint64 GeneratorValue(Location where = Location::current());
    qint64 SequenceNextValue(Location where = Location::current());
    qint64 SequencesRow(Location where = Location::current());
    bool SetGenerator(qint64 value, Location where = Location::current());
    // The value the next nextval() gives.
    bool RestartSequence(qint64 next, Location where = Location::current());
    bool SetSequencesRow(qint64 value, Location where = Location::current());

    // An SQL literal of this kind for a savedate value, in the form that the program's bound
    // parameter compares with.
    QString TimestampLiteral(const QDateTime& when) const;

    // Firebird server: a login user more, with these rights on this registry, dropped with it. The user
    // is made under the name exactly as given; the server upper-cases a login name that is a plain
    // identifier, so give such names in upper case.
    bool AddLogin(const QString& user, const QString& password, LoginRights rights = LoginRights::Program,
                  Location where = Location::current());
    // The login of NemorIni(): Firebird server, the registry's own user; PostgreSQL, the run's password
    // role; Firebird embedded, SYSDBA (any password); SQLite, none.
    QString LoginUser() const;
    QString LoginPassword() const;

    // How the program reaches this database: the driver name and the name=value lines of its
    // nemor.ini section, and the whole nemor.ini (CR LF lines), with the login above unless another
    // is given.
    QString DriverName() const;
    QStringList ConnectionParams() const;
    QStringList ConnectionParams(const QString& user, const QString& password) const;
    QByteArray NemorIni() const;
    QByteArray NemorIni(const QString& user, const QString& password) const;
    // The ODBC data source of this database (PostgreSQL, SQLite); empty for Firebird.
    QString DsnName() const { return FDsn; }

    // ODBC data sources of this test process (see above). The attributes are name=value pairs such
    // as {"Driver", "SQLite3"}, {"Database", path}.
    static bool WriteDsn(const QString& name, const QList<std::pair<QString, QString>>& attributes,
                         Location where = Location::current());
    static void RemoveDsn(const QString& name);

private:
    Registry(DbKind kind, Schema schema, const RegistryOptions& options);
    bool Build(const QString& folder, Location where);
    bool Connect(Location where);
    bool ConnectQuietly(QString* error);
    QString AdminConnectionString(const QString& database) const;
    bool Fail(const QString& message, Location where) const;
    QList<std::pair<qint64, QString>> Pairs(const QString& sql, Location where);

    DbKind FKind;
    Schema FSchema;
    RegistryOptions FOptions;
    QString FDatabase;
    QString FDsn;
    QString FConnectionName;
    bool FDropDatabase = false;
    bool FDropFile = false;
    QString FLoginUser, FLoginPassword;
    QStringList FServerUsers;
};

// The column "kind" of a `_data()` table, with a row for each of Registry::Kinds().
void AddKinds();

// A text as an SQL string literal and as a quoted SQL name.
QString SqlString(const QString& text);
QString SqlName(const QString& name);
// 1, 2, 3, ...: a name of its own for each object of the process that needs one.
int NextSerial();
// The PostgreSQL role with every right on the run's server (TRASVOLD_PG_SUPERUSER, else postgres).
QString PgSuperuser();

// Fails when run by scripts/test (TRASVOLD_TESTENV set), else skips, when the kind cannot be had.
#define REQUIRE_REGISTRY(kind)                                                                               \
    do {                                                                                                     \
        QString why_;                                                                                        \
        if (!Registry::Available((kind), &why_)) {                                                           \
            if (qEnvironmentVariableIsSet("TRASVOLD_TESTENV")) QFAIL(qPrintable(why_));                      \
            QSKIP(qPrintable(why_));                                                                         \
        }                                                                                                    \
    } while (false)
