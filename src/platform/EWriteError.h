#pragma once
#include "platform/Exception.h"

// Raised when a stream wrote fewer bytes than asked.
class EWriteError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EWriteError"); }
};
