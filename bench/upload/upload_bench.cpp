// Benchmark driver for the streamed archive upload.
//
//   upload_bench sink PORTFILE      serve uploads on a loopback port (written to PORTFILE) and
//                                   throw their bodies away, one buffer at a time; prints the
//                                   body bytes of each upload on standard output
//   upload_bench send URL ARCHIVE   upload ARCHIVE to URL as the client does (progress bar on
//                                   standard error) and print the answer's status
//
// The sink never holds a body, so the peak memory of "send" shows what the upload itself needs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "http/http.hpp"
#include "rest/rest.hpp"
#include "rest/upload.hpp"
#include "util/clock.hpp"
#include "util/progress_bar.hpp"

namespace {

// Reads one chunked request from `fd`, discarding its body; returns the body's byte count or -1.
long long DiscardRequest(int fd) {
    enum class State { Headers, SizeLine, Data, DataEnd, Trailer } state = State::Headers;
    std::string line;  // the headers, a chunk size line or a trailer line
    long long chunkLeft = 0, total = 0;
    int crlfLeft = 0;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return -1;
        for (ssize_t i = 0; i < n; ++i) {
            char c = buf[i];
            switch (state) {
                case State::Headers:
                    line += c;
                    if (line.size() >= 4 && line.compare(line.size() - 4, 4, "\r\n\r\n") == 0) {
                        line.clear();
                        state = State::SizeLine;
                    }
                    if (line.size() > 65536) return -1;
                    break;
                case State::SizeLine:
                    if (c != '\n') {
                        line += c;
                        if (line.size() > 64) return -1;
                        break;
                    }
                    chunkLeft = std::strtoll(line.c_str(), nullptr, 16);
                    line.clear();
                    if (chunkLeft < 0) return -1;
                    state = chunkLeft == 0 ? State::Trailer : State::Data;
                    break;
                case State::Data: {
                    long long take = std::min<long long>(chunkLeft, n - i);
                    total += take;
                    chunkLeft -= take;
                    i += take - 1;
                    if (chunkLeft == 0) {
                        state = State::DataEnd;
                        crlfLeft = 2;
                    }
                    break;
                }
                case State::DataEnd:
                    if (--crlfLeft == 0) state = State::SizeLine;
                    break;
                case State::Trailer:
                    if (c != '\n') {
                        line += c;
                        break;
                    }
                    if (line == "\r" || line.empty()) return total;
                    line.clear();
                    break;
            }
        }
    }
}

int Sink(const char* portFile) {
    int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (lfd < 0 || ::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(lfd, 8) != 0) {
        std::perror("sink");
        return 1;
    }
    socklen_t len = sizeof addr;
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len);
    {
        std::ofstream(std::string(portFile) + ".tmp") << ntohs(addr.sin_port) << "\n";
        std::rename((std::string(portFile) + ".tmp").c_str(), portFile);
    }
    for (;;) {
        int fd = ::accept(lfd, nullptr, nullptr);
        if (fd < 0) continue;
        long long got = DiscardRequest(fd);
        const std::string reply =
            got >= 0 ? "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}"
                     : "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        if (::write(fd, reply.data(), reply.size()) < 0) std::perror("sink write");
        ::close(fd);
        std::cout << got << std::endl;
    }
}

int Send(const std::string& url, const std::string& archive) {
    rest::Request req;
    req.HttpMethod = "POST";
    req.URL = url;
    req.Payload = rest::UploadPayload(archive);
    req.Http.method = "POST";
    req.Http.url = url;
    req.Http.SetHeader("Authorization", http::BasicAuth("admin", "bench"));
    req.Http.SetHeader("Content-Type", "application/json");
    req.Http.body = req.Payload;
    util::Status st =
        rest::AttachArchive(req, archive, std::cerr, util::SystemClock(), util::StdoutColumns());
    if (st) {
        std::cerr << "Error: " << st->message << "\n";
        return 1;
    }
    util::Result<http::Response> resp = http::DefaultClient().Send(req.Http);
    if (!resp.ok()) {
        std::cerr << "Error: " << resp.error().message << "\n";
        return 1;
    }
    std::cout << resp->statusText << "\n";
    return resp->code == 200 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "sink" && argc == 3) return Sink(argv[2]);
    if (mode == "send" && argc == 4) return Send(argv[2], argv[3]);
    std::cerr << "usage: upload_bench sink PORTFILE | upload_bench send URL ARCHIVE\n";
    return 2;
}
