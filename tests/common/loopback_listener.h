#pragma once

// A listening TCP socket on 127.0.0.1 at a port the system picks, for the test servers
// that speak raw bytes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane::testing {

struct LoopbackListener {
    int fd = -1;
    int port = 0; // 0 when listening failed
};

inline LoopbackListener listen_on_loopback() {
    LoopbackListener out;
    out.fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (out.fd < 0 || ::bind(out.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(out.fd, 16) != 0 ||
        ::getsockname(out.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return out;
    out.port = ntohs(address.sin_port);
    return out;
}

} // namespace orvane::testing
