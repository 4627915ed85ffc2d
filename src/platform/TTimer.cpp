/*
 * Emits OnTimer at a fixed interval, under Application->Guard. Construction and SetEnabled both go
 * through Update, which stops the timer first, so enabling it again starts a full new interval.
 */
#include "platform/TTimer.h"

#include "platform/EOutOfResources.h"
#include "platform/TApplication.h"

TTimer::TTimer(QObject* owner) : QObject(owner) {
    FTimer.setTimerType(Qt::PreciseTimer); // coarse timers may fire early
    connect(&FTimer, &QTimer::timeout, this, [this] { Application->Guard([this] { emit OnTimer(this); }); });
    Update();
}

void TTimer::SetEnabled(bool enabled) {
    FEnabled = enabled;
    Update();
}

void TTimer::Update() {
    FTimer.stop();
    if (!FEnabled) return;
    FTimer.start(kInterval);
    if (!FTimer.isActive()) throw EOutOfResources(QStringLiteral("Not enough timers available"));
}
