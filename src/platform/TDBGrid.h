#pragma once
#include "platform/TDBGridModel.h"

#include <QTableView>

// A read-only grid of a data source, with row select, several rows at once, resizable columns.
class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    void SetDataSource(TDataSource* source) { FModel.SetDataSource(source); }
    void SetColumns(const QVector<TColumn>& columns);
    const QVector<TColumn>& Columns() const { return FModel.Columns(); }
    // The text the grid shows in a cell.
    QString CellText(int row, int column) const;

private:
    void ApplyWidths();
    TDBGridModel FModel;
};
