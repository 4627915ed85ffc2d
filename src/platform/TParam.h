#pragma once
#include <QString>
#include <QVariant>

// One positional parameter of a query, named by its placeholder. It takes the type of the value set.
class TParam {
public:
    QString Name;
    QVariant Value;
    bool Bound = false;

    void SetValue(const QVariant& value) {
        Value = value;
        Bound = true;
    }
};
