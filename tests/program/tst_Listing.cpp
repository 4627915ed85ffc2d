// The listing step on real registry databases: the schema found by the table names, the statement
// that reaches the server, this year's entries in the grid, the count box and the run log, the empty
// listing, and the failures that leave the window waiting.
#include "fMain_.h"
#include "platform/CodePage.h"
#include "platform/TApplication.h"
#include "platform/TScreen.h"
#include "support/MessageBoxScript.h"
#include "support/ProgramRun.h"
#include "support/ProgramTexts.h"
#include "support/Registry.h"
#include "support/TestHelpers.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {
const QString kClosedDataset = QStringLiteral("Cannot perform this operation on a closed dataset.");

const QString kCombinedSql = QStringLiteral(
    "SELECT id, savedate, iktatoszam, alszam, fr_id FROM iktato WHERE savedate >= :1 ORDER BY savedate");
const QString kSplitSql = QStringLiteral("SELECT id, savedate, CAST ((CAST(ikt_ev AS VARCHAR(4)) || '/' || "
                                         "CAST(ikt_sorszam AS VARCHAR(10)) || '/' || "
                                         "CAST(ikt_alszam AS VARCHAR(10))) AS VARCHAR(24)) AS iktatoszam, "
                                         "fr_id from iktato WHERE savedate >= :param1 "
                                         "ORDER BY id");
const QString kSplitSqlPlus = QStringLiteral(
    "SELECT id, savedate, CAST ((CAST(ikt_ev AS VARCHAR(4)) + '/' + CAST(ikt_sorszam AS VARCHAR(10)) + '/' + "
    "CAST(ikt_alszam AS VARCHAR(10))) AS VARCHAR(24)) AS iktatoszam, fr_id from iktato WHERE savedate >= "
    ":param1 "
    "ORDER BY id");
// As the server gets them: a "?" for the placeholder.
const QString kCombinedServer = QStringLiteral(
    "SELECT id, savedate, iktatoszam, alszam, fr_id FROM iktato WHERE savedate >= ? ORDER BY savedate");
const QString kSplitServer = QStringLiteral(
    "SELECT id, savedate, CAST ((CAST(ikt_ev AS VARCHAR(4)) || '/' || CAST(ikt_sorszam AS VARCHAR(10)) || "
    "'/' || "
    "CAST(ikt_alszam AS VARCHAR(10))) AS VARCHAR(24)) AS iktatoszam, fr_id from iktato WHERE savedate >= ? "
    "ORDER BY id");
const QString kSplitServerPlus = QStringLiteral(
    "SELECT id, savedate, CAST ((CAST(ikt_ev AS VARCHAR(4)) + '/' + CAST(ikt_sorszam AS VARCHAR(10)) + '/' + "
    "CAST(ikt_alszam AS VARCHAR(10))) AS VARCHAR(24)) AS iktatoszam, fr_id from iktato WHERE savedate >= ? "
    "ORDER BY id");

QDateTime At(int year, int month, int day, int h = 0, int m = 0, int s = 0) {
    return QDateTime(QDate(year, month, day), QTime(h, m, s));
}

// How the program is pointed at the database.
enum class Route {
    Own, // its own nemor.ini section: InterBase, or ODBC refined by the driver name
    // ServerType=MSSQL: the ODBC data source "DB", always on PostgreSQL, as a name keeps its driver
    // for the whole process (see Registry.h).
    DbAlias,
    SqlServerName, // ODBC with a driver name that says "SQL Server": the SQLite driver under such a path
};

// Writes nemor.ini (and for the alias its data source) and returns the caption activation gives.
QString PointProgramAt(Registry& reg, Route route, const ProgramFolder& folder) {
    if (route == Route::Own) {
        folder.WriteIni(reg.NemorIni());
        if (reg.Kind() == DbKind::Firebird) return " (InterBase->" + reg.Database() + ")";
        return " (ODBC - " + reg.DriverName() + " ->" + reg.DsnName() + ")";
    }
    if (route == Route::DbAlias) {
        folder.WriteIni("[General]\r\nServerType=MSSQL\r\n");
        if (reg.Kind() != DbKind::PostgreSQL) qFatal("the data source DB stays on PostgreSQL");
        Registry::WriteDsn("DB", {{"Driver", reg.DriverName()},
                                  {"Servername", qEnvironmentVariable("TRASVOLD_PG_HOST")},
                                  {"Port", qEnvironmentVariable("TRASVOLD_PG_PORT")},
                                  {"Database", reg.Database()},
                                  {"Username", PgSuperuser()}});
        return "lConn";
    }
    // unixODBC takes a library path for the driver: the real SQLite driver under a folder whose name
    // makes the program take the connection for SQL Server.
    const QString dir = folder.Path() + "/SQL Server";
    QDir().mkpath(dir);
    const QString driver = dir + "/libsqlite3odbc.so";
    if (!QFile::exists(driver)) QFile::link(qEnvironmentVariable("TRASVOLD_SQLITE_ODBC_LIBRARY"), driver);
    folder.WriteIni(CodePage::ToCp1250("[General]\r\nServerType=ODBC\r\nDriverName=" + driver +
                                       "\r\n\r\n[ODBC]\r\nODBC DSN=" + reg.DsnName() + "\r\n"));
    return " (ODBC - " + driver + " ->" + reg.DsnName() + ")";
}

QByteArray LogBytes(const QStringList& lines) {
    QString text;
    for (const QString& l : lines)
        text += l + "\r\n";
    return CodePage::ToCp1250(text);
}

QString Quoted(const QString& name) {
    return '"' + name + '"';
}
} // namespace

class tst_Listing : public QObject {
    Q_OBJECT
private slots:
    void init() {
        FFolder = std::make_unique<ProgramFolder>();
        // The grid's model is checked against Qt's rules all through the listing.
        FModelTester = std::make_unique<OnMainWindow>([](TfMain* window) {
            QAbstractItemModel* model = window->DBGrid1->model();
            new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest,
                                         model);
        });
    }
    void cleanup() {
        FModelTester.reset();
        FReg.reset();
        Registry::RemoveDsn("DB");
        FFolder.reset();
    }

    void schemaByTableNames_data();
    void schemaByTableNames();
    void listsThisYearsEntries_data();
    void listsThisYearsEntries();
    void narrowedColumnCutsTheText();
    void emptyListingEndsTheProgram_data();
    void emptyListingEndsTheProgram();
    void failedListingLeavesTheWindowWaiting_data();
    void failedListingLeavesTheWindowWaiting();
    void failingTableListing_data();
    void failingTableListing();

private:
    bool MakeRegistry(DbKind kind, Schema schema, const RegistryOptions& options = {}) {
        FReg = Registry::Create(kind, schema, FFolder->Path(), options);
        return FReg != nullptr;
    }

    std::unique_ptr<ProgramFolder> FFolder;
    std::unique_ptr<Registry> FReg;
    std::unique_ptr<OnMainWindow> FModelTester;
};

// The split schema is told by a table whose upper-cased name holds "DEAD_RECORDS", nothing else.
void tst_Listing::schemaByTableNames_data() {
    QTest::addColumn<DbKind>("kind");
    QTest::addColumn<Schema>("schema");
    QTest::addColumn<QString>("marker");    // the split schema's marker table
    QTest::addColumn<QStringList>("extra"); // more tables ("VIEW name": a view), created in this order
    for (DbKind kind : Registry::Kinds()) {
        const QString k = Registry::KindName(kind) + ": ";
        auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(k + name)) << kind;
        };
        row("DEAD_RECORDS") << Schema::Split << "DEAD_RECORDS" << QStringList{};
        row("lower case") << Schema::Split << "dead_records" << QStringList{};
        row("mixed case") << Schema::Split << "Dead_Records" << QStringList{};
        row("inside a longer name") << Schema::Split << "OLD_DEAD_RECORDS_2019" << QStringList{};
        row("a letter missing") << Schema::Combined << "" << QStringList{"DEAD_RECORD"};
        row("blank for underscore") << Schema::Combined << "" << QStringList{"DEAD RECORDS"};
        // Listed one after the other: joined without a line break they would read DEAD_RECORDS.
        row("split over two names") << Schema::Combined << "" << QStringList{"DEAD_", "RECORDS"};
        // Only a to z are upper-cased: the long s is no S.
        row("long s") << Schema::Combined << "" << QStringList{QString::fromUtf8("dead_recordſ")};
    }
    // Only tables count: a view is not listed.
    QTest::newRow("Firebird: a view")
        << DbKind::Firebird << Schema::Combined << "" << QStringList{"VIEW DEAD_RECORDS"};
}

void tst_Listing::schemaByTableNames() {
    QFETCH(DbKind, kind);
    QFETCH(Schema, schema);
    QFETCH(QString, marker);
    QFETCH(QStringList, extra);
    REQUIRE_REGISTRY(kind);
    RegistryOptions options;
    options.markerTable = marker;
    QVERIFY(MakeRegistry(kind, schema, options));
    for (const QString& name : extra) {
        if (name.startsWith("VIEW "))
            QVERIFY(FReg->Exec("CREATE VIEW " + Quoted(name.mid(5)) + " AS SELECT id FROM iktato"));
        else
            QVERIFY(FReg->Exec("CREATE TABLE " + Quoted(name) + " (id INTEGER)"));
    }
    if (schema == Schema::Split)
        QVERIFY(FReg->AddSplitEntry(1, At(ThisYear(), 3, 1, 10), 2009, 15, 2, 7));
    else
        QVERIFY(FReg->AddEntry(1, At(ThisYear(), 3, 1, 10), "2009/15", 2, 7));
    const QString caption = PointProgramAt(*FReg, Route::Own, *FFolder);

    ServerTrace trace;
    Shot shot;
    MessageBoxScript script;
    script
        .Expect(kNoticeTitle, CountText(1), QMessageBox::Information, MessageBoxScript::OkOnly,
                QMessageBox::Ok, [&](QMessageBox*) { shot = TakeShot(); })
        .Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(*FFolder), 0);
    QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
    QVERIFY(shot.taken);
    const bool split = schema == Schema::Split;
    QCOMPARE(shot.split, split);
    QCOMPARE(trace.Events().filter(QRegularExpression("^open: ")),
             QStringList{"open: " + (split ? kSplitServer : kCombinedServer)});
    QCOMPARE(shot.numbers, QStringList{split ? "2009/15/2" : "2009/15"});
    QCOMPARE(shot.caption, "Database:" + caption + " ver7");
    QCOMPARE(shot.log, QStringList{shot.caption});
}

// The whole listing: which entries, in which order, with which text, and the state it leaves.
void tst_Listing::listsThisYearsEntries_data() {
    QTest::addColumn<DbKind>("kind");
    QTest::addColumn<Schema>("schema");
    QTest::addColumn<int>("route");
    QTest::addColumn<QString>("sql");         // as the query holds it
    QTest::addColumn<QString>("serverText");  // as it reaches the server
    QTest::addColumn<QStringList>("numbers"); // the grid's "Raziziszám" column, top down
    QTest::addColumn<bool>("upperNames");     // the server reports the column names upper-cased

    const int y = ThisYear();
    const QStringList combined{"c/4", "c/3", "c/2", "c/1"};
    const QStringList split{QString("%1/1/1").arg(y + 1), QString("%1/2/1").arg(y), "2009/15/2",
                            QString("%1/4/1").arg(y)};
    // SQLite takes "+" for addition: the texts are added up as numbers.
    const QStringList splitAdded{QString::number(y + 3), QString::number(y + 3), "2026",
                                 QString::number(y + 5)};
    for (DbKind kind : Registry::Kinds()) {
        const QString k = Registry::KindName(kind);
        const bool upper = kind == DbKind::Firebird;
        QTest::newRow(qPrintable(k + ", combined")) << kind << Schema::Combined << int(Route::Own)
                                                    << kCombinedSql << kCombinedServer << combined << upper;
        QTest::newRow(qPrintable(k + ", split"))
            << kind << Schema::Split << int(Route::Own) << kSplitSql << kSplitServer << split << upper;
    }
    // The MS SQL kind: the combined statement has no form of its own. (Its split form on PostgreSQL
    // is refused: see failedListingLeavesTheWindowWaiting.)
    QTest::newRow("alias DB on PostgreSQL, combined")
        << DbKind::PostgreSQL << Schema::Combined << int(Route::DbAlias) << kCombinedSql << kCombinedServer
        << combined << false;
    QTest::newRow("ODBC driver named SQL Server, split")
        << DbKind::SQLite << Schema::Split << int(Route::SqlServerName) << kSplitSqlPlus << kSplitServerPlus
        << splitAdded << false;
    QTest::newRow("ODBC driver named SQL Server, combined")
        << DbKind::SQLite << Schema::Combined << int(Route::SqlServerName) << kCombinedSql << kCombinedServer
        << combined << false;
}

void tst_Listing::listsThisYearsEntries() {
    QFETCH(DbKind, kind);
    QFETCH(Schema, schema);
    QFETCH(int, route);
    QFETCH(QString, sql);
    QFETCH(QString, serverText);
    QFETCH(QStringList, numbers);
    QFETCH(bool, upperNames);
    REQUIRE_REGISTRY(kind);
    QVERIFY(MakeRegistry(kind, schema));
    const int y = ThisYear();
    if (schema == Schema::Combined) {
        // Ids run against the save dates; the first and the last of the year are in, last year is out.
        QVERIFY(FReg->AddEntry(1, At(y + 1, 1, 1), "c/1", 1, 11));
        QVERIFY(FReg->AddEntry(2, At(y, 12, 31, 23, 59, 59), "c/2", 1, 12));
        QVERIFY(FReg->AddEntry(3, At(y, 2, 2, 8), "c/3", 1, QVariant()));
        QVERIFY(FReg->AddEntry(4, At(y, 1, 1), "c/4", 1, 14));
        QVERIFY(FReg->AddEntry(5, At(y - 1, 12, 31, 23, 59, 59), "old/5", 1, 15));
        QVERIFY(FReg->AddEntry(6, At(y - 1, 1, 1), "old/6", 1, 16));
    } else {
        // Save dates run against the ids.
        QVERIFY(FReg->AddSplitEntry(1, At(y + 1, 1, 1), y + 1, 1, 1, 11));
        QVERIFY(FReg->AddSplitEntry(2, At(y, 12, 31, 23, 59, 59), y, 2, 1, 12));
        QVERIFY(FReg->AddSplitEntry(3, At(y, 2, 2, 8), 2009, 15, 2, QVariant()));
        QVERIFY(FReg->AddSplitEntry(4, At(y, 1, 1), y, 4, 1, 14));
        QVERIFY(FReg->AddSplitEntry(5, At(y - 1, 12, 31, 23, 59, 59), y - 1, 5, 1, 15));
        QVERIFY(FReg->AddSplitEntry(6, At(y - 1, 1, 1), y - 1, 6, 1, 16));
    }
    const QString caption = PointProgramAt(*FReg, Route(route), *FFolder);

    ServerTrace trace;
    Shot duringCount, afterCount;
    MessageBoxScript script;
    script
        .Expect(kNoticeTitle, CountText(4), QMessageBox::Information, MessageBoxScript::OkOnly,
                QMessageBox::Ok, [&](QMessageBox*) { duringCount = TakeShot(); })
        .Do([&] {
            afterCount = TakeShot();
            fMain->Close();
        });
    QCOMPARE(RunProgram(*FFolder), 0);
    QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
    QVERIFY(duringCount.taken && afterCount.taken);

    QCOMPARE(trace.Events().filter(QRegularExpression("^open: ")), QStringList{"open: " + serverText});
    QCOMPARE(duringCount.sql, sql + "\r\n");
    QCOMPARE(duringCount.paramCount, 1);
    QCOMPARE(duringCount.param.metaType(), QMetaType::fromType<QDateTime>());
    QCOMPARE(duringCount.param.toDateTime(), At(y, 1, 1));
    QCOMPARE(duringCount.targetYear, y);
    QCOMPARE(duringCount.split, schema == Schema::Split);

    // Behind the count box: the whole listing in the grid, still waiting.
    QCOMPARE(duringCount.cursor, crSQLWait);
    QVERIFY(duringCount.panelShown);
    QCOMPARE(duringCount.recordCount, 4);
    QCOMPARE(duringCount.numbers, numbers);
    QCOMPARE(duringCount.saved.size(), 4);
    for (const QString& saved : duringCount.saved)
        QVERIFY2(!saved.isEmpty(), qPrintable(saved));
    QCOMPARE(duringCount.fields.value(1), upperNames ? QString("SAVEDATE") : QString("savedate"));
    QCOMPARE(duringCount.log, QStringList{"Database:" + caption + " ver7"});

    // After it: the count line, the wait over, the query on its first row.
    const QStringList log{"Database:" + caption + " ver7", CountText(4)};
    QCOMPARE(afterCount.log, log);
    QCOMPARE(afterCount.cursor, crDefault);
    QVERIFY(!afterCount.panelShown);
    QVERIFY(afterCount.windowShown);
    QVERIFY(afterCount.active);
    QVERIFY(!afterCount.eof);
    QCOMPARE(afterCount.firstId.toLongLong(), schema == Schema::Combined ? 4 : 1);

    const QStringList files = FFolder->LogFiles();
    QCOMPARE(files.size(), 1);
    QCOMPARE(FFolder->ReadLog(files.first()), LogBytes(log));
}

// A column narrowed below its text shows the text's beginning as it stands, cut at the column's
// edge: not shortened with "..." nor broken over lines.
void tst_Listing::narrowedColumnCutsTheText() {
    REQUIRE_REGISTRY(DbKind::Firebird);
    QVERIFY(MakeRegistry(DbKind::Firebird, Schema::Combined));
    QVERIFY(FReg->AddEntry(1, At(ThisYear(), 12, 31, 23, 59, 59), "c/1", 1, 11));
    PointProgramAt(*FReg, Route::Own, *FFolder);

    QImage whole, cut;
    MessageBoxScript script;
    script
        .Expect(kNoticeTitle, CountText(1), QMessageBox::Information, MessageBoxScript::OkOnly,
                QMessageBox::Ok)
        .Do([&] {
            TDBGrid* g = fMain->DBGrid1;
            const QModelIndex first = g->model()->index(0, 0);
            whole = g->viewport()->grab(g->visualRect(first)).toImage();
            g->setColumnWidth(0, g->fontMetrics().horizontalAdvance(g->CellText(0, 0)) / 2);
            cut = g->viewport()->grab(g->visualRect(first)).toImage();
            fMain->Close();
        });
    QCOMPARE(RunProgram(*FFolder), 0);
    QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
    QVERIFY(!whole.isNull() && !cut.isNull());
    QVERIFY(cut.width() < whole.width());
    // The cell's edges hold the focus frame: compare what lies inside them.
    const QRect inside = cut.rect().adjusted(2, 2, -2, -2);
    QCOMPARE(cut.copy(inside), whole.copy(inside));
}

// No entry of this year: count 0, the notice, and the end without a close.
void tst_Listing::emptyListingEndsTheProgram_data() {
    QTest::addColumn<DbKind>("kind");
    QTest::addColumn<Schema>("schema");
    QTest::addColumn<bool>("lastYearOnly");
    for (DbKind kind : Registry::Kinds()) {
        const QString k = Registry::KindName(kind);
        QTest::newRow(qPrintable(k + ", combined, no rows")) << kind << Schema::Combined << false;
        QTest::newRow(qPrintable(k + ", split, no rows")) << kind << Schema::Split << false;
        QTest::newRow(qPrintable(k + ", combined, last year's rows")) << kind << Schema::Combined << true;
        QTest::newRow(qPrintable(k + ", split, last year's rows")) << kind << Schema::Split << true;
    }
}

void tst_Listing::emptyListingEndsTheProgram() {
    QFETCH(DbKind, kind);
    QFETCH(Schema, schema);
    QFETCH(bool, lastYearOnly);
    REQUIRE_REGISTRY(kind);
    QVERIFY(MakeRegistry(kind, schema));
    if (lastYearOnly) {
        const QDateTime lastMoment = At(ThisYear() - 1, 12, 31, 23, 59, 59).addMSecs(999);
        if (schema == Schema::Combined)
            QVERIFY(FReg->AddEntry(1, lastMoment, "old/1", 1, 1));
        else
            QVERIFY(FReg->AddSplitEntry(1, lastMoment, ThisYear() - 1, 1, 1, 1));
    }
    const QString caption = PointProgramAt(*FReg, Route::Own, *FFolder);

    Shot duringCount, duringNotice, end;
    MessageBoxScript script;
    script
        .Expect(kNoticeTitle, CountText(0), QMessageBox::Information, MessageBoxScript::OkOnly,
                QMessageBox::Ok, [&](QMessageBox*) { duringCount = TakeShot(); })
        .Expect(kNoticeTitle, kNoEntry, QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok,
                [&](QMessageBox*) { duringNotice = TakeShot(); });
    QCOMPARE(RunProgram(*FFolder, {}, [&] { end = TakeShot(); }), 0);
    QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
    QVERIFY(duringCount.taken && duringNotice.taken && end.taken);

    QCOMPARE(duringCount.cursor, crSQLWait);
    QVERIFY(duringCount.active);
    QCOMPARE(duringCount.gridRows, 0);
    QCOMPARE(duringNotice.cursor, crDefault);
    QCOMPARE(duringNotice.log, (QStringList{"Database:" + caption + " ver7", CountText(0)}));
    QVERIFY(!end.panelShown);
    QCOMPARE(end.cursor, crDefault);
    QCOMPARE(end.log.size(), 2);
    // Ended by the terminate request alone: no close, so no log file.
    QVERIFY(FFolder->LogFiles().isEmpty());
}

// An open or fetch that fails: one box of the default exception display, and the window waits on.
void tst_Listing::failedListingLeavesTheWindowWaiting_data() {
    QTest::addColumn<DbKind>("kind");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message"); // a pattern for the box's text
    QTest::addColumn<int>("rowsRead");    // -1: the query stays closed
    for (DbKind kind : Registry::Kinds()) {
        const QString k = Registry::KindName(kind) + ": ";
        QTest::newRow(qPrintable(k + "combined without alszam")) << kind << "no alszam"
                                                                 << "(?i)alszam" << -1;
        QTest::newRow(qPrintable(k + "no tables at all")) << kind << "no tables"
                                                          << "(?i)iktato" << -1;
    }
    QTest::newRow("PostgreSQL: split, MS SQL form") << DbKind::PostgreSQL << "alias split"
                                                    << "operator does not exist" << -1;
    // Firebird casts row by row while it fetches: a year of five digits overflows VARCHAR(4).
    QTest::newRow("Firebird: split, a later row fails") << DbKind::Firebird << "bad third row"
                                                        << "(?i)overflow|truncat" << 2;
}

void tst_Listing::failedListingLeavesTheWindowWaiting() {
    QFETCH(DbKind, kind);
    QFETCH(QString, setup);
    QFETCH(QString, message);
    QFETCH(int, rowsRead);
    REQUIRE_REGISTRY(kind);
    const int y = ThisYear();
    Route route = Route::Own;
    QString serverText = kCombinedServer;
    bool split = false;
    if (setup == "no alszam") {
        QVERIFY(MakeRegistry(kind, Schema::Combined));
        QVERIFY(FReg->AddEntry(1, At(y, 2, 1), "c/1", 1, 1));
        QVERIFY(FReg->Exec("ALTER TABLE iktato DROP alszam"));
    } else if (setup == "no tables") {
        QVERIFY(MakeRegistry(kind, Schema::Combined));
        for (const char* table : {"iktato", "franking", "sequences"})
            QVERIFY(FReg->Exec(QString("DROP TABLE ") + table));
    } else if (setup == "alias split") {
        QVERIFY(MakeRegistry(kind, Schema::Split));
        QVERIFY(FReg->AddSplitEntry(1, At(y, 2, 1), y, 1, 1, 1));
        route = Route::DbAlias;
        serverText = kSplitServerPlus;
        split = true;
    } else {
        QVERIFY(MakeRegistry(kind, Schema::Split));
        QVERIFY(FReg->AddSplitEntry(1, At(y, 2, 1), y, 1, 1, 1));
        QVERIFY(FReg->AddSplitEntry(2, At(y, 2, 2), y, 2, 1, 2));
        QVERIFY(FReg->AddSplitEntry(3, At(y, 2, 3), 12345, 3, 1, 3));
        QVERIFY(FReg->AddSplitEntry(4, At(y, 2, 4), y, 4, 1, 4));
        serverText = kSplitServer;
        split = true;
    }
    const QString caption = PointProgramAt(*FReg, route, *FFolder);

    ServerTrace trace;
    Shot duringError, afterError;
    MessageBoxScript script;
    script.ExpectMatch(kTitle, QRegularExpression(message), QMessageBox::Critical, MessageBoxScript::OkOnly,
                       QMessageBox::Ok, [&](QMessageBox*) { duringError = TakeShot(); });
    script.Do([&] {
        afterError = TakeShot();
        // The tick is not tried again.
        QTest::qWait(kTickAndAHalf);
    });
    if (rowsRead < 0) {
        // A renumbering run then fails at the listing's first row, before any transaction.
        script.Do([] { fMain->Button1->click(); })
            .Expect(kNoticeTitle, kConfirm, QMessageBox::Question, MessageBoxScript::YesNo, QMessageBox::Yes)
            .Expect(kTitle, kClosedDataset, QMessageBox::Critical, MessageBoxScript::OkOnly, QMessageBox::Ok);
    }
    script.Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(*FFolder), 0);
    QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
    QVERIFY(duringError.taken && afterError.taken);
    // The box's text is the engine's message with the full stop the display adds after a letter.
    QVERIFY2(script.Seen().first().endsWith('.'), qPrintable(script.Seen().first()));

    QCOMPARE(duringError.split, split);
    QCOMPARE(trace.Events().filter(QRegularExpression("^open: ")), QStringList{"open: " + serverText});
    QVERIFY2(trace.Events().filter(QRegularExpression("^start")).isEmpty(),
             qPrintable(trace.Events().join("\n")));
    for (const Shot& s : {duringError, afterError}) {
        QCOMPARE(s.cursor, crSQLWait);
        QVERIFY(s.panelShown);
        QCOMPARE(s.log, QStringList{"Database:" + caption + " ver7"});
        QCOMPARE(s.active, rowsRead >= 0);
        QCOMPARE(s.gridRows, qMax(rowsRead, 0));
    }
    QVERIFY(afterError.windowShown);
    const QStringList files = FFolder->LogFiles();
    QCOMPARE(files.size(), 1);
    QCOMPARE(FFolder->ReadLog(files.first()), LogBytes({"Database:" + caption + " ver7"}));
}

// The table names cannot be listed: the connection went before the tick.
void tst_Listing::failingTableListing_data() {
    QTest::addColumn<DbKind>("kind");
    QTest::addColumn<QString>("message"); // a pattern for the box's text
    QTest::newRow("PostgreSQL") << DbKind::PostgreSQL << ".";
    QTest::newRow("Firebird") << DbKind::Firebird << "(?i)connection shutdown";
}

void tst_Listing::failingTableListing() {
    QFETCH(DbKind, kind);
    QFETCH(QString, message);
    REQUIRE_REGISTRY(kind);
    QVERIFY(MakeRegistry(kind, Schema::Split));
    QVERIFY(FReg->AddSplitEntry(1, At(ThisYear(), 2, 1), ThisYear(), 1, 1, 1));
    const QString caption = PointProgramAt(*FReg, Route::Own, *FFolder);

    ServerTrace trace;
    Shot duringError;
    MessageBoxScript script;
    bool terminated = false;
    script.Do([&] {
        // This may run inside activation: wait for its connection from the loop, not in here.
        auto* poll = new QTimer(fMain);
        connect(poll, &QTimer::timeout, fMain, [&, poll] {
            if (!fMain->DB->Connected()) return;
            poll->stop();
            if (fMain->q->Active()) return;
            if (FReg->Kind() == DbKind::PostgreSQL)
                terminated = FReg->Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                        "WHERE datname = current_database() AND pid <> pg_backend_pid()");
            else
                terminated = FReg->Exec("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                                        "CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0");
        });
        poll->start(5);
    });
    script.ExpectMatch(kTitle, QRegularExpression(message), QMessageBox::Critical, MessageBoxScript::OkOnly,
                       QMessageBox::Ok, [&](QMessageBox*) { duringError = TakeShot(); });
    script.Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(*FFolder), 0);
    QVERIFY2(script.Failures().isEmpty(), qPrintable(script.Failures().join("\n")));
    QVERIFY(terminated);
    QVERIFY(duringError.taken);
    QVERIFY(!duringError.split);
    QCOMPARE(duringError.caption, caption);
    QVERIFY(duringError.log.isEmpty());
    QCOMPARE(duringError.cursor, crHourGlass);
    QVERIFY(trace.Events().isEmpty());
    const QStringList files = FFolder->LogFiles();
    QCOMPARE(files.size(), 1);
    QCOMPARE(FFolder->ReadLog(files.first()), QByteArray());
}

QTEST_MAIN(tst_Listing)
#include "tst_Listing.moc"
