#include "platform/TDBGrid.h"

#include <QHeaderView>

namespace {
// A row holds the text, 3 pixels of space and the row line below it, as the platform's grid sizes it.
constexpr int RowPadding = 4;
// The indicator column holds the current row's marker and the header's margins, nothing more.
constexpr int IndicatorWidth = 14;
} // namespace

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent) {
    setModel(&FModel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTabKeyNavigation(false);
    // A text wider than its cell is cut at the cell's edge, on its one line, not shortened with "...".
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    horizontalHeader()->setTextElideMode(Qt::ElideNone);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + RowPadding);
    verticalHeader()->setFixedWidth(IndicatorWidth);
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
    for (int i = 0; i < FModel.Columns().size(); ++i)
        setColumnWidth(i, FModel.Columns().at(i).Width);
}

QString TDBGrid::CellText(int row, int column) const {
    return FModel.data(FModel.index(row, column), Qt::DisplayRole).toString();
}
