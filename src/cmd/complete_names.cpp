#include "cmd/complete_names.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "cli/complete.hpp"
#include "http/status.hpp"
#include "json/json.hpp"
#include "rest/endpoints.hpp"
#include "rest/rest.hpp"
#include "util/url.hpp"

namespace completenames {
namespace {

constexpr std::chrono::seconds kNameRequestTimeout{2};

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A path as the shell would have expanded it once the line runs: a leading "~/" is the home.
std::string ExpandHome(const std::string& path) {
    const char* home = std::getenv("HOME");
    if (path.rfind("~/", 0) == 0 && home != nullptr && *home != '\0') {
        return std::string(home) + path.substr(1);
    }
    return path;
}

std::string TextFlag(cli::Command& cmd, const std::string& name) {
    auto value = cmd.Flags().GetString(name);
    return value.ok() ? *value : std::string();
}

// The server the command line targets: its --server, else the default server.
util::Result<config::Server> TargetServer(cli::Command& cmd) {
    auto cfg = ReadConfiguration(cmd);
    if (!cfg) return cfg.error();
    const std::string named = TextFlag(cmd, "server");
    return named.empty() ? cfg->ReadDefaultServer() : cfg->ReadServer(named);
}

// GET `endpoint` on the target server; the names in the list it answers with, each described
// by its status when it has one.
cli::Completions ListNames(const rest::Env& env, cli::Command& cmd, const std::string& endpoint) {
    cli::Completions out;
    if (env.client == nullptr) return out;
    auto server = TargetServer(cmd);
    if (!server) return out;
    auto req =
        rest::PrepareHTTP("GET", server->GetAddress() + "/" + endpoint, "", server->Access_Key);
    if (!req) return out;
    req->timeout = kNameRequestTimeout;
    auto resp = env.client->Send(*req);
    if (!resp || !http::IsDocumentStatus(resp->code)) return out;
    auto doc = json::Decode(resp->body);
    if (!doc || !doc->is_array()) return out;
    for (const auto& item : *doc) {
        const json::Value* name = &item;
        if (item.is_object()) {
            auto it = item.find("name");
            if (it == item.end()) continue;
            name = &*it;
        }
        if (!name->is_string()) continue;
        // A candidate is "value<TAB>description": a name holding a tab cannot be one.
        std::string line = name->get<std::string>();
        if (line.find('\t') != std::string::npos) continue;
        auto status = item.is_object() ? item.find("status") : item.end();
        if (status != item.end() && status->is_string()) line += "\t" + status->get<std::string>();
        out.candidates.push_back(std::move(line));
    }
    return out;
}

}  // namespace

void RegisterRootCompletions(cli::Command& root) {
    root.RegisterFlagCompletion("server", ServerNames);
    for (const char* flag : {"config", "filepath", "archive", "cloud-params-file"}) {
        root.RegisterFlagCompletion(flag, cli::CompleteFiles);
    }
}

util::Result<config::Configuration> ReadConfiguration(cli::Command& cmd) {
    const std::string path = ExpandHome(TextFlag(cmd, "config"));
    if (!path.empty() && !IsFile(path)) return util::Error{"no configuration file"};
    return config::ReadExisting(path);
}

cli::Completions ServerNames(cli::Command& cmd, const cli::Args&, const std::string&) {
    cli::Completions out;
    auto cfg = ReadConfiguration(cmd);
    if (!cfg) return out;
    for (const auto& server : cfg->Servers) {
        if (server.Name.find('\t') != std::string::npos) continue;
        // The address as `config list` shows it: a password inside it is never shown.
        out.candidates.push_back(server.Name + "\t" + util::RedactURL(server.Address));
    }
    return out;
}

cli::CompletionFn ApplicationNames(const rest::Env& env) {
    return [env](cli::Command& cmd, const cli::Args&, const std::string&) {
        return ListNames(env, cmd, rest::endpoints::Applications());
    };
}

cli::CompletionFn VersionNames(const rest::Env& env, std::string applicationFlag) {
    return [env, applicationFlag](cli::Command& cmd, const cli::Args&, const std::string&) {
        const std::string app = TextFlag(cmd, applicationFlag);
        auto endpoint = rest::endpoints::Versions(app);
        if (!endpoint) return cli::Completions{};
        return ListNames(env, cmd, *endpoint);
    };
}

}  // namespace completenames
