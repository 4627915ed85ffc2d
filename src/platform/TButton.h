#pragma once
#include <QPushButton>

// A push button; with WordWrap its caption is broken over lines to fit the button's width.
class TButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QString caption READ Caption WRITE setCaption)
    Q_PROPERTY(bool wordWrap READ WordWrap WRITE setWordWrap)
public:
    explicit TButton(QWidget* parent = nullptr);
    QString Caption() const { return FCaption; }
    void setCaption(const QString& caption);
    bool WordWrap() const { return FWordWrap; }
    void setWordWrap(bool wrap);

signals:
    void OnClick(QObject* Sender);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Relayout();
    QString FCaption;
    bool FWordWrap = false;
};
