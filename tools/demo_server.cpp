// Serves the local dashboard stand-in (demo/) on 127.0.0.1 for `make run`, and prints
// "page loaded" when the page reports that it finished its first calls.
//
//   orvane_demo_server <demo-folder> [port]

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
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
    server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/dashboard"); });
    server.Get("/dashboard",
               [&](const httplib::Request&, httplib::Response& res) { res.set_redirect("/dashboard.html"); });
    server.Post("/__loaded", [](const httplib::Request&, httplib::Response& res) {
        std::printf("page loaded\n");
        std::fflush(stdout);
        res.status = 204;
    });
    std::printf("demo server: http://localhost:%d/dashboard\n", port);
    std::fflush(stdout);
    if (!server.listen("127.0.0.1", port)) {
        std::fprintf(stderr, "demo server: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
}
