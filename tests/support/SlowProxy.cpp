/*
 * Forwards loopback connections to a target port after a delay. One thread accepts, and each
 * connection gets a thread that waits, connects onward and copies bytes; all of them watch FStop,
 * which the destructor sets before it joins.
 */
#include "support/SlowProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace {
sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Copies both ways until either side closes or the proxy stops.
void Relay(int a, int b, const std::atomic<bool>& stop) {
    char buf[16384];
    while (!stop) {
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        // The 100 ms timeout lets the loop see stop even when both sides are silent.
        if (poll(fds, 2, 100) < 0) return;
        for (int i = 0; i < 2; ++i) {
            // A hang-up or error also leads to read, whose result of 0 or less ends the relay.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) return;
            // write may take only part of the data, so the rest is sent from off onward.
            for (ssize_t off = 0; off < n;) {
                const ssize_t w = write(fds[1 - i].fd, buf + off, static_cast<size_t>(n - off));
                if (w <= 0) return;
                off += w;
            }
        }
    }
}
} // namespace

SlowProxy::SlowProxy(uint16_t targetPort, int delayMs) : FTarget(targetPort), FDelayMs(delayMs) {
    FListen = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system choose a free port, which getsockname reports after the bind.
    sockaddr_in a = Loopback(0);
    if (FListen < 0 || bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(FListen, 4) != 0)
        return;
    socklen_t len = sizeof a;
    getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    FThread = std::thread([this] { Serve(); });
}

SlowProxy::~SlowProxy() {
    FStop = true;
    // No thread was started if the setup failed. The listening socket is closed only after the
    // join, since Serve still polls it.
    if (FThread.joinable()) FThread.join();
    if (FListen >= 0) close(FListen);
}

void SlowProxy::Serve() {
    std::vector<std::thread> relays;
    while (!FStop) {
        pollfd p{FListen, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const int client = accept(FListen, nullptr, nullptr);
        if (client < 0) continue;
        // The client is already connected while the delay runs; what it sends waits in the socket
        // until Relay reads it.
        relays.emplace_back([this, client] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(FDelayMs);
            while (!FStop && std::chrono::steady_clock::now() < until)
                usleep(10000);
            const int server = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = Loopback(FTarget);
            if (server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                Relay(client, server, FStop);
            if (server >= 0) close(server);
            close(client);
        });
    }
    // The relay threads use this object, and destroying a std::thread that is still joinable would
    // terminate the process.
    for (std::thread& t : relays)
        t.join();
}
