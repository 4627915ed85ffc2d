/*
 * Presents a query's rows to a Qt view, reading cells from the query on demand and caching the row
 * count, the marked row and the column-to-field map. Changes of source, query or data end in
 * Reload, which resets the model and rebuilds those caches. Row moves take a lighter path: they
 * are merged into one queued ShowCurrentRow, which updates the marker and emits CurrentRowChanged.
 */
#include "platform/TDBGridModel.h"

#include "platform/TDataSource.h"
#include "platform/TQuery.h"

#include <QDateTime>

TQuery* TDBGridModel::DataSet() const {
    return FSource ? FSource->DataSet() : nullptr;
}

void TDBGridModel::SetDataSource(TDataSource* source) {
    if (FSource) disconnect(FSource, nullptr, this, nullptr);
    FSource = source;
    if (FSource) connect(FSource, &TDataSource::DataSetChanged, this, &TDBGridModel::Attach);
    Attach();
}

void TDBGridModel::SetColumns(const QVector<TColumn>& columns) {
    FColumns = columns;
    Reload();
}

void TDBGridModel::Attach() {
    // DataSet() already gives the new query here, so FAttached remembers which one to disconnect;
    // otherwise the old query would go on triggering reloads.
    if (FAttached) disconnect(FAttached, nullptr, this, nullptr);
    FAttached = DataSet();
    if (FAttached) {
        connect(FAttached, &TQuery::DataChanged, this, &TDBGridModel::Reload);
        // A loop over the rows moves the query many times before anything is painted: the view
        // follows once the event loop runs again, to the row the query then stands on.
        connect(FAttached, &TQuery::CurrentRowChanged, this, [this](int) {
            if (FMovePending) return;
            FMovePending = true;
            QMetaObject::invokeMethod(this, &TDBGridModel::ShowCurrentRow, Qt::QueuedConnection);
        });
    }
    Reload();
}

void TDBGridModel::Reload() {
    beginResetModel();
    TQuery* q = DataSet();
    FRows = q && q->Active() ? q->RowCount() : 0;
    FMarkedRow = q && q->Active() ? q->CurrentRow() : -1;
    FFieldIndex.clear();
    for (const TColumn& c : FColumns) {
        // Names match without regard to case, and -1 leaves the column blank. If two fields share
        // the name the last one wins, as the scan does not stop at a match.
        int index = -1;
        if (q && q->Active())
            for (int i = 0; i < q->FieldNames().size(); ++i)
                if (q->FieldNames().at(i).compare(c.FieldName, Qt::CaseInsensitive) == 0) index = i;
        FFieldIndex.append(index);
    }
    endResetModel();
}

void TDBGridModel::ShowCurrentRow() {
    // Cleared first, so that a move made by a CurrentRowChanged listener queues another update.
    FMovePending = false;
    TQuery* q = DataSet();
    const int row = q && q->Active() ? q->CurrentRow() : -1;
    // Only the rows that lose and gain the row marker change: a range over all rows would cost the
    // view a pass over every row.
    const int previous = FMarkedRow;
    FMarkedRow = row;
    // When the marker goes from row 2 to row 5, headers 2 and 5 are refreshed; if it stays put,
    // the second signal alone is sent.
    if (previous >= 0 && previous < FRows && previous != row)
        emit headerDataChanged(Qt::Vertical, previous, previous);
    if (row >= 0 && row < FRows) emit headerDataChanged(Qt::Vertical, row, row);
    emit CurrentRowChanged(row);
}

int TDBGridModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : FRows;
}

int TDBGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return QVariant();
    TQuery* q = DataSet();
    const int field = FFieldIndex.value(index.column(), -1);
    // Checked against the live query, as FRows and the field map date from the last Reload.
    if (!q || !q->Active() || field < 0 || index.row() >= q->RowCount()) return QVariant();
    const QVariant v = q->Cell(index.row(), field);
    if (v.isNull()) return QString();
    if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime().toString(DateTimeFormat);
    if (v.metaType().id() == QMetaType::QDate) return v.toDate().toString(DateFormat);
    return v.toString();
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Horizontal)
        return section < FColumns.size() ? FColumns.at(section).Title : QVariant();
    TQuery* q = DataSet();
    return q && q->Active() && q->CurrentRow() == section ? QStringLiteral("\u25B6") : QString();
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
