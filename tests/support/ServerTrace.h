// What reaches the server: every statement and transaction step that TDatabase reports to its trace
// hook, as "event: statement" ("start", "commit", "rollback" alone).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The trace hook's one owner in the tests: it holds the hook while it lives and puts back the one it
// found. Nest them as scopes nest: the inner one goes first.
class ServerTrace {
public:
    // Runs at each step before it is recorded: to look at the program's state of that moment, or to act.
    using Watcher = std::function<void(const QString& event, const QString& sql)>;

    explicit ServerTrace(Watcher watcher = {});
    ~ServerTrace();
    ServerTrace(const ServerTrace&) = delete;
    ServerTrace& operator=(const ServerTrace&) = delete;

    // Forgets what came so far.
    void Clear();
    const QStringList& Events() const { return FEvents; }

private:
    QStringList FEvents;
    Watcher FWatcher;
    std::function<void(const QString&, const QString&)> FPrevious;
};
