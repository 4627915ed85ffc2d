#pragma once
#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <QVector>

class TDataSource;
class TQuery;

struct TColumn {
    QString FieldName;
    QString Title;
    int Width = 64;
};

// The grid's view of its data source: one row per row read, one column per grid column.
class TDBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDBGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    // Dates and times as the platform shows them under Hungarian regional settings: year first, each
    // part closed by a dot, the hour without a leading zero.
    static constexpr QStringView DateTimeFormat = u"yyyy.MM.dd. H:mm:ss";
    static constexpr QStringView DateFormat = u"yyyy.MM.dd.";
    void SetDataSource(TDataSource* source);
    void SetColumns(const QVector<TColumn>& columns);
    const QVector<TColumn>& Columns() const { return FColumns; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void CurrentRowChanged(int row);

private:
    void Attach();
    void Reload();
    void ShowCurrentRow();
    TQuery* DataSet() const;

    QPointer<TDataSource> FSource;
    QPointer<TQuery> FAttached;
    QVector<TColumn> FColumns;
    QVector<int> FFieldIndex; // per grid column, the query's field, or -1
    int FRows = 0;
    int FMarkedRow = -1; // the row the vertical header marks as current
    bool FMovePending = false;
};
