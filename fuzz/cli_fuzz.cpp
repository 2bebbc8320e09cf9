// The command line, run in-process against a configuration file in a private temporary folder
// and a client that answers every request with a canned 200 reply (no network).
//
// The canned server moves on as a real one does: a version, an application and its endpoints are
// "not yet" for the first polls and then Ready, Running and listed, so that every wait ends (the
// clock is manual, and a wait without limit, --timeout 0, would otherwise poll for ever). A wait
// that goes on after that is a fault of the tool and fails the run.
//
// Input: NUL-separated fields. The first is the configuration file's extension (lower-case
// letters; "yaml" otherwise), the second its content, every further one a command-line word.
// The tool is run as `vrx-client --config <file> <words...>`; words that would name another
// configuration file are dropped, so a run touches nothing outside the temporary folder.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "cmd/root.hpp"
#include "http/http.hpp"
#include "rest/rest.hpp"
#include "util/clock.hpp"
#include "util/streams.hpp"

namespace {

// How many polls of one resource answer "not yet" before it reaches its final state.
constexpr int kPollsBeforeReady = 2;
// More sleeps than any run needs once every wait ends: the waits of one quickdeploy poll three
// resources, each kPollsBeforeReady times, and --all-servers repeats a command per server.
constexpr int kMaxSleeps = 10000;

// The server's templates, with every member that the payload flags set, so that the create
// commands get past their flags to the requests and waits.
constexpr const char* kApplicationTemplate =
    R"({"name":"","activeVersion":"","cloudPlatformParameters":"",)"
    R"("resources":{"cpu":"1","memory":"2Gi"},"overProvisioning":{"nodes":0},)"
    R"("signallingServer":{"authPluginEndpoint":"","customDomainName":"",)"
    R"("peerConnectionOptions":"","minReplicas":1,"maxReplicas":1,"builtinPlugins":{)"
    R"("authentication":{"authType":"none","defaultProvider":"","minReplicas":1,"maxReplicas":1},)"
    R"("instanceManager":{"customEndpoints":[],"minReplicas":1,"maxReplicas":1}}}})";
constexpr const char* kVersionTemplate =
    R"({"name":"","buildOptions":{"credentials":{"registry":"","username":"","password":""},)"
    R"("input":{"type":"imageTag","containerTag":"","external":false},)"
    R"("output":{"encapsulation":"container"}},)"
    R"("runtimeOptions":{"args":[],"resolution":{"x":1920,"y":1080}},)"
    R"("httpServer":{"enable":true},"turnServer":{"enable":true}})";

class CannedClient : public http::Client {
  public:
    util::Result<http::Response> Send(const http::Request& req) override {
        fuzz::Check(!req.url.empty(), "a request without URL");
        http::Response resp;
        resp.code = 200;
        resp.statusText = "200 OK";
        resp.headers = {{"Content-Type", "application/json"}};
        const std::string_view url = req.url;
        if (url.ends_with("/v1/healthz")) {
            resp.body = R"({"status":"ok"})";
        } else if (url.ends_with("/v1/capabilities")) {
            resp.body = R"({"capabilities":["application","version","upload"],"version":"1.0"})";
        } else if (url.ends_with("/v1/skeleton/application")) {
            resp.body = kApplicationTemplate;
        } else if (url.ends_with("/v1/skeleton/version")) {
            resp.body = kVersionTemplate;
        } else if (req.method != "GET") {
            resp.body = R"({"name":"app","status":"Running"})";
        } else if (url.find("/v1/versions/") != std::string_view::npos) {
            resp.body = Ready(url) ? R"({"name":"v1","status":"Ready"})"
                                   : R"({"name":"v1","status":"Building"})";
        } else if (url.ends_with("/activeVersion")) {
            resp.body = Ready(url) ? R"({"name":"app","status":"Running",)"
                                     R"("httpServer":{"urls":["https://app.example/"]},)"
                                     R"("signallingServer":{"urls":["wss://app.example/ws"]}})"
                                   : R"({"name":"app","status":"Running"})";
        } else if (url.find("/v1/application/") != std::string_view::npos) {
            resp.body = Ready(url) ? R"({"name":"app","status":"Running"})"
                                   : R"({"name":"app","status":"Deploying"})";
        } else {
            resp.body = R"({"name":"app","status":"Running"})";
        }
        return resp;
    }

  private:
    // Counts a poll of `url`; true once the resource has answered "not yet" often enough.
    bool Ready(std::string_view url) { return ++polls_[std::string(url)] > kPollsBeforeReady; }

    std::map<std::string, int> polls_;
};

// The manual clock of the waits, with a bound on the number of sleeps (see kMaxSleeps).
class BoundedClock : public util::ManualClock {
  public:
    void Sleep(Duration d) override {
        fuzz::Check(++sleeps_ <= kMaxSleeps, "a wait that goes on after every resource is ready");
        util::ManualClock::Sleep(d);
    }

  private:
    int sleeps_ = 0;
};

std::string folder;  // the private temporary folder

bool Letters(std::string_view s) {
    if (s.empty() || s.size() > 12) return false;
    for (char c : s) {
        if (c < 'a' || c > 'z') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/vrx-fuzz-cli-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) fuzz::Fail("cannot create a temporary folder");
    folder = dir;
    // Should a run ever look for the default configuration, it finds it in here too. (The
    // working directory stays: libFuzzer reads its folders after this.)
    setenv("HOME", dir, 1);
    setenv("XDG_CONFIG_HOME", dir, 1);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            fields.emplace_back();
        } else {
            fields.back() += static_cast<char>(data[i]);
        }
    }
    if (fields.size() > 64) return 0;  // a command line, not a file
    const std::string ext = Letters(fields[0]) ? fields[0] : "yaml";
    const std::string content = fields.size() > 1 ? fields[1] : "";

    // Each run starts from a folder holding only its configuration file.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::filesystem::remove_all(entry.path(), ec);
    }
    const std::string path = folder + "/config." + ext;
    {
        std::ofstream file(path, std::ios::binary);
        file << content;
    }

    std::vector<std::string> args = {"--config", path};
    for (size_t i = 2; i < fields.size(); ++i) {
        const std::string& word = fields[i];
        if (word == "--config" || word.starts_with("--config=")) continue;
        args.push_back(word);
    }

    CannedClient client;
    BoundedClock clock;
    std::istringstream in;
    std::ostringstream out, err;
    const int status = rootcmd::RunVrxClient(args, util::Streams{in, out, err}, {&client, &clock});
    // 0: done; 1: the command failed; 2: a usage error (nothing of the command ran).
    fuzz::Check(status == 0 || status == 1 || status == 2, "an exit status other than 0, 1 or 2",
                std::to_string(status));
    if (status == 2) {
        fuzz::Check(out.str().empty(), "a usage error that printed on standard output", out.str());
    }
    return 0;
}
