#pragma once
#include "platform/TField.h"
#include "platform/TParam.h"
#include "platform/TStringList.h"

#include <QList>
#include <QObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class TDatabase;

// An SQL statement on the connection named by DatabaseName. Placeholders ":name" become positional
// markers; an open query holds its rows as read from the server and walks them from the first.
class TQuery : public QObject {
    Q_OBJECT
public:
    explicit TQuery(QObject* owner = nullptr);
    ~TQuery() override;

    QString DatabaseName;

    // The whole statement: replaces it, closes the query, drops its preparation and rebuilds Params.
    void SetSQL(const QString& text);
    // Its lines, each followed by CR LF.
    QString SQL() const { return FSQL.Text(); }
    // The text as sent to the server, with "?" for each placeholder.
    const QString& ServerText() const { return FServerText; }
    QList<TParam>& Params() { return FParams; }

    void Prepare();
    void ExecSQL();

    void Open();
    void Close();
    bool Active() const { return FActive; }
    void First();
    void Next();
    bool Eof() const;
    // The rows are all read by Open: this raises again the error that stopped that reading part-way,
    // and otherwise does nothing.
    void FetchAll();
    int RecordCount() const;
    TField FieldByName(const QString& name) const;
    TField Fields(int index) const;
    int FieldCount() const { return static_cast<int>(FFieldNames.size()); }
    const QStringList& FieldNames() const { return FFieldNames; }

    // For the grid: the rows read so far and the current one.
    int RowCount() const { return static_cast<int>(FRows.size()); }
    QVariant Cell(int row, int column) const { return FRows.at(row).at(column); }
    int CurrentRow() const { return FCurrent; }

    // Splits a statement into the server's text and the names of its placeholders, in order.
    static QString ParsePlaceholders(const QString& text, QStringList* names);

signals:
    void DataChanged();
    void CurrentRowChanged(int row);

private:
    TDatabase& Database() const;
    // A forward-only statement on the connection; raises when there is no text to run.
    QSqlQuery NewStatement() const;
    void BindParams(QSqlQuery& query) const;
    void CheckActive() const;
    [[noreturn]] void RaiseFrom(const QSqlQuery& query, const QString& fallback) const;
    [[noreturn]] static void RaiseError(const QSqlError& error, const QString& fallback);

    TStringList FSQL;
    QString FServerText;
    QList<TParam> FParams;
    std::optional<QSqlQuery> FPrepared;
    bool FActive = false;
    bool FAtEnd = false;
    // The engine's message when the reading of the result stopped at a row it could not give.
    QString FFetchError;
    QStringList FFieldNames;
    QList<bool> FDoubleFields; // per field: the driver reports it as a double (decimal columns)
    QList<QList<QVariant>> FRows;
    int FCurrent = 0;
};
