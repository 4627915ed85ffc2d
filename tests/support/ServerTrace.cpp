/*
 * Puts a recording lambda in TDatabase::TraceHook; it captures this, so the destructor must
 * restore the previous hook, which gets no events in the meantime.
 */
#include "support/ServerTrace.h"

#include "platform/TDatabase.h"

ServerTrace::ServerTrace(Watcher watcher) : FWatcher(std::move(watcher)), FPrevious(TDatabase::TraceHook) {
    TDatabase::TraceHook = [this](const QString& event, const QString& sql) {
        if (FWatcher) FWatcher(event, sql);
        FEvents << (sql.isEmpty() ? event : event + QStringLiteral(": ") + sql);
    };
}

ServerTrace::~ServerTrace() {
    TDatabase::TraceHook = FPrevious;
}

void ServerTrace::Clear() {
    FEvents.clear();
}
