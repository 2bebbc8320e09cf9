// How the emulator treats connections: kept-alive ones, slow and idle ones, and too many.
#include <dirent.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/tcp.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "raw_connection.hpp"
#include "sim/server.hpp"

namespace {

using simtest::Basic;
using simtest::RawConnection;
using std::chrono::milliseconds;

constexpr const char* kKey = "test-access-key-0123";

// Writes a complete kept-alive GET by hand, with the key, so a test can send it many times on one
// raw connection.
std::string HealthRequest() {
    return "GET /api/v1/healthz HTTP/1.1\r\nHost: x\r\nAuthorization: " +
           Basic(std::string("admin:") + kKey) + "\r\n\r\n";
}

class SimConnections : public ::testing::Test {
  protected:
    // Port 0 lets the system pick a free port. Bind and Start return std::nullopt on success, and
    // a failed ASSERT ends the test at that point.
    void Start(sim::ServerSettings s = {}) {
        s.accessKey = kKey;
        emu_ = std::make_unique<sim::Emulator>(std::move(s), nullptr);
        ASSERT_EQ(emu_->Bind("127.0.0.1", 0), std::nullopt);
        ASSERT_EQ(emu_->Start(), std::nullopt);
    }
    // Stops the emulator only if a test started it.
    void TearDown() override {
        if (emu_) emu_->Stop();
    }
    // A well-formed request on a fresh connection, given a generous time to be answered.
    int HealthStatus() {
        httplib::Client c("127.0.0.1", emu_->Port());
        c.set_basic_auth("admin", kKey);
        c.set_connection_timeout(5, 0);
        c.set_read_timeout(5, 0);
        auto r = c.Get("/api/v1/healthz");
        return r ? r->status : -1;
    }

    std::unique_ptr<sim::Emulator> emu_;
};

// The socket of this process that is the server's end of the connection from `clientPort`.
std::optional<int> ServerSideSocket(int serverPort, int clientPort) {
    std::optional<int> found;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return found;
    // The emulator runs in this process, so its accepted sockets are among this process's
    // descriptors. Each one is checked for being an IPv4 socket with the server's port as its
    // local port and the client's port as its peer.
    while (dirent* e = readdir(dir)) {
        // Entries such as "." and ".." give 0 from atoi. They are skipped together with the
        // standard descriptors 0 to 2.
        int fd = std::atoi(e->d_name);
        struct stat st {};
        if (fd <= 2 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        sockaddr_in local{}, peer{};
        socklen_t ll = sizeof local, pl = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0 ||
            local.sin_family != AF_INET) {
            continue;
        }
        if (ntohs(local.sin_port) == serverPort && ntohs(peer.sin_port) == clientPort) found = fd;
    }
    closedir(dir);
    return found;
}

TEST_F(SimConnections, AcceptedSocketsSendSmallAnswersWithoutDelay) {
    // Without TCP_NODELAY every answer after the first on a kept-alive connection waits for the
    // client's delayed acknowledgement.
    Start();
    RawConnection conn(emu_->Port());
    ASSERT_TRUE(conn.Write(HealthRequest()));
    ASSERT_EQ(conn.ReadResponse().rfind("HTTP/1.1 200", 0), 0u);
    // The first answer came back, so the accepted socket exists by now and can be looked up.
    auto fd = ServerSideSocket(emu_->Port(), conn.LocalPort());
    ASSERT_TRUE(fd) << "the accepted socket was not found";
    int nodelay = 0;
    socklen_t len = sizeof nodelay;
    ASSERT_EQ(getsockopt(*fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, &len), 0);
    // getsockopt gives a non-zero value when TCP_NODELAY is set.
    EXPECT_NE(nodelay, 0);
}

TEST_F(SimConnections, OneKeptAliveConnectionCarriesManyRequests) {
    Start();
    RawConnection conn(emu_->Port());
    // All 50 requests use the same connection. A "Connection: close" in any answer would mean the
    // server ends keep-alive early.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(conn.Write(HealthRequest())) << "request " << i;
        std::string answer = conn.ReadResponse();
        ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << "request " << i << ": " << answer;
        ASSERT_EQ(answer.find("Connection: close"), std::string::npos) << "request " << i;
    }
}

// Connections that hold the server without finishing a request: idle ones that send nothing,
// slow ones that trickle a request head, and kept-alive ones that stay open after an answer.
enum class Holder { Idle, SlowHead, KeptAlive };

class Holders {
  public:
    // Opens count connections. SlowHead ones send a request line and one header but never the
    // blank line that ends the head. KeptAlive ones finish one request and keep the connection
    // open. Idle ones send nothing.
    Holders(int port, Holder kind, int count) {
        for (int i = 0; i < count; ++i) {
            conns_.push_back(std::make_unique<RawConnection>(port));
            auto& c = *conns_.back();
            if (kind == Holder::SlowHead) c.Write("GET /api/v1/healthz HTTP/1.1\r\nHost: x\r\n");
            if (kind == Holder::KeptAlive) {
                c.Write(HealthRequest());
                EXPECT_EQ(c.ReadResponse().rfind("HTTP/1.1 200", 0), 0u);
            }
        }
        if (kind == Holder::SlowHead) {
            // Every 200 ms the thread adds one header line to each slow connection, so the head
            // keeps growing but never ends. The thread reads conns_, so the vector must not change
            // while the thread runs.
            trickle_ = std::thread([this] {
                while (!stop_) {
                    for (auto& c : conns_) c->Write("X-Slow: a\r\n");
                    std::this_thread::sleep_for(milliseconds(200));
                }
            });
        }
    }
    // The thread is joined in the destructor's body, before the members it uses (conns_ and stop_)
    // are destroyed.
    ~Holders() {
        stop_ = true;
        if (trickle_.joinable()) trickle_.join();
    }
    std::vector<std::unique_ptr<RawConnection>>& Conns() { return conns_; }

  private:
    std::vector<std::unique_ptr<RawConnection>> conns_;
    std::atomic<bool> stop_{false};
    std::thread trickle_;
};

TEST_F(SimConnections, SlowOrIdleConnectionsDoNotStarveOthers) {
    Start();
    const struct {
        const char* label;
        Holder kind;
    } cases[] = {
        {"idle", Holder::Idle}, {"slow head", Holder::SlowHead}, {"kept alive", Holder::KeptAlive}};
    for (const auto& c : cases) {
        // Fifty holders of one kind stay open while a new connection asks for health. The new
        // connection must still get 200 within HealthStatus's 5 s timeouts.
        Holders holders(emu_->Port(), c.kind, 50);
        EXPECT_EQ(HealthStatus(), 200) << c.label;
    }
}

TEST_F(SimConnections, RequestHeadsHaveADeadlineButBodiesDoNot) {
    sim::ServerSettings s;
    s.connections.headTimeout = milliseconds(300);
    Start(s);
    {
        Holders slow(emu_->Port(), Holder::SlowHead, 1);
        // Bytes keep arriving every 200 ms, well within the 300 ms limit between them. The
        // connection is still cut, so the deadline covers the whole head and not just the gap
        // between bytes.
        EXPECT_TRUE(slow.Conns()[0]->ClosedWithin(5000)) << "a trickled head is cut off";
    }
    {
        Holders idle(emu_->Port(), Holder::Idle, 1);
        // A connection that sends nothing is closed under the same head deadline.
        EXPECT_TRUE(idle.Conns()[0]->ClosedWithin(5000)) << "a connection without a request";
    }
    // A body may take longer than a head: only the head has to be complete in time.
    RawConnection conn(emu_->Port());
    const std::string body = R"({"name":"slow-body"})";
    ASSERT_TRUE(conn.Write("POST /api/v1/application HTTP/1.1\r\nHost: x\r\nAuthorization: " +
                           Basic(std::string("admin:") + kKey) +
                           "\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n"));
    // Twenty characters at 30 ms each take about 600 ms, twice the head deadline, yet the request
    // must succeed with 201.
    for (char ch : body) {
        std::this_thread::sleep_for(milliseconds(30));
        ASSERT_TRUE(conn.Write(std::string(1, ch)));
    }
    std::string answer = conn.ReadResponse();
    EXPECT_EQ(answer.rfind("HTTP/1.1 201", 0), 0u) << answer;
}

TEST_F(SimConnections, IdleKeptAliveConnectionsAreClosed) {
    sim::ServerSettings s;
    // A kept-alive connection that sends no new request within 200 ms must be closed.
    s.connections.idleTimeout = milliseconds(200);
    Start(s);
    Holders kept(emu_->Port(), Holder::KeptAlive, 1);
    EXPECT_TRUE(kept.Conns()[0]->ClosedWithin(5000));
}

TEST_F(SimConnections, ConnectionsBeyondTheLimitAreRefusedAtOnce) {
    sim::ServerSettings s;
    s.connections.maxConnections = 3;
    Start(s);
    {
        // Three idle connections fill the limit of 3. The fourth gets a 503 with a JSON body
        // without sending anything.
        Holders idle(emu_->Port(), Holder::Idle, 3);
        RawConnection extra(emu_->Port());
        std::string answer = extra.ReadResponse();
        EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer;
        EXPECT_NE(answer.find("\"code\":503"), std::string::npos) << answer;
    }
    // Once the holders are gone their places are free again.
    int status = -1;
    // The server may notice the closed holders only after some time. The test polls up to 50 times
    // at 100 ms intervals, about five seconds, for a free place.
    for (int i = 0; i < 50 && status != 200; ++i) {
        status = HealthStatus();
        if (status != 200) std::this_thread::sleep_for(milliseconds(100));
    }
    EXPECT_EQ(status, 200);
}

}  // namespace
