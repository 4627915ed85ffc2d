/*
 * A group box that adds only its own type to QGroupBox.
 */
#pragma once
#include <QGroupBox>

class TGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit TGroupBox(QWidget* parent = nullptr) : QGroupBox(parent) {}
};
