#include "platform/TQuery.h"

#include "platform/EDBEngineError.h"
#include "platform/EDatabaseError.h"
#include "platform/TDatabase.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace {
bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Decimal columns are read as their exact text: a whole number becomes a 64-bit integer, so that an id
// beyond the 53 bits of a double keeps its value; any other number becomes a double.
QVariant ExactNumber(const QVariant& value) {
    if (value.isNull()) return QVariant(QMetaType::fromType<double>());
    bool ok = false;
    const qlonglong whole = value.toString().toLongLong(&ok);
    if (ok) return whole;
    const double number = value.toString().toDouble(&ok);
    return ok ? QVariant(number) : value;
}
} // namespace

TQuery::TQuery(QObject* owner) : QObject(owner) {}

TQuery::~TQuery() = default;

QString TQuery::ParsePlaceholders(const QString& text, QStringList* names) {
    QString out;
    out.reserve(text.size());
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            out.append(c);
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            out.append(c);
        } else if (c == u':' && i + 1 < text.size() && text.at(i + 1) == u':') {
            out.append(QStringLiteral("::")); // a cast, not a placeholder
            ++i;
        } else if (c == u':' && i + 1 < text.size() && IsNameChar(text.at(i + 1))) {
            qsizetype end = i + 1;
            while (end < text.size() && IsNameChar(text.at(end)))
                ++end;
            if (names) names->append(text.mid(i + 1, end - i - 1));
            out.append(u'?');
            i = end - 1;
        } else {
            out.append(c);
        }
    }
    return out;
}

void TQuery::SetSQL(const QString& text) {
    Close();
    FPrepared.reset();
    FSQL.Clear();
    QString body = text;
    if (body.endsWith(QStringLiteral("\r\n"))) body.chop(2);
    for (const QString& line : body.split(QStringLiteral("\r\n")))
        FSQL.Add(line);
    QStringList names;
    FServerText = ParsePlaceholders(FSQL.Lines().join(u'\n'), &names);
    QList<TParam> params;
    for (const QString& name : names) {
        TParam p;
        p.Name = name;
        for (const TParam& old : FParams)
            if (old.Name.compare(name, Qt::CaseInsensitive) == 0) p = old;
        params.append(p);
    }
    FParams = params;
}

TDatabase& TQuery::Database() const {
    TDatabase* db = TDatabase::FindDatabase(DatabaseName);
    if (!db) throw EDatabaseError(QStringLiteral("Unknown database: %1").arg(DatabaseName));
    if (!db->Connected()) throw EDatabaseError(QStringLiteral("Database %1 is not open").arg(DatabaseName));
    return *db;
}

void TQuery::RaiseFrom(const QSqlQuery& query, const QString& fallback) const {
    RaiseError(query.lastError(), fallback);
}

void TQuery::RaiseError(const QSqlError& error, const QString& fallback) {
    const QString text = error.text().trimmed();
    throw EDBEngineError(text.isEmpty() ? fallback : text);
}

void TQuery::BindParams(QSqlQuery& query) const {
    for (int i = 0; i < FParams.size(); ++i)
        query.bindValue(i, FParams.at(i).Value);
}

QSqlQuery TQuery::NewStatement() const {
    if (FServerText.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("No SQL statement available"));
    QSqlQuery query(Database().Connection());
    query.setForwardOnly(true);
    return query;
}

void TQuery::Prepare() {
    QSqlQuery query = NewStatement();
    TDatabase::Trace(QStringLiteral("prepare"), FServerText);
    if (!query.prepare(FServerText)) RaiseFrom(query, QStringLiteral("Cannot prepare the statement"));
    FPrepared = std::move(query);
}

void TQuery::ExecSQL() {
    Close();
    if (!FPrepared && FParams.isEmpty()) {
        // Nothing to bind: one call of the driver prepares the text and runs it. Over ODBC that spares
        // the server a round trip for the preparation and another for its release.
        QSqlQuery query = NewStatement();
        TDatabase::Trace(QStringLiteral("execute"), FServerText);
        if (!query.exec(FServerText)) RaiseFrom(query, QStringLiteral("The statement failed"));
        return;
    }
    const bool once = !FPrepared;
    if (once) Prepare();
    BindParams(*FPrepared);
    TDatabase::Trace(QStringLiteral("execute"), FServerText);
    const bool ok = FPrepared->exec();
    if (!ok) {
        const QSqlError error = FPrepared->lastError();
        if (once) FPrepared.reset();
        RaiseError(error, QStringLiteral("The statement failed"));
    }
    if (once) FPrepared.reset();
}

void TQuery::Open() {
    if (FActive) return;
    QSqlQuery query = NewStatement();
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    TDatabase::Trace(QStringLiteral("open"), FServerText);
    if (!query.prepare(FServerText)) RaiseFrom(query, QStringLiteral("Cannot prepare the statement"));
    BindParams(query);
    if (!query.exec()) RaiseFrom(query, QStringLiteral("Cannot open the query"));
    FFieldNames.clear();
    FDoubleFields.clear();
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        FFieldNames.append(record.fieldName(i));
        FDoubleFields.append(record.field(i).metaType().id() == QMetaType::Double);
    }
    // The whole result is read at once, so that the grid shows it all and no server cursor stays
    // open while other statements run.
    FRows.clear();
    while (query.next()) {
        QList<QVariant> row;
        row.reserve(FFieldNames.size());
        for (int i = 0; i < FFieldNames.size(); ++i) {
            const QVariant value = query.value(i);
            const bool decimalText = FDoubleFields.at(i) && value.metaType().id() == QMetaType::QString;
            row.append(decimalText ? ExactNumber(value) : value);
        }
        FRows.append(std::move(row));
    }
    const QSqlError error = query.lastError();
    query.finish();
    FFetchError = QString();
    if (error.isValid()) {
        const QString text = error.text().trimmed();
        FFetchError = text.isEmpty() ? QStringLiteral("Cannot fetch the next row") : text;
        if (FRows.isEmpty()) {
            // Not even the first row could be read: the open itself has failed, and the query stays closed.
            const QString failure = FFetchError;
            Close();
            throw EDBEngineError(failure);
        }
    }
    FActive = true;
    FCurrent = 0;
    FAtEnd = FRows.isEmpty();
    emit DataChanged();
    emit CurrentRowChanged(FCurrent);
    // A failure part-way leaves the rows read so far.
    if (!FFetchError.isNull()) throw EDBEngineError(FFetchError);
}

void TQuery::Close() {
    const bool was = FActive;
    FActive = false;
    FAtEnd = false;
    FFetchError = QString();
    FRows.clear();
    FFieldNames.clear();
    FDoubleFields.clear();
    FCurrent = 0;
    if (was) emit DataChanged();
}

void TQuery::CheckActive() const {
    if (!FActive) throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TQuery::First() {
    CheckActive();
    FCurrent = 0;
    FAtEnd = FRows.isEmpty();
    emit CurrentRowChanged(FCurrent);
}

void TQuery::Next() {
    CheckActive();
    if (FAtEnd) return;
    if (FCurrent + 1 < FRows.size()) {
        ++FCurrent;
    } else {
        // The reading stopped at a row that the engine could not give: asking for it fails again.
        if (!FFetchError.isNull()) throw EDBEngineError(FFetchError);
        FAtEnd = true;
    }
    emit CurrentRowChanged(FCurrent);
}

bool TQuery::Eof() const {
    return !FActive || FAtEnd;
}

void TQuery::FetchAll() {
    CheckActive();
    // Open has read every row there was to read; what is left is the error that stopped it, if any.
    if (!FFetchError.isNull()) throw EDBEngineError(FFetchError);
}

int TQuery::RecordCount() const {
    CheckActive();
    return RowCount();
}

TField TQuery::Fields(int index) const {
    CheckActive();
    if (index < 0 || index >= FFieldNames.size())
        throw EDatabaseError(QStringLiteral("Field index out of range"));
    const QVariant value = FRows.isEmpty() ? QVariant() : FRows.at(FCurrent).at(index);
    return TField(FFieldNames.at(index), value);
}

TField TQuery::FieldByName(const QString& name) const {
    CheckActive();
    for (int i = 0; i < FFieldNames.size(); ++i)
        if (FFieldNames.at(i).compare(name, Qt::CaseInsensitive) == 0) return Fields(i);
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}
