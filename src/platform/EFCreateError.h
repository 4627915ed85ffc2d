#pragma once
#include "platform/Exception.h"

// Raised when a file could not be created.
class EFCreateError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EFCreateError"); }
};
