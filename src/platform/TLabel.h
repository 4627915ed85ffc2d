#pragma once
#include <QLabel>

// A label whose width follows its text.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) {
        setText(caption);
        resize(sizeHint().width(), height());
    }
};
