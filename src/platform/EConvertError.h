#pragma once
#include "platform/Exception.h"

// Raised when a text could not be converted.
class EConvertError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EConvertError"); }
};
