// Shared fixture of the in-process command tests: a registry with one default server "main" in a
// temporary configuration file, a scripted HTTP client and a manual clock, so that a command line
// runs through rootcmd::RunVrxClient without a network and its waits take no real time.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cmd/root.hpp"
#include "fake_http.hpp"
#include "process.hpp"
#include "util/clock.hpp"

namespace cmdtest {

inline constexpr const char* kApi = "http://main.test/api/";
// The longest secret read from standard input.
inline constexpr std::size_t kMaxSecret = 64 * 1024;

struct RunResult {
    int status;
    std::string out, err;
};

// The templates a server hands out: every member that the flag tables patch exists in them.
inline const std::string kVersionTemplate =
    R"({"name":"","buildOptions":{"credentials":{"registry":"","username":"","password":""},)"
    R"("input":{"type":"imageTag","containerTag":"","external":false},)"
    R"("output":{"encapsulation":"container"}},)"
    R"("runtimeOptions":{"args":[],"resolution":{"x":1920,"y":1080}},)"
    R"("httpServer":{"enable":true},"turnServer":{"enable":true}})";
inline const std::string kApplicationTemplate =
    R"({"name":"","activeVersion":"","signallingServer":{"customDomainName":""}})";

class CommandTest : public ::testing::Test {
  protected:
    testsupport::TempDir dir;
    std::string configPath = (dir / "config.yaml").string();
    util::ManualClock clock;

    void SetUp() override {
        testsupport::WriteFile(configPath,
                               "defaultserver: main\nlang: en-AU\nservers:\n"
                               "    - name: main\n      address: http://main.test\n"
                               "      access_key: key-of-main\n");
    }

    // Runs the command line; `terminals` says which of the streams the run takes for terminals
    // (none by default, as in a script).
    RunResult Run(http::Client& http, std::vector<std::string> args, const std::string& input = "",
                  util::Terminals terminals = {}) {
        args.push_back("--config");
        args.push_back(configPath);
        std::istringstream in(input);
        std::ostringstream out, err;
        rest::Env env;
        env.client = &http;
        env.clock = &clock;
        int status = rootcmd::RunVrxClient(args, {in, out, err, terminals}, env);
        return {status, out.str(), err.str()};
    }

    std::chrono::seconds Slept() const {
        return std::chrono::duration_cast<std::chrono::seconds>(clock.Slept());
    }
};

// "METHOD path" of a request, the path taken below the API base.
inline std::string Line(const http::Request& req) {
    std::string url = req.url;
    const std::string base = kApi;
    if (url.compare(0, base.size(), base) == 0) url = url.substr(base.size());
    return req.method + " " + url;
}

inline std::vector<std::string> Lines(const std::vector<http::Request>& reqs) {
    std::vector<std::string> lines;
    for (const auto& r : reqs) lines.push_back(Line(r));
    return lines;
}

inline std::size_t Count(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos;
         at = text.find(word, at + word.size())) {
        ++n;
    }
    return n;
}

}  // namespace cmdtest
