#include "cmd/confirm.hpp"

#include <string>
#include <vector>

#include "config/config.hpp"
#include "i18n/i18n.hpp"
#include "rest/rest.hpp"
#include "util/printable.hpp"

namespace cmdcommon {

namespace {

// Longer answers cannot be "yes"; reading stops there instead of buffering any amount of input.
constexpr std::size_t kMaxAnswerBytes = 4096;

// The most bytes shown of a server's or an application's name.
constexpr std::size_t kShownNameBytes = 1024;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

bool ConfirmDelete(bool skip, std::istream& in, std::ostream& out) {
    if (skip) return true;
    out << i18n::T("Are you sure you want to delete all? y/n") << "\n";
    out.flush();
    std::string line;
    char c;
    while (line.size() <= kMaxAnswerBytes && in.get(c) && c != '\n') line += c;
    if (line.size() > kMaxAnswerBytes) return false;

    std::size_t begin = 0;
    while (begin < line.size() && isBlank(line[begin])) ++begin;
    std::size_t end = begin;
    while (end < line.size() && !isBlank(line[end])) ++end;
    std::size_t rest = end;
    while (rest < line.size() && isBlank(line[rest])) ++rest;
    if (begin == end || rest != line.size()) return false;  // no word, or a second one

    std::string word = line.substr(begin, end - begin);
    for (char& ch : word) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return word == "y" || word == "yes";
}

std::string DeleteAllScope(const rest::Request& req, const rest::Env& env,
                           const std::optional<std::string>& application) {
    std::vector<std::string> names;
    if (req.IsAllServers) {
        for (const config::Server& server : rest::RegistryOf(env).Servers) {
            names.push_back(util::Printable(server.Name, kShownNameBytes));
        }
    } else {
        names.push_back(util::Printable(req.ServerDetails.Name, kShownNameBytes));
    }
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    const bool one = names.size() == 1;
    if (!application) {
        return one ? i18n::T("Delete all applications on server %s.", list)
                   : i18n::T("Delete all applications on servers %s.", list);
    }
    const std::string app = util::Printable(*application, kShownNameBytes);
    return one ? i18n::T("Delete all versions of application %s on server %s.", app, list)
               : i18n::T("Delete all versions of application %s on servers %s.", app, list);
}

}  // namespace cmdcommon
