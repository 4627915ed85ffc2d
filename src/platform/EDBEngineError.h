#pragma once
#include "platform/EDatabaseError.h"

// Raised when the database engine or server reported an error.
class EDBEngineError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
    QString ClassName() const override { return QStringLiteral("EDBEngineError"); }
};
