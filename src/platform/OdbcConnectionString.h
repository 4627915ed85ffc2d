// How TDatabase builds the ODBC connection string of a driver name and its parameters. Internal to
// TDatabase.cpp; declared here only for its tests.
#pragma once
#include "platform/TStringList.h"

#include <QString>

// Quotes a value so that it cannot end its attribute; a value that cannot is left as it is.
QString OdbcQuoted(const QString& value);
// DRIVER=, then DSN=, UID= and PWD= from "ODBC DSN", "USER NAME" and "PASSWORD"; empty ones are left out.
QString OdbcConnectionString(const QString& driverName, const TStringList& params);
