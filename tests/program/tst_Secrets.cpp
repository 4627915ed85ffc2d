// The login of nemor.ini: how its values are quoted for ODBC, and, through whole renumbering runs,
// passwords that hold ";", "{", "}" and "=", and user names with "=", reach the server unchanged and
// add no ODBC attribute; and neither shows anywhere: not in the window, a box (the server's messages of
// refused runs included), the run log or its file, the process's standard output or error, or Qt's
// messages.
#include "fMain_.h"
#include "platform/CodePage.h"
#include "platform/OdbcConnectionString.h"
#include "platform/TApplication.h"
#include "support/LoginRole.h"
#include "support/MessageBoxScript.h"
#include "support/ProgramRun.h"
#include "support/ProgramTexts.h"
#include "support/Registry.h"
#include "support/RegistryDump.h"
#include "support/TestHelpers.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <cstdio>

namespace {
const QString kPgDriver = QStringLiteral("PostgreSQL Unicode");
// Cores that a search finds in whatever form a secret leaks: braced, doubled, cut at a ";".
const QString kUserCore = QStringLiteral("TrvSecretUser");
const QString kPasswordCore = QStringLiteral("TrvSecretPw");

const SaveClock Saved{QTime(11, 0)};

// Every text the window shows now.
QString WindowTexts() {
    QStringList texts{fMain->windowTitle()};
    for (QLabel* l : fMain->findChildren<QLabel*>())
        texts << l->text();
    for (QAbstractButton* b : fMain->findChildren<QAbstractButton*>())
        texts << b->text();
    for (QGroupBox* g : fMain->findChildren<QGroupBox*>())
        texts << g->title();
    return texts.join(u'\n');
}
} // namespace

class tst_Secrets : public QObject {
    Q_OBJECT
private slots:
    void odbcValueQuoting_data();
    void odbcValueQuoting();
    void odbcConnectionString_data();
    void odbcConnectionString();
    void loginReachesTheServerWhole_data();
    void loginReachesTheServerWhole();
    void nothingShowsThroughWholeRuns_data();
    void nothingShowsThroughWholeRuns();
};

// A value of the connection string is braced only when it could end its attribute or lose its outer
// blanks; a closing brace inside is doubled. Drivers keep the braces of any other value as its text.
void tst_Secrets::odbcValueQuoting_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "plain_user"
                           << "plain_user";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("equals signs") << "u=ApplicationName=x"
                                  << "u=ApplicationName=x";
    QTest::newRow("blank inside") << "in side"
                                  << "in side";
    QTest::newRow("semicolon") << "p;UID=postgres"
                               << "{p;UID=postgres}";
    QTest::newRow("opening brace") << "a{b"
                                   << "{a{b}";
    QTest::newRow("closing brace") << "a}b"
                                   << "{a}}b}";
    QTest::newRow("closing brace alone") << "}"
                                         << "{}}}";
    QTest::newRow("braced already") << "{x}"
                                    << "{{x}}}";
    QTest::newRow("leading blank") << " lead"
                                   << "{ lead}";
    QTest::newRow("trailing blank") << "trail "
                                    << "{trail }";
    QTest::newRow("tab at the end") << "tab\t"
                                    << "{tab\t}";
    QTest::newRow("closes a brace first") << "p};ApplicationName=injected;{"
                                          << "{p}};ApplicationName=injected;{}";
}

void tst_Secrets::odbcValueQuoting() {
    QFETCH(QString, value);
    QFETCH(QString, quoted);
    QCOMPARE(OdbcQuoted(value), quoted);
}

// The driver, the data source and the login of nemor.ini's section; an empty value adds no attribute.
void tst_Secrets::odbcConnectionString_data() {
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("expected");
    QTest::newRow("data source only") << "PostgreSQL Unicode" << QStringList{"ODBC DSN=registry"}
                                      << "DRIVER=PostgreSQL Unicode;DSN=registry";
    QTest::newRow("whole login") << "PostgreSQL Unicode"
                                 << QStringList{"ODBC DSN=registry", "USER NAME=u", "PASSWORD=p;q"}
                                 << "DRIVER=PostgreSQL Unicode;DSN=registry;UID=u;PWD={p;q}";
    QTest::newRow("empty password") << "SQLite3" << QStringList{"ODBC DSN=d", "USER NAME=u", "PASSWORD="}
                                    << "DRIVER=SQLite3;DSN=d;UID=u";
    QTest::newRow("no data source") << "SQLite3" << QStringList{"USER NAME= u"} << "DRIVER=SQLite3;UID={ u}";
    QTest::newRow("driver with a semicolon") << "a;b" << QStringList{"ODBC DSN=d"} << "DRIVER={a;b};DSN=d";
}

void tst_Secrets::odbcConnectionString() {
    QFETCH(QString, driver);
    QFETCH(QStringList, params);
    QFETCH(QString, expected);
    TStringList lines;
    for (const QString& line : params)
        lines.Add(line);
    QCOMPARE(OdbcConnectionString(driver, lines), expected);
}

// The program's session on the server, looked at from the fixture's connection while the count box is
// open: the role and database of nemor.ini, and no attribute of its own from inside a value.
void tst_Secrets::loginReachesTheServerWhole_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // psqlODBC takes a braced user name with its braces: a user name can hold "=" but not ";" or braces.
    QTest::newRow("user name with equals signs") << "u=ApplicationName=injected"
                                                 << "p;q";
    QTest::newRow("password with attributes") << "plain_user"
                                              << "p;ApplicationName=injected;UID=postgres";
    QTest::newRow("password that closes a brace first") << "plain_user"
                                                        << "p};ApplicationName=injected;{";
    QTest::newRow("password of braces and equals") << "plain_user"
                                                   << "}{=}}{{==";
}

void tst_Secrets::loginReachesTheServerWhole() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    REQUIRE_CHECKED_LOGINS();
    ProgramFolder folder;
    auto reg = Registry::Create(DbKind::PostgreSQL, Schema::Combined, folder.Path());
    QVERIFY(reg);
    QVERIFY(reg->AddEntry(1, Saved(ThisYear(), 1, 1), "x/1", 1, QVariant()));
    user += QString::number(NextSerial());
    LoginRole role(*reg, user, password);
    QVERIFY(role.Created());
    folder.WriteIni(CodePage::ToCp1250("[General]\r\nServerType=ODBC\r\nDriverName=" + kPgDriver +
                                       "\r\n[ODBC]\r\nODBC DSN=" + reg->DsnName() + "\r\nUSER NAME=" + user +
                                       "\r\nPASSWORD=" + password + "\r\n"));
    MessageBoxScript script;
    QList<QVariantList> sessions;
    script
        .Expect(kNoticeTitle, CountText(1), QMessageBox::Information, MessageBoxScript::OkOnly,
                QMessageBox::Ok,
                [&](QMessageBox*) {
                    sessions = reg->Rows("SELECT usename, datname, application_name FROM pg_stat_activity "
                                         "WHERE pid <> pg_backend_pid() AND datname = current_database()");
                })
        .Do([] { fMain->Close(); });
    QCOMPARE(RunProgram(folder), 0);
    CHECK_SCRIPT(script);
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions.first().value(0).toString(), user);
    QCOMPARE(sessions.first().value(1).toString(), reg->Database());
    QVERIFY2(sessions.first().value(2).toString() != "injected",
             qPrintable(sessions.first().value(2).toString()));
}

// Two runs: one that commits, one that the server refuses; every box answered, the window closed.
// PostgreSQL checks the password; Firebird (embedded) takes the user name as given, and refuses both
// runs: the user may read iktato but not change it. The Firebird server checks the password of its
// user, who has the same rights, and refuses both runs in the same way.
void tst_Secrets::nothingShowsThroughWholeRuns_data() {
    QTest::addColumn<DbKind>("kind");
    QTest::addColumn<Schema>("schema");
    QTest::newRow("PostgreSQL, combined") << DbKind::PostgreSQL << Schema::Combined;
    QTest::newRow("PostgreSQL, split") << DbKind::PostgreSQL << Schema::Split;
    QTest::newRow("Firebird, combined") << DbKind::Firebird << Schema::Combined;
    QTest::newRow("Firebird, split") << DbKind::Firebird << Schema::Split;
    QTest::newRow("Firebird server, combined") << DbKind::FirebirdServer << Schema::Combined;
    QTest::newRow("Firebird server, split") << DbKind::FirebirdServer << Schema::Split;
}

void tst_Secrets::nothingShowsThroughWholeRuns() {
    QFETCH(DbKind, kind);
    QFETCH(Schema, schema);
    if (kind == DbKind::PostgreSQL)
        REQUIRE_CHECKED_LOGINS();
    else
        REQUIRE_REGISTRY(kind);
    ProgramFolder folder;
    auto reg = Registry::Create(kind, schema, folder.Path());
    QVERIFY(reg);
    const int y = ThisYear();
    for (int id : {5, 8})
        QVERIFY(
            schema == Schema::Combined
                ? reg->AddEntry(id, Saved(y, 1, id), QStringLiteral("%1/%2").arg(y - 1).arg(id), 1, id * 10)
                : reg->AddSplitEntry(id, Saved(y, 1, id), y - 1, id, 1, id * 10));
    QVERIFY(reg->AddFranking(50, "old") && reg->AddFranking(80, "old"));
    // A user name may hold "=" but not ";" or braces on psqlODBC (see above); Firebird takes them all,
    // and so does the server for a user of that name.
    const QString user = (reg->IsFirebird() ? "U;{" + kUserCore + "}=" : "u=" + kUserCore + "=") +
                         QString::number(NextSerial());
    const QString password = "p;{" + kPasswordCore + "}=;UID=postgres";
    std::unique_ptr<LoginRole> role;
    if (kind == DbKind::PostgreSQL) {
        role = std::make_unique<LoginRole>(*reg, user, password);
        QVERIFY(role->Created());
        folder.WriteIni(reg->NemorIni(user, password));
    } else if (kind == DbKind::FirebirdServer) {
        QVERIFY(reg->AddLogin(user, password, LoginRights::ReadIktato));
        folder.WriteIni(reg->NemorIni(user, password));
    } else {
        QVERIFY(reg->Exec("GRANT SELECT ON iktato TO PUBLIC"));
        if (schema == Schema::Split) QVERIFY(reg->Exec("GRANT SELECT ON DEAD_RECORDS TO PUBLIC"));
        folder.WriteIni(reg->NemorIni(user, password));
    }

    QList<std::pair<QString, QString>> places;
    const auto look = [&](const QString& when) {
        places.append({"window " + when, WindowTexts()});
        places.append({"run log " + when, fMain->mLog->Lines->Text()});
    };
    MessageBoxScript script;
    script.Expect(kNoticeTitle, CountText(2), QMessageBox::Information, MessageBoxScript::OkOnly,
                  QMessageBox::Ok, [&](QMessageBox*) { look("at the count"); });
    for (int run = 0; run < 2; ++run) {
        const bool refused = reg->IsFirebird() || run == 1;
        script.Do([&, refused] {
            if (refused && kind == DbKind::PostgreSQL)
                QVERIFY(reg->Exec(
                    "ALTER TABLE franking ADD CONSTRAINT refused CHECK (iktato = 'old') NOT VALID"));
            fMain->Button1->click();
        });
        ExpectConfirm(script);
        if (!refused && schema == Schema::Split) {
            script.Expect(kNoticeTitle, kReview, QMessageBox::Question, MessageBoxScript::YesNo,
                          QMessageBox::Yes, [&](QMessageBox*) { look("at the review"); });
            ExpectOutcome(script, true);
        }
        if (refused)
            script.ExpectMatch(kErrorTitle, QRegularExpression("^Hiba: "), QMessageBox::Critical,
                               MessageBoxScript::OkOnly, QMessageBox::Ok,
                               [&](QMessageBox*) { look("at the error"); });
    }
    script.Do([] { fMain->Close(); });
    QByteArray printed;
    {
        OutputCapture capture;
        std::fputs("stdout-probe\n", stdout);
        std::fprintf(stderr, "stderr-probe\n");
        qWarning("qt-probe");
        QCOMPARE(RunProgram(folder, {}, [&] { look("at the end"); }), 0);
        printed = capture.Stop();
    }
    CHECK_SCRIPT(script);
    QVERIFY(printed.contains("stdout-probe") && printed.contains("stderr-probe"));
    QVERIFY(OutputCapture::Messages().contains("qt-probe"));
    places.append({"boxes", script.Seen().join("\n")});
    places.append({"standard output and error", QString::fromLocal8Bit(printed)});
    places.append({"Qt messages", OutputCapture::Messages().join("\n")});
    const QStringList logs = folder.LogFiles();
    QCOMPARE(logs.size(), 1);
    places.append({"log file", CodePage::FromCp1250(folder.ReadLog(logs.first()))});
    for (const QString& secret : {kUserCore, kPasswordCore})
        for (const auto& [where, text] : places)
            QVERIFY2(!text.contains(secret, Qt::CaseInsensitive), qPrintable(where + ": " + text));
}

QTEST_MAIN(tst_Secrets)
#include "tst_Secrets.moc"
