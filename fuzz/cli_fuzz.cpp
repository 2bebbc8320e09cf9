// The command line, run in-process against a configuration file in a private temporary folder
// and a client that answers every request with a canned 200 reply (no network).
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

class CannedClient : public http::Client {
  public:
    util::Result<http::Response> Send(const http::Request& req) override {
        fuzz::Check(!req.url.empty(), "a request without URL");
        http::Response resp;
        resp.code = 200;
        resp.statusText = "200 OK";
        resp.headers = {{"Content-Type", "application/json"}};
        if (req.url.ends_with("/v1/healthz")) {
            resp.body = R"({"status":"ok"})";
        } else if (req.url.ends_with("/v1/capabilities")) {
            resp.body = R"({"capabilities":["application","version","upload"],"version":"1.0"})";
        } else {
            resp.body = R"({"name":"app","status":"Running"})";
        }
        return resp;
    }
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
    util::ManualClock clock;
    std::istringstream in;
    std::ostringstream out, err;
    const int status = rootcmd::RunVrxClient(args, util::Streams{in, out, err}, {&client, &clock});
    fuzz::Check(status == 0 || status == 1, "an exit status other than 0 or 1",
                std::to_string(status));
    return 0;
}
