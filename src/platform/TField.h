#pragma once
#include <QString>
#include <QVariant>

// A field of the current row of an open query: its name and value in the column's own type.
class TField {
public:
    TField(QString name, QVariant value) : FieldName(std::move(name)), Value(std::move(value)) {}

    bool IsNull() const { return Value.isNull() || !Value.isValid(); }
    QString AsString() const { return IsNull() ? QString() : Value.toString(); }
    // 0 for an empty value. Raises EConvertError for a value that is no 32-bit integer.
    int32_t AsInteger() const;

    QString FieldName;
    QVariant Value;
};
