#pragma once
#include "platform/Exception.h"
#include "platform/TDataSource.h"
#include "platform/TDatabase.h"
#include "platform/TForm.h"
#include "platform/TIniFile.h"
#include "platform/TQuery.h"
#include "platform/TTimer.h"
#include "ui_fMain_.h"

#include <cstdint>

enum TServerKind : uint8_t { skOracle, skInterBase, skMSSQL, skODBC, skPostgreSQL };

// The main window: its components come from the stored layout, its behaviour is its five handlers.
class TfMain : public TForm, public Ui::TfMain {
    Q_OBJECT
public:
    explicit TfMain(QWidget* parent = nullptr);
    ~TfMain() override;

    TDatabase* DB;
    TQuery* q;
    TDataSource* dsq;
    TQuery* qGeneral;
    TQuery* qFranking;
    TTimer* Timer1;

public slots:
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void Timer1Timer(QObject* Sender);
    void FormClose(QObject* Sender, TCloseAction& Action);
    void FormActivate(QObject* Sender);

private:
    void RenumberCombined();
    void RenumberSplit();
    void RollBackRun(const Exception& e);
    static QString NewNumber(int32_t serial);
    static QString FrankingUpdate(const QString& number, int32_t frId);

    // The listing waits for activation to open the connection; after a fatal start it never runs.
    bool FConnectionOpen = false;
    bool FTickWaiting = false;
};

extern TfMain* fMain;
extern TIniFile* IniFile;
extern TServerKind ServerKind;
extern uint16_t TargetYear;
extern bool HasDeadRecords;
