// Serves the local dashboard stand-in (demo/) on 127.0.0.1 for `make run`, and prints
// "page loaded" when the page reports that it finished its first calls.
//
//   orvane_demo_server <demo-folder> [port]
//
// The banner is printed only once the socket listens, and a port that another process
// holds makes the server exit 1 saying so, so the run script can tell "up" from "taken".

#include <httplib.h>

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
    if (!server.listen_after_bind()) {
        std::fprintf(stderr, "demo server: stopped serving 127.0.0.1:%d\n", port);
        return 1;
    }
}
