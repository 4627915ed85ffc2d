/*
 * Keeps a replaceable link to a query and signals each assignment.
 */
#pragma once
#include <QObject>
#include <QPointer>

class TQuery;

// Links a data-aware control to its query.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr) : QObject(owner) {}
    TQuery* DataSet() const { return FDataSet; }
    void SetDataSet(TQuery* dataSet);

signals:
    void DataSetChanged();

private:
    // Not owned; reads as null once the query is destroyed.
    QPointer<TQuery> FDataSet;
};
