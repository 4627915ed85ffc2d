#pragma once
#include <QObject>
#include <QTimer>

// Armed as soon as it is created: enabled, 1000 ms.
class TTimer : public QObject {
    Q_OBJECT
public:
    // Raises EOutOfResources "Not enough timers available" when the system gives no timer.
    explicit TTimer(QObject* owner = nullptr);
    static constexpr int kInterval = 1000; // ms
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    int Interval() const { return kInterval; }

signals:
    void OnTimer(QObject* Sender);

private:
    void Update();
    QTimer FTimer;
    bool FEnabled = true;
};
