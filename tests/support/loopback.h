// Test helpers for raw connections to a server on the loopback address.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace testing_support {

// A TCP connection to the port on 127.0.0.1; -1 when it cannot be made. With readSeconds, a read that waits
// that long gives up, so that a test's read never hangs on a server that says nothing.
inline int ConnectLoopback(std::uint16_t port, long readSeconds = 0) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        if (readSeconds > 0) {
            timeval wait{readSeconds, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        }
        return fd;
    }
    if (fd >= 0) close(fd);
    return -1;
}

}  // namespace testing_support
