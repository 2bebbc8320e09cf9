#include "raw_server.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace testhttp {

namespace {

// Binding port 0 makes the kernel pick a free port, read back with getsockname, so many servers
// can run side by side; on failure the socket is closed and an exception thrown.
int listenOn127(int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket");
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reads more bytes into `buf`; false on end, error or 10 s of silence.
bool readMore(int fd, std::string& buf) {
    pollfd p{fd, POLLIN, 0};
    // A poll result of 0 is the 10 s timeout and a negative one an error; both end the read like
    // end of stream.
    if (::poll(&p, 1, 10000) <= 0) return false;
    char chunk[16384];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<std::size_t>(n));
    return true;
}

// Reads a line ending in CRLF from `buf` at `pos`, reading more as needed.
bool readLine(int fd, std::string& buf, std::size_t& pos, std::string& line) {
    std::size_t end;
    // The search starts at pos and buf keeps any bytes past the line, so the next call sees them
    // without reading again.
    while ((end = buf.find("\r\n", pos)) == std::string::npos) {
        if (!readMore(fd, buf)) return false;
    }
    line = buf.substr(pos, end - pos);
    pos = end + 2;
    return true;
}

// Only makes sure buf holds n bytes from pos; the caller advances pos itself.
bool readBytes(int fd, std::string& buf, std::size_t pos, std::size_t n) {
    while (buf.size() < pos + n) {
        if (!readMore(fd, buf)) return false;
    }
    return true;
}

}  // namespace

const std::string* RawRequest::Header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
        if (lower(k) == lower(name)) return &v;
    }
    return nullptr;
}

RawServer::RawServer(Handler handler, Options options)
    : handler_(std::move(handler)), options_(options) {
    listenFd_ = listenOn127(&port_);
    thread_ = std::thread([this] { run(); });
}

RawServer::~RawServer() {
    stop_ = true;
    // The join waits for any connection now in serve, whose reads can each block up to 10 s.
    thread_.join();
    ::close(listenFd_);
}

std::vector<RawRequest> RawServer::Requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
}

std::string RawServer::Reply(const std::string& status, const std::string& body,
                             const std::vector<std::string>& headers) {
    std::string out = "HTTP/1.1 " + status + "\r\n";
    for (const auto& h : headers) out += h + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return out + body;
}

void RawServer::run() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 50 ms timeout lets the loop see stop_ soon after the destructor sets it.
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        // Connections are served one after another; a second client waits in the listen backlog
        // until this returns.
        serve(fd);
        ::close(fd);
    }
}

void RawServer::serve(int fd) {
    std::string buf;
    std::size_t pos = 0;
    RawRequest req;
    if (!readLine(fd, buf, pos, req.requestLine)) return;
    // For "GET /x HTTP/1.1", sp1 is 3 and sp2 is 6, so the target is substr(4, 2), "/x".
    std::size_t sp1 = req.requestLine.find(' ');
    std::size_t sp2 = req.requestLine.find(' ', sp1 + 1);
    req.method = req.requestLine.substr(0, sp1);
    req.target = req.requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    for (std::string line;;) {
        if (!readLine(fd, buf, pos, line)) return;
        if (line.empty()) break;
        std::size_t colon = line.find(':');
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        req.headers.emplace_back(line.substr(0, colon), value);
    }
    const std::string* te = req.Header("Transfer-Encoding");
    req.chunked = te != nullptr && lower(*te) == "chunked";
    if (!options_.readBody) {
        // Answer at once; the body stays unread.
    } else if (req.chunked) {
        for (std::string line;;) {
            if (!readLine(fd, buf, pos, line)) return;
            // The size is hex, so "1a" is 26 bytes; the read below takes 28 to include the CRLF
            // after the data.
            std::size_t n = std::strtoul(line.c_str(), nullptr, 16);
            if (n == 0) {
                readLine(fd, buf, pos, line);  // the CRLF after the last chunk
                break;
            }
            if (!readBytes(fd, buf, pos, n + 2)) return;
            req.body += buf.substr(pos, n);
            pos += n + 2;
        }
    } else if (const std::string* cl = req.Header("Content-Length")) {
        std::size_t n = std::strtoul(cl->c_str(), nullptr, 10);
        if (!readBytes(fd, buf, pos, n)) return;
        req.body = buf.substr(pos, n);
    }
    {
        std::lock_guard<std::mutex> lock(mu_);
        requests_.push_back(req);
    }
    std::string answer = handler_(req);
    // A piece of 0 sends the whole answer in one call.
    const std::size_t piece = options_.piece > 0 ? options_.piece : answer.size();
    for (std::size_t off = 0; off < answer.size();) {
        // MSG_NOSIGNAL: a client that hangs up early must not end the test process.
        const std::size_t len = std::min(piece, answer.size() - off);
        ssize_t n = ::send(fd, answer.data() + off, len, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<std::size_t>(n);
        if (options_.pause.count() > 0) std::this_thread::sleep_for(options_.pause);
    }
    if (!options_.holdOpen) ::shutdown(fd, SHUT_WR);
    // Let the client read the answer and close first; an unread body is read and dropped.
    const std::size_t cap = options_.readBody && !options_.holdOpen ? 1u << 20 : 64u << 20;
    std::size_t dropped = 0;
    for (std::string rest; dropped < cap && readMore(fd, rest); rest.clear()) {
        dropped += rest.size();
    }
}

// The port was handed out by the kernel and freed again, so nothing listens on it when this
// returns.
int UnusedPort() {
    int port = 0;
    int fd = listenOn127(&port);
    ::close(fd);
    return port;
}

// Connections complete into the backlog of 16 without being accepted, and sent bytes pile up in
// socket buffers until they fill.
SilentListener::SilentListener() { fd_ = listenOn127(&port_); }
SilentListener::~SilentListener() { ::close(fd_); }

}  // namespace testhttp
