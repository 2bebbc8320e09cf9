// One client connection written and read by hand, for what a library client hides.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace simtest {

class RawConnection {
  public:
    explicit RawConnection(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ADD_FAILURE() << "cannot connect";
        }
        timeval tv{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~RawConnection() { close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // The client's own port, which the server sees as the peer's.
    int LocalPort() const {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        return ntohs(addr.sin_port);
    }

    // Sends all bytes; false when the connection broke first.
    bool Write(const std::string& bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Reads one response (headers and a body of Content-Length bytes); empty when the server
    // closed the connection first.
    std::string ReadResponse() {
        for (;;) {
            auto end = buf_.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::size_t length = 0;
                auto cl = buf_.find("Content-Length: ");
                if (cl != std::string::npos && cl < end) length = std::stoul(buf_.substr(cl + 16));
                if (buf_.size() >= end + 4 + length) {
                    std::string out = buf_.substr(0, end + 4 + length);
                    buf_.erase(0, end + 4 + length);
                    return out;
                }
            }
            char tmp[4096];
            ssize_t n = recv(fd_, tmp, sizeof tmp, 0);
            if (n <= 0) return {};
            buf_.append(tmp, static_cast<std::size_t>(n));
        }
    }
    // Whether the server closed the connection (or reset it) within `ms` milliseconds; whatever
    // it sent before is dropped.
    bool ClosedWithin(int ms) {
        pollfd p{fd_, POLLIN, 0};
        for (;;) {
            if (poll(&p, 1, ms) <= 0) return false;
            char tmp[4096];
            ssize_t n = recv(fd_, tmp, sizeof tmp, MSG_DONTWAIT);
            if (n <= 0) return true;
        }
    }

  private:
    int fd_ = -1;
    std::string buf_;
};

inline std::string Basic(const std::string& userpwd) {
    std::string out(4 * ((userpwd.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(userpwd.data()),
                            static_cast<int>(userpwd.size()));
    out.resize(static_cast<std::size_t>(n));
    return "Basic " + out;
}

}  // namespace simtest
