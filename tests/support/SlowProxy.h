#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

// A TCP relay on 127.0.0.1 that holds each new connection for a while before it passes bytes on to
// the real server: a database connection that takes that long to open.
class SlowProxy {
public:
    SlowProxy(uint16_t targetPort, int delayMs);
    ~SlowProxy();
    uint16_t Port() const { return FPort; }

private:
    void Serve();
    int FListen = -1;
    uint16_t FPort = 0;
    uint16_t FTarget;
    int FDelayMs;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
