/*
 * Stores the query before signalling, because listeners read it back through DataSet().
 */
#include "platform/TDataSource.h"

#include "platform/TQuery.h"

void TDataSource::SetDataSet(TQuery* dataSet) {
    FDataSet = dataSet;
    emit DataSetChanged();
}
