#pragma once
#include "platform/TStringList.h"

#include <QPlainTextEdit>

// A multi-line text whose lines are a string list.
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);
    TStringList* const Lines;

private:
    TStringList FLines;
};
