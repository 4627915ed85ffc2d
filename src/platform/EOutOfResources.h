#pragma once
#include "platform/Exception.h"

// Raised when the system has no resource of a kind left, such as a timer.
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EOutOfResources"); }
};
