/*
 * Restarts the numbering of the iktato entries saved since 1 January of the current year, counting
 * from 1, and copies each new number to the linked franking row. Activation reads nemor.ini,
 * chooses driver and SQL dialect and opens the connection; the timer's tick then fills q, and
 * Button1Click walks that listing inside one transaction. Tick and activation may come in either
 * order, so two flags hold the listing back until the connection is open. HasDeadRecords, found by
 * the tick, picks both the listing and the renumbering routine that fits it.
 */
#include "fMain_.h"

#include "platform/EDatabaseError.h"
#include "platform/SysUtils.h"
#include "platform/TApplication.h"
#include "platform/TScreen.h"

TfMain* fMain = nullptr;
TIniFile* IniFile = nullptr;
// Keeps this value when ServerType in nemor.ini is none of the four known names; a missing entry
// reads as InterBase instead.
TServerKind ServerKind = skOracle;
uint16_t TargetYear = 0;
// True when the number is stored in separate year, serial and sub-number columns, false when
// iktatoszam is one text column.
bool HasDeadRecords = false;

namespace {
// The sort order decides the new numbers: serials are given out in the order of these rows, here
// by save date.
const QString kCombinedListing = QStringLiteral(
    "SELECT id, savedate, iktatoszam, alszam, fr_id FROM iktato WHERE savedate >= :1 ORDER BY savedate");
// Joins the three parts under the name iktatoszam, so the grid column works for both listings:
// 2024, 15 and 0 show as 2024/15/0. Here the serials follow id.
const QString kSplitListing = QStringLiteral("SELECT id, savedate, CAST ((CAST(ikt_ev AS VARCHAR(4)) || '/' "
                                             "|| CAST(ikt_sorszam AS VARCHAR(10)) || '/' || "
                                             "CAST(ikt_alszam AS VARCHAR(10))) AS VARCHAR(24)) AS "
                                             "iktatoszam, fr_id from iktato WHERE savedate >= :param1 "
                                             "ORDER BY id");
} // namespace

TfMain::TfMain(QWidget* parent) : TForm(parent) {
    setupUi(this);
    move(531, 272); // the layout's place on the screen; the window is not centred
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    DBGrid1->SetColumns({{QStringLiteral("SAVEDATE"), QStringLiteral("Mentve"), 124},
                         {QStringLiteral("IKTATOSZAM"), QStringLiteral("Raziziszám"), 124}});

    // The three queries give this name as their DatabaseName, which puts their statements on this
    // connection and inside its transaction.
    DB = new TDatabase(QStringLiteral("DB"));
    DB->LoginPrompt = false;
    DB->SessionName = QStringLiteral("Default");
    q = new TQuery(this);
    q->setObjectName(QStringLiteral("q"));
    q->DatabaseName = QStringLiteral("DB");
    dsq = new TDataSource(this);
    dsq->setObjectName(QStringLiteral("dsq"));
    dsq->SetDataSet(q);
    DBGrid1->SetDataSource(dsq);
    qGeneral = new TQuery(this);
    qGeneral->setObjectName(QStringLiteral("qGeneral"));
    qGeneral->DatabaseName = QStringLiteral("DB");
    qFranking = new TQuery(this);
    qFranking->setObjectName(QStringLiteral("qFranking"));
    qFranking->DatabaseName = QStringLiteral("DB");
    Timer1 = new TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &TTimer::OnTimer, this, &TfMain::Timer1Timer);
}

TfMain::~TfMain() {
    // The queries go before the connection they run on.
    delete q;
    delete qGeneral;
    delete qFranking;
    delete DB;
}

void TfMain::Button2Click(QObject*) {
    Close();
}

void TfMain::FormClose(QObject*, TCloseAction&) {
    // In the pattern mm is the month and nn the minute: 2 January, 09:30:05 gives
    // trasvold-0102093005.log.
    const QString name =
        ExtractFilePath(Application->ExeName()) + "trasvold-" + FormatDateTime("mmddhhnnss", Now()) + ".log";
    mLog->Lines->SaveToFile(name);
}

void TfMain::FormActivate(QObject*) {
    Application->ProcessMessages();
    Screen->SetCursor(crHourGlass);

    const QString iniPath = ExtractFilePath(Application->ExeName()) + "nemor.ini";
    if (!FileExists(iniPath)) {
        Application->MessageBox("Kérem másolja be a programot a NemorSQL rendszer könyvtárába!", "Hiba",
                                MB_OK | MB_ICONERROR);
        Application->Terminate();
        return;
    }
    IniFile = new TIniFile(iniPath);
    const QString serverType = UpperCase(IniFile->ReadString("General", "ServerType", "InterBase"));
    if (serverType == "ORACLE") ServerKind = skOracle;
    if (serverType == "INTERBASE") ServerKind = skInterBase;
    if (serverType == "MSSQL") ServerKind = skMSSQL;
    if (serverType == "ODBC") ServerKind = skODBC;

    if (ServerKind == skInterBase) {
        DB->DriverName = "INTRBASE";
        IniFile->ReadSectionValues("InterBase", DB->Params);
        lConn->SetCaption(" (InterBase->" + DB->Params.Values("SERVER NAME") + ")");
    }
    if (ServerKind == skOracle) {
        DB->DriverName = "ORACLE";
        IniFile->ReadSectionValues("Oracle", DB->Params);
        lConn->SetCaption(" (Oracle->" + DB->Params.Values("SERVER NAME") + ")");
    }
    // This block has to stay behind the Oracle one because it changes ServerKind. Placed before
    // it, an ODBC driver for Oracle would have its driver name and parameters replaced by the
    // native ones. A driver name that matches nothing leaves skODBC.
    if (ServerKind == skODBC) {
        DB->DriverName = IniFile->ReadString("General", "DriverName", "ODBC");
        IniFile->ReadSectionValues("ODBC", DB->Params);
        lConn->SetCaption(" (ODBC - " + DB->DriverName + " ->" + DB->Params.Values("ODBC DSN") + ")");
        // The dialect follows the ODBC driver; a later match wins.
        if (Pos("SQL SERVER", UpperCase(DB->DriverName)) > 0) ServerKind = skMSSQL;
        if (Pos("POSTGRE", UpperCase(DB->DriverName)) > 0) ServerKind = skPostgreSQL;
        if (Pos("ORACLE", UpperCase(DB->DriverName)) > 0) ServerKind = skOracle;
    }

    try {
        DB->Open();
    } catch (...) {
        // The engine's message may name the login: only the caption is shown.
        Application->MessageBox("Az adatbázis megnyitása sikertelen!\r" + lConn->Caption(), "Hiba",
                                MB_OK | MB_ICONERROR);
        Application->Terminate();
        return;
    }
    // Set before the messages are processed, so that a tick delivered there can list at once.
    FConnectionOpen = true;
    Application->ProcessMessages();
    // A tick that came too early has already switched the timer off, so it is repeated by hand;
    // otherwise the listing would not run.
    if (FTickWaiting) {
        FTickWaiting = false;
        Timer1Timer(Timer1);
    }
}

void TfMain::Timer1Timer(QObject*) {
    // One tick is enough. Switching off first also keeps further ticks from coming in while a
    // message box below is open.
    Timer1->SetEnabled(false);
    if (!FConnectionOpen) {
        FTickWaiting = true;
        return;
    }
    TargetYear = static_cast<uint16_t>(Date().year());
    {
        TStringList tables;
        DB->GetTableNames(tables, false);
        // Searches the joined list of names, so letter case does not matter and a longer name
        // containing this text counts too.
        HasDeadRecords = Pos("DEAD_RECORDS", UpperCase(tables.Text())) > 0;
    }
    lConn->SetCaption("Database:" + lConn->Caption() + " ver7");
    mLog->Lines->Add(lConn->Caption());

    if (!HasDeadRecords) {
        q->SetSQL(kCombinedListing);
    } else {
        q->SetSQL(kSplitListing);
        // SQL Server joins texts with + where the other dialects use ||.
        if (ServerKind == skMSSQL) q->SetSQL(StringReplaceAll(q->SQL(), "||", "+"));
    }
    // The parameter is called 1 in one listing and param1 in the other, so it is reached by
    // position, after SetSQL has created it.
    q->Params().first().SetValue(EncodeDate(TargetYear, 1, 1));
    Screen->SetCursor(crSQLWait);
    q->Open();
    // Reads the listing to its end so that the count covers all of it.
    q->FetchAll();
    const QString count = Format("Az idei évben rögzített darabszám: %d", {q->RecordCount()});
    Application->MessageBox(count, "Figyelem", MB_OK | MB_ICONINFORMATION);
    mLog->Lines->Add(count);
    Screen->SetCursor(crDefault);
    // With no entry this year there is no current row and the id reads as null.
    if (q->Fields(0).IsNull()) {
        Application->MessageBox(
            "Rögzítsen legalább egy levelet az iktatóban, hogy megkaphassa az ÚJÉVI iktatószámot!",
            "Figyelem", MB_OK | MB_ICONERROR);
        Application->Terminate();
    }
    pMessage->setVisible(false);
}

// Year 2024 and serial 7 give 2024/7. TargetYear must be set before the first call.
QString TfMain::NewNumber(int32_t serial) {
    return QString::number(TargetYear) + "/" + QString::number(serial);
}

// The number goes between the quotes unchanged, so it must not contain one; NewNumber yields only
// digits and a slash.
QString TfMain::FrankingUpdate(const QString& number, int32_t frId) {
    return Format("UPDATE franking SET iktato = '%s' WHERE id = %d", {number, frId});
}

void TfMain::Button1Click(QObject*) {
    if (Application->MessageBox("Biztosan módosítsam az évet és újrakezdjem a főszámot?", "Figyelem",
                                MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The argument changes the year that is written, not the entries chosen, since q was filled by
    // the tick. Text that is no integer raises EConvertError here, before a transaction has begun.
    if (Application->ParamCount() >= 1)
        TargetYear = static_cast<uint16_t>(StrToInt(Application->ParamStr(1)));
    // Both routines read from the current row to the end; without this, entries above the row
    // selected in the grid would keep their old numbers.
    q->First();
    if (!HasDeadRecords) RenumberCombined();
    if (HasDeadRecords) RenumberSplit();
}

// Shared end of both routines on an error. The transaction is closed before the message box, so it
// does not stay open while the user reads.
void TfMain::RollBackRun(const Exception& e) {
    DB->Rollback();
    Screen->SetCursor(crDefault);
    mLog->Lines->Add("Error: " + e.Message);
    mLog->Lines->Add("Rolling back...");
    Application->MessageBox("Hiba: " + e.Message, "Hiba", MB_OK | MB_ICONERROR);
}

// Commits as soon as the last row is done, whereas RenumberSplit asks the user first.
void TfMain::RenumberCombined() {
    try {
        DB->StartTransaction();
        qGeneral->SetSQL("UPDATE iktato SET iktatoszam = :0 WHERE id = :1");
        // Prepared once, then run for each row with new values.
        qGeneral->Prepare();
        int32_t serial = 1;
        Screen->SetCursor(crSQLWait);
        while (!q->Eof()) {
            const QString number = NewNumber(serial);
            qGeneral->Params()[0].SetValue(number);
            qGeneral->Params()[1].SetValue(q->FieldByName("id").Value);
            qGeneral->ExecSQL();
            // An entry without a franking row must not touch the row that happens to have id 0.
            const TField frId = q->FieldByName("fr_id");
            if (!frId.IsNull()) {
                // Uses a query of its own, because new SQL in qGeneral would replace the prepared
                // update that the next row needs.
                qFranking->SetSQL(FrankingUpdate(number, frId.AsInteger()));
                qFranking->ExecSQL();
            }
            q->Next();
            // An entry takes a serial even without a franking row: if the second of three has
            // none, the franking rows get 1 and 3.
            ++serial;
        }
        DB->Commit();
        Screen->SetCursor(crDefault);
    } catch (const Exception& e) {
        RollBackRun(e);
    }
}

void TfMain::RenumberSplit() {
    Screen->SetCursor(crSQLWait);
    int32_t serial = 1;
    try {
        DB->StartTransaction();
        while (!q->Eof()) {
            const TField idField = q->FieldByName("id");
            // An empty id reads as 0, and the update would renumber the row whose id is 0.
            if (idField.IsNull())
                throw EDatabaseError(Format("Field '%s' must have a value", {idField.FieldName}));
            const int32_t id = idField.AsInteger();
            // ikt_alszam is left alone: an entry 2023/15/2 that comes first becomes 2024/1/2.
            qGeneral->SetSQL(Format("UPDATE iktato SET ikt_ev = %d, ikt_sorszam = %d WHERE id = %d",
                                    {TargetYear, serial, id}));
            qGeneral->ExecSQL();
            const TField frId = q->FieldByName("fr_id");
            if (!frId.IsNull()) {
                qGeneral->SetSQL(FrankingUpdate(NewNumber(serial), frId.AsInteger()));
                qGeneral->ExecSQL();
            }
            ++serial;
            q->Next();
        }
        // After the loop serial is the next free number: three entries leave it at 4, so count is
        // 3; an empty listing gives 0.
        const int32_t count = serial - 1;
        // A generator holds the last number used, so the next step of one gives count + 1.
        if (ServerKind == skInterBase) {
            qGeneral->SetSQL(Format("SET GENERATOR gen_id_ikt_sorszam TO %d", {count}));
            qGeneral->ExecSQL();
        }
        if (ServerKind == skMSSQL) {
            qGeneral->SetSQL(
                Format("UPDATE sequences SET sequence_id = %d WHERE seq = 'id_ikt_sorszam'", {count}));
            qGeneral->ExecSQL();
        }
        if (ServerKind == skPostgreSQL) {
            // RESTART WITH names the next number to hand out, not the last one used: after three
            // entries it is 4.
            qGeneral->SetSQL(Format("ALTER SEQUENCE seq_ikt_sorszam RESTART WITH %d", {count + 1}));
            qGeneral->ExecSQL();
        }
        // Reads the rows again inside the open transaction, so the grid shows the new numbers
        // before the user decides.
        q->Close();
        q->Open();
        Screen->SetCursor(crDefault);
        if (Application->MessageBox("Véglegesítsem a módosításokat?", "Figyelem",
                                    MB_YESNO | MB_ICONQUESTION) == IDYES) {
            DB->Commit();
            mLog->Lines->Add("Commit.");
            Application->MessageBox("Az trasvold átvezetve!", "Siker", MB_OK | MB_ICONINFORMATION);
        } else {
            DB->Rollback();
            mLog->Lines->Add("Rollback.");
            Application->MessageBox("Az trasvold visszavonva!", "Vissavonás", MB_OK | MB_ICONINFORMATION);
        }
    } catch (const Exception& e) {
        RollBackRun(e);
    }
    // Reached after commit, rollback and a handled error alike; after a rollback the rows read
    // above no longer match the database.
    q->Close();
    q->Open();
}
