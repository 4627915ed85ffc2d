#include "platform/TField.h"

#include "platform/EConvertError.h"

#include <cmath>
#include <limits>

int32_t TField::AsInteger() const {
    if (IsNull()) return 0;
    bool ok = false;
    const qlonglong v = Value.toLongLong(&ok);
    if (!ok || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        // A decimal column may come as text or double: take it when it holds a whole 32-bit number.
        const double d = Value.toDouble(&ok);
        if (ok && d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max() &&
            d == std::trunc(d))
            return static_cast<int32_t>(d);
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                                .arg(Value.toString(), FieldName));
    }
    return static_cast<int32_t>(v);
}
