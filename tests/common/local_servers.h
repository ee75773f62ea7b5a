#pragma once

// Real servers on 127.0.0.1 for the updater's requests: an HTTP or HTTPS server (its
// certificate made by the test) and an HTTP CONNECT proxy that records what it was asked.
// Each listens on a free port and stops with its object.

#include "self_signed_certificate.h"

#include "loopback_listener.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane::testing {

// Call start() before url() or port(): until then the port is 0. After a failed bind it is -1.
class LocalServer {
  public:
    explicit LocalServer(bool tls = false) {
        if (tls) {
            Certificate certificate;
            // If no certificate could be made, m_server stays null and start() answers false.
            if (make_certificate(certificate))
                m_server = std::make_unique<httplib::SSLServer>(certificate.cert, certificate.key);
        } else {
            m_server = std::make_unique<httplib::Server>();
        }
        m_scheme = tls ? "https" : "http";
    }
    ~LocalServer() { stop(); }

    httplib::Server& routes() { return *m_server; }

    // Starts listening (after the routes are set), on `port` when given (a test build of the
    // shell knows its release server's address at build time), else on a free one.
    bool start(int port = 0) {
        if (!m_server || !m_server->is_valid())
            return false;
        // bind_to_port answers a bool and bind_to_any_port a port number or -1; both are brought
        // to one form, where a value above 0 means bound.
        if (port > 0)
            m_port = m_server->bind_to_port("127.0.0.1", port) ? port : -1;
        else
            m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return false;
        // The socket is already bound here, so m_port is final before the thread exists and is not
        // written by it.
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // httplib's stop does nothing until its loop runs, and a loop started after it would
        // never end: the server is running before anyone may stop it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_server->is_running();
    }
    // May be called again, as the destructor does after an explicit stop: the thread is joinable
    // only once.
    void stop() {
        if (m_server)
            m_server->stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    std::string url(const std::string& path) const {
        return m_scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
    }
    int port() const { return m_port; }

  private:
    std::unique_ptr<httplib::Server> m_server;
    std::string m_scheme;
    int m_port = 0;
    std::thread m_thread;
};

// Accepts CONNECT requests and tunnels the bytes; remembers each request's target and
// its Proxy-Authorization header.
class ConnectProxy {
  public:
    // When listening fails, port() stays 0 and no thread is started.
    ConnectProxy() {
        const auto listener = listen_on_loopback();
        m_listener = listener.fd;
        if (listener.port == 0)
            return;
        m_port = listener.port;
        m_thread = std::thread([this] { serve(); });
    }
    ~ConnectProxy() {
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        if (m_thread.joinable())
            m_thread.join();
    }

    int port() const { return m_port; }
    // Answers a copy taken under the lock, since tunnel threads may still be appending.
    std::vector<std::string> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

  private:
    void serve() {
        std::vector<std::thread> tunnels;
        while (!m_stopping) {
            pollfd p{m_listener, POLLIN, 0};
            // The 100 ms limit lets the loop look at m_stopping again even when nobody connects.
            if (::poll(&p, 1, 100) <= 0)
                continue;
            int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            tunnels.emplace_back([this, client] { tunnel(client); });
        }
        // Tunnels use this object's members, so they are joined before serve() ends, and the
        // destructor in turn waits for serve().
        for (auto& t : tunnels)
            t.join();
    }

    void tunnel(int client) {
        std::string head;
        char c;
        // Read byte by byte so that nothing after the blank line is taken: those bytes belong to
        // the tunnel.
        while (head.find("\r\n\r\n") == std::string::npos && ::recv(client, &c, 1, 0) == 1)
            head += c;
        // "CONNECT host:port HTTP/1.1"
        size_t first_space = head.find(' ');
        size_t second_space = head.find(' ', first_space + 1);
        // For "CONNECT a.test:443 HTTP/1.1" the spaces are at 7 and 18, so 10 characters from 8
        // give "a.test:443".
        std::string target = head.substr(first_space + 1, second_space - first_space - 1);
        std::string authorization;
        // 21 is the length of "Proxy-Authorization: "; the value runs to the end of that line. The
        // match is case-sensitive.
        if (size_t at = head.find("Proxy-Authorization: "); at != std::string::npos)
            authorization = head.substr(at + 21, head.find("\r\n", at) - at - 21);
        {
            // Recorded before connecting, so refused requests appear too, as "CONNECT a.test:443
            // Basic abc", or without the last part when no such header came.
            std::lock_guard lock(m_mutex);
            m_requests.push_back(head.substr(0, first_space) + " " + target +
                                 (authorization.empty() ? "" : " " + authorization));
        }
        int upstream = -1;
        size_t colon = target.rfind(':');
        if (head.starts_with("CONNECT ") && colon != std::string::npos) {
            upstream = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(std::stoi(target.substr(colon + 1))));
            ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
            if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(upstream);
                upstream = -1;
            }
        }
        if (upstream < 0) {
            // The array's size counts its closing NUL, which must not be sent, hence the minus
            // one.
            const char refused[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
            (void)::send(client, refused, sizeof refused - 1, MSG_NOSIGNAL);
            ::close(client);
            return;
        }
        const char established[] = "HTTP/1.1 200 Connection established\r\n\r\n";
        (void)::send(client, established, sizeof established - 1, MSG_NOSIGNAL);
        pollfd ends[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        char buffer[16384];
        while (!m_stopping) {
            // A timeout gives 0 with no events set, so the loop passes over both ends and checks
            // m_stopping again.
            if (::poll(ends, 2, 100) < 0)
                break;
            bool closed = false;
            for (int i = 0; i < 2 && !closed; ++i) {
                if (!(ends[i].revents & (POLLIN | POLLHUP)))
                    continue;
                ssize_t n = ::recv(ends[i].fd, buffer, sizeof buffer, 0);
                // ends[1 - i] is the opposite end: client bytes go upstream and upstream bytes to
                // the client. End of stream or an incomplete send on either side ends the whole
                // tunnel.
                if (n <= 0 || ::send(ends[1 - i].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
                    closed = true;
            }
            if (closed)
                break;
        }
        ::close(client);
        ::close(upstream);
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    // Guards m_requests; mutable so that the const requests() can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

} // namespace orvane::testing
