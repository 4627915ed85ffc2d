#include "platform/TDBGrid.h"

#include <QHeaderView>

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent) {
    setModel(&FModel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTabKeyNavigation(false);
    // A text wider than its cell is cut at the cell's edge, not shortened with "...".
    setTextElideMode(Qt::ElideNone);
    horizontalHeader()->setTextElideMode(Qt::ElideNone);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setFixedWidth(14);
    // A model reset forgets the section sizes: keep the columns' widths.
    connect(&FModel, &QAbstractItemModel::modelReset, this, &TDBGrid::ApplyWidths);
    connect(&FModel, &TDBGridModel::CurrentRowChanged, this, [this](int row) {
        if (row >= 0 && row < FModel.rowCount()) setCurrentIndex(FModel.index(row, 0));
    });
}

void TDBGrid::SetColumns(const QVector<TColumn>& columns) {
    FModel.SetColumns(columns);
    ApplyWidths();
}

void TDBGrid::ApplyWidths() {
    for (int i = 0; i < FModel.Columns().size(); ++i) setColumnWidth(i, FModel.Columns().at(i).Width);
}

QString TDBGrid::CellText(int row, int column) const {
    return FModel.data(FModel.index(row, column), Qt::DisplayRole).toString();
}
