// Serves the local dashboard stand-in (demo/) on 127.0.0.1 for `make run`, and prints
// "page loaded" when the page reports that it finished its first calls. POST
// /__offline?seconds=N stops listening for N seconds (at most 120), so a person can watch
// the shell stand in for a dashboard it cannot reach and bring it back by itself.
//
//   orvane_demo_server <demo-folder> [port]
//
// The banner is printed only once the socket listens, and a port that another process
// holds makes the server exit 1 saying so, so the run script can tell "up" from "taken".

#include <httplib.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <demo-folder> [port]\n", argv[0]);
        return 2;
    }
    int port = argc > 2 ? std::atoi(argv[2]) : 3000;
    httplib::Server server;
    if (!server.set_mount_point("/", argv[1])) {
        std::fprintf(stderr, "demo server: %s is not a folder\n", argv[1]);
        return 1;
    }
    // httplib's default adds SO_REUSEPORT, which lets a second server bind a port that a
    // live one (a stale run, a test's page server) already listens on; the kernel would
    // then split the page's requests between them.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/dashboard"); });
    server.Get("/dashboard",
               [&](const httplib::Request&, httplib::Response& res) { res.set_redirect("/dashboard.html"); });
    server.Post("/__loaded", [](const httplib::Request&, httplib::Response& res) {
        std::printf("page loaded\n");
        std::fflush(stdout);
        res.status = 204;
    });
    std::atomic<int> offline_seconds{0};
    server.Post("/__offline", [&](const httplib::Request& req, httplib::Response& res) {
        const int seconds = req.has_param("seconds") ? std::atoi(req.get_param_value("seconds").c_str()) : 20;
        offline_seconds = std::clamp(seconds, 1, 120);
        res.status = 204;
        // Stopped from outside the handler: the answer goes out first.
        std::thread([&server] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            server.stop();
        }).detach();
    });
    errno = 0;
    if (!server.bind_to_port("127.0.0.1", port)) {
        const int error = errno;
        if (error == EADDRINUSE)
            std::fprintf(stderr, "demo server: port %d is taken (another process listens on 127.0.0.1:%d)\n",
                         port, port);
        else
            std::fprintf(stderr, "demo server: cannot listen on 127.0.0.1:%d: %s\n", port,
                         error ? std::strerror(error) : "unknown error");
        return 1;
    }
    std::printf("demo server: listening on http://localhost:%d/dashboard\n", port);
    std::fflush(stdout);
    for (;;) {
        const bool served = server.listen_after_bind();
        const int pause = offline_seconds.exchange(0);
        if (pause == 0) {
            if (served)
                return 0;
            std::fprintf(stderr, "demo server: stopped serving 127.0.0.1:%d\n", port);
            return 1;
        }
        std::printf("demo server: offline for %d s\n", pause);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(pause));
        if (!server.bind_to_port("127.0.0.1", port)) {
            std::fprintf(stderr, "demo server: cannot listen on 127.0.0.1:%d again\n", port);
            return 1;
        }
        std::printf("demo server: back online\n");
        std::fflush(stdout);
    }
}
