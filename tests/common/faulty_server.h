#pragma once

// A server on 127.0.0.1 that misbehaves on purpose, for the updater's fault tests: to every
// request it sends the same bytes (a response head and part of a body, as the test wrote
// them), then either closes the connection or holds it open, saying nothing more, until the
// server stops. Raw sockets, so nothing smooths the fault over.

#include "loopback_listener.h"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane::testing {

class FaultyServer {
  public:
    enum class After { Close, Stall };

    FaultyServer(std::string reply, After after) : m_reply(std::move(reply)), m_after(after) {
        const auto listener = listen_on_loopback();
        m_listener = listener.fd;
        if (listener.port == 0)
            return;
        m_port = listener.port;
        m_thread = std::thread([this] { serve(); });
    }
    ~FaultyServer() {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    FaultyServer(const FaultyServer&) = delete;
    FaultyServer& operator=(const FaultyServer&) = delete;

    // 0 when it could not listen.
    int port() const { return m_port; }
    // The connections taken so far.
    int connections() const { return m_connections.load(); }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    // "Content-Length: N" with the head of a 200 response.
    static std::string head(size_t content_length) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
               std::to_string(content_length) + "\r\n\r\n";
    }
    static std::string chunked_head() {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: "
               "chunked\r\n\r\n";
    }

  private:
    // One thread polls the listener and every held connection, so stopping never waits on a
    // blocked read.
    void serve() {
        std::vector<int> held;
        while (!m_stopping) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            ++m_connections;
            read_request_head(client);
            size_t sent = 0;
            while (sent < m_reply.size()) {
                ssize_t n = ::send(client, m_reply.data() + sent, m_reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            if (m_after == After::Close)
                ::close(client);
            else
                held.push_back(client);
        }
        for (int client : held)
            ::close(client);
    }

    void read_request_head(int client) {
        std::string head;
        char c;
        while (!m_stopping && head.find("\r\n\r\n") == std::string::npos) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            if (::recv(client, &c, 1, 0) != 1)
                return;
            head += c;
        }
    }

    std::string m_reply;
    After m_after;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

} // namespace orvane::testing
