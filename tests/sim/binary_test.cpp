// The vrx-sim executable: command line, start-up lines, stopping; and the SimServer helper.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <fstream>
#include <string>

#include "process.hpp"
#include "sim_server.hpp"

namespace {

using testsupport::Background;
using testsupport::RunProcess;

// The value is optional so that a test can pass std::nullopt for the case where the environment
// gives no key.
testsupport::ProcOptions WithKeyEnv(std::optional<std::string> key) {
    testsupport::ProcOptions o;
    o.env["VRX_SIM_ACCESS_KEY"] = std::move(key);
    return o;
}

// Returns the status of one authenticated health check, or -1 when the request got no response at
// all.
int Health(const std::string& url, const std::string& key) {
    httplib::Client c(url);
    c.set_basic_auth("admin", key);
    auto r = c.Get("/api/v1/healthz");
    return r ? r->status : -1;
}

TEST(SimBinary, HelperStartsItOnAFreePort) {
    testsupport::SimServer sim;
    EXPECT_EQ(sim.Url(), "http://127.0.0.1:" + std::to_string(sim.Port()));
    EXPECT_GT(sim.Port(), 0);
    // The right key gets 200 and the same key with one extra character gets 401, so the helper's
    // Key is the one the server checks.
    EXPECT_EQ(Health(sim.Url(), sim.Key()), 200);
    EXPECT_EQ(Health(sim.Url(), sim.Key() + "x"), 401);
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(SimBinary, HelperPassesOptions) {
    testsupport::SimOptions opts;
    // The rule's count of 1 makes only the first health check answer 503; the second one gets 200.
    opts.args = {"--fail", "GET:v1/healthz:503:1"};
    testsupport::SimServer sim(opts);
    EXPECT_EQ(Health(sim.Url(), sim.Key()), 503);
    EXPECT_EQ(Health(sim.Url(), sim.Key()), 200);
}

TEST(SimBinary, GeneratedKeyIsPrintedOnItsOwnLine) {
    // No --access-key and no key in the environment, so the binary must make a key and print it
    // before the address line.
    Background sim({VRX_SIM_PATH, "--port", "0", "--quiet"}, WithKeyEnv(std::nullopt));
    std::string keyLine = sim.ReadLine();
    std::string addrLine = sim.ReadLine();
    ASSERT_EQ(keyLine.rfind("access key: ", 0), 0u) << keyLine;
    // 12 is the length of "access key: ", so the rest of the line is the key.
    std::string key = keyLine.substr(12);
    EXPECT_EQ(key.size(), 48u);
    ASSERT_EQ(addrLine.rfind("listening on http://127.0.0.1:", 0), 0u) << addrLine;
    // 13 is the length of "listening on ", so what remains is the base URL.
    std::string url = addrLine.substr(13);
    EXPECT_EQ(Health(url, key), 200);
    EXPECT_EQ(sim.Stop(SIGINT), 0);
}

TEST(SimBinary, KeyFromOptionOrEnvironmentIsNotPrinted) {
    // Both the option and the environment give a key. The option wins, and the environment's key
    // is then refused with 401.
    Background byOption({VRX_SIM_PATH, "--port=0", "--quiet", "--access-key", "opt-key"},
                        WithKeyEnv("env-key"));
    std::string line = byOption.ReadLine();
    ASSERT_EQ(line.rfind("listening on ", 0), 0u) << line;
    EXPECT_EQ(Health(line.substr(13), "opt-key"), 200);
    EXPECT_EQ(Health(line.substr(13), "env-key"), 401);
    EXPECT_EQ(byOption.Stop(SIGTERM), 0);

    Background byEnv({VRX_SIM_PATH, "--port=0", "--quiet"}, WithKeyEnv("env-key"));
    line = byEnv.ReadLine();
    ASSERT_EQ(line.rfind("listening on ", 0), 0u) << line;
    EXPECT_EQ(Health(line.substr(13), "env-key"), 200);
    EXPECT_EQ(byEnv.Stop(SIGTERM), 0);
}

TEST(SimBinary, HelpAndVersion) {
    auto help = RunProcess({VRX_SIM_PATH, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: vrx-sim"), std::string::npos);
    EXPECT_NE(help.out.find("--fail METHOD:PATH-PATTERN:STATUS[:COUNT]"), std::string::npos);
    EXPECT_TRUE(help.err.empty());
    auto version = RunProcess({VRX_SIM_PATH, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("vrx-sim ", 0), 0u);
}

TEST(SimBinary, UsageErrorsExitWithTwo) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--bogus"}, {"--port", "x"}, {"--fail", "nope"}, {"--delay"}}) {
        // The program path goes first, so args[1] is the flag that names the failing case.
        args.insert(args.begin(), VRX_SIM_PATH);
        auto r = RunProcess(args);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("Usage: vrx-sim"), std::string::npos);
        EXPECT_TRUE(r.out.empty());
    }
}

// The peak resident memory of process `pid` in KiB, from /proc; -1 when unknown.
long PeakKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // VmHWM is the peak resident set size, given in kB after the tag. stol skips the spaces
        // before the number and stops at the unit.
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Bytes after an upload's closing delimiter are dropped as they arrive, not kept in memory.
TEST(SimBinary, UploadEpilogueIsNotHeldInMemory) {
    // --delay 0 keeps state changes immediate, so the new version is ready to take an archive.
    Background sim({VRX_SIM_PATH, "--port", "0", "--quiet", "--delay", "0"}, WithKeyEnv("mem-key"));
    const std::string line = sim.ReadLine();
    ASSERT_EQ(line.rfind("listening on ", 0), 0u) << line;
    httplib::Client c(line.substr(13));
    c.set_basic_auth("admin", "mem-key");
    c.set_read_timeout(60, 0);
    c.set_write_timeout(60, 0);
    // An application and a blob version must exist before there is anything to upload to.
    ASSERT_EQ(c.Post("/api/v1/application", R"({"name":"demo"})", "application/json")->status, 201);
    auto created =
        c.Post("/api/v1/application/demo/v1/versions",
               R"({"name":"v1","buildOptions":{"input":{"type":"blob"}}})", "application/json");
    ASSERT_EQ(created->status, 201) << created->body;

    // A one-part form whose file data is the 7 bytes "archive"; the closing delimiter "--b--" ends
    // the form.
    const std::string form =
        "--b\r\nContent-Disposition: form-data; name=\"file\"; "
        "filename=\"a.zip\"\r\n\r\narchive\r\n--b--\r\n";
    const std::string junk(1 << 20, 'j');
    constexpr std::size_t kEpilogueMiB = 128;
    auto r = c.Post(
        "/api/v1/application/demo/v1/versions/v1",
        [&](std::size_t offset, httplib::DataSink& sink) {
            if (offset == 0) return sink.write(form.data(), form.size());
            if (offset - form.size() < kEpilogueMiB * junk.size()) {
                return sink.write(junk.data(), junk.size());
            }
            sink.done();
            return true;
        },
        "multipart/form-data; boundary=b");
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200) << r->body;
    // A size of 7 shows that only the part's data was counted, not the epilogue.
    EXPECT_NE(r->body.find(R"("size":7)"), std::string::npos) << r->body;
    const long peak = PeakKiB(sim.pid());
    ASSERT_GT(peak, 0);
    // A 128 MiB epilogue held in memory would push the peak far past this 48 MiB bound.
    EXPECT_LT(peak, 48 * 1024) << "peak resident memory of the emulator, KiB";
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
}

TEST(SimBinary, CannotServeExitsWithOne) {
    // The helper's server keeps its port, so a second server told to use the same port cannot
    // serve and must exit with 1.
    testsupport::SimServer busy;
    auto r = RunProcess({VRX_SIM_PATH, "--port", std::to_string(busy.Port()), "--access-key", "k"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
    // Unreadable TLS files also count as being unable to serve, with exit status 1.
    auto tls = RunProcess({VRX_SIM_PATH, "--port", "0", "--access-key", "k", "--tls-cert",
                           "/nonexistent.pem", "--tls-key", "/nonexistent.key"});
    EXPECT_EQ(tls.status, 1);
}

}  // namespace
