#include "cmd/complete_names.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "cli/complete.hpp"
#include "http/status.hpp"
#include "json/name_list.hpp"
#include "rest/endpoints.hpp"
#include "rest/rest.hpp"
#include "util/url.hpp"

namespace completenames {
namespace {

// A Tab press waits at most this long for a server, redirects included; then it offers nothing.
constexpr std::chrono::seconds kNameRequestTimeout{2};

// The longest list of names read. A longer one offers nothing: its names could not be sorted
// out within a Tab press's time and memory, and a shell could not show them usefully either.
constexpr std::size_t kMaxNameListBytes = std::size_t{4} << 20;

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

// GET `endpoint` on the target server; the names in the list it answers with that begin with
// `toComplete`, each described by its status when it has one. The names are picked out of the
// reply's text; the list is never decoded whole.
cli::Completions ListNames(const rest::Env& env, cli::Command& cmd, const std::string& endpoint,
                           const std::string& toComplete) {
    cli::Completions out;
    if (env.client == nullptr) return out;
    auto server = TargetServer(cmd);
    if (!server) return out;
    auto req =
        rest::PrepareHTTP("GET", server->GetAddress() + "/" + endpoint, "", server->Access_Key);
    if (!req) return out;
    req->timeout = kNameRequestTimeout;
    req->maxBodyBytes = kMaxNameListBytes;
    auto resp = env.client->Send(*req);
    if (!resp || !http::IsDocumentStatus(resp->code)) return out;
    json::NameListReader reader(kMaxNameListBytes, [&](std::string_view name) {
        // A candidate is "value<TAB>description": a name holding a tab cannot be one. Names the
        // word does not begin would be dropped later; they are not kept at all.
        return name.find('\t') == std::string_view::npos && name.starts_with(toComplete);
    });
    if (!reader.Feed(resp->body)) return out;
    auto names = reader.Finish();
    if (!names) return out;
    out.candidates.reserve(names->size());
    for (json::ListedName& n : *names) {
        std::string line = std::move(n.name);
        if (n.status) line += "\t" + *n.status;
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
    return [env](cli::Command& cmd, const cli::Args&, const std::string& toComplete) {
        return ListNames(env, cmd, rest::endpoints::Applications(), toComplete);
    };
}

cli::CompletionFn VersionNames(const rest::Env& env, std::string applicationFlag) {
    return
        [env, applicationFlag](cli::Command& cmd, const cli::Args&, const std::string& toComplete) {
            const std::string app = TextFlag(cmd, applicationFlag);
            auto endpoint = rest::endpoints::Versions(app);
            if (!endpoint) return cli::Completions{};
            return ListNames(env, cmd, *endpoint, toComplete);
        };
}

}  // namespace completenames
