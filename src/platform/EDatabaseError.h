#pragma once
#include "platform/Exception.h"

// Raised when a data set or connection refused an operation.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EDatabaseError"); }
};
