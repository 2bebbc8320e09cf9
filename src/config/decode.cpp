#include "config/decode.hpp"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace config {
namespace {

// The start of every error of decoding; the file's path, when known, follows it.
const std::string kDecoding = "decoding configuration: ";

// The keys a server record is read by, in the order they are suggested.
constexpr std::string_view kServerKeys[] = {"name", "address", "access_key"};

const char* KindName(const Tree& v) {
    switch (v.type()) {
        case Tree::value_t::object:
            return "a mapping";
        case Tree::value_t::array:
            return "a list";
        case Tree::value_t::string:
            return "text";
        case Tree::value_t::boolean:
            return "a boolean";
        default:
            return "a number";
    }
}

util::Result<std::string> Text(const Tree& v, const std::string& where) {
    if (v.is_object() || v.is_array()) {
        return util::Error{kDecoding + "'" + where + "' expects text, not " + KindName(v)};
    }
    return ScalarText(v);
}

// The member of `record` whose key equals `key` in any letter case. Two such members are an
// error: one would silently stand for the other.
util::Result<const Tree*> Member(const Tree& record, std::string_view key,
                                 const std::string& where) {
    const Tree* found = nullptr;
    for (const auto& [k, v] : record.items()) {
        if (Lower(k) != key) continue;
        if (found) {
            return util::Error{kDecoding + "'" + where + "' has more than one '" +
                               std::string(key) + "' (keys differ only in letter case)"};
        }
        found = &v;
    }
    return found;
}

const Tree* ServerList(const Tree& servers, Tree& single) {
    if (!servers.is_object()) return &servers;
    single = Tree::array({servers});
    return &single;
}

util::Status decode(const Tree& settings, Configuration& cfg) {
    Configuration out;
    auto member = [&](std::string_view key) { return Member(settings, key, "settings"); };
    for (auto [key, name, field] :
         {std::tuple{"defaultserver", "defaultServer", &out.DefaultServer},
          std::tuple{"lang", "lang", &out.Language}}) {
        auto v = member(key);
        if (!v) return v.error();
        if (!*v) continue;
        auto text = Text(**v, name);
        if (!text) return text.error();
        *field = *text;
    }
    auto servers = member("servers");
    if (!servers) return servers.error();
    if (const Tree* found = *servers; found && !found->is_null()) {
        // A single record stands for a list of one: the layout of an HCL file with one server.
        Tree single;
        const Tree* v = ServerList(*found, single);
        if (!v->is_array()) {
            return util::Error{kDecoding + "'servers' expects a list of servers, not " +
                               std::string(KindName(*v))};
        }
        for (std::size_t i = 0; i < v->size(); ++i) {
            const Tree& record = (*v)[i];
            const std::string where = "servers[" + std::to_string(i) + "]";
            Server server;
            if (!record.is_null() && !record.is_object()) {
                return util::Error{kDecoding + "'" + where + "' expects a mapping, not " +
                                   KindName(record)};
            }
            if (record.is_object()) {
                for (auto [key, field] :
                     {std::pair{"name", &server.Name}, std::pair{"address", &server.Address},
                      std::pair{"access_key", &server.Access_Key}}) {
                    auto found = Member(record, key, where);
                    if (!found) return found.error();
                    if (!*found) continue;
                    auto text = Text(**found, where + "." + key);
                    if (!text) return text.error();
                    *field = *text;
                }
            }
            out.Servers.push_back(std::move(server));
        }
    }
    cfg.DefaultServer = std::move(out.DefaultServer);
    cfg.Servers = std::move(out.Servers);
    cfg.Language = std::move(out.Language);
    return std::nullopt;
}

}  // namespace

util::Status DecodeSettings(const Tree& settings, Configuration& cfg, const std::string& file) {
    util::Status bad = decode(settings, cfg);
    if (bad && !file.empty() && bad->message.starts_with(kDecoding)) {
        bad->message.insert(kDecoding.size(), file + ": ");
    }
    return bad;
}

namespace {

// The number of single-byte edits that turn `a` into `b` (Levenshtein distance), or a number
// above `limit` once it is sure to be larger.
std::size_t editDistance(std::string_view a, std::string_view b, std::size_t limit) {
    if (a.size() > b.size() + limit || b.size() > a.size() + limit) return limit + 1;
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The known key that `key` (lower-cased) most likely misspells: the nearest by edit distance,
// when at most a third of its length (and at least 2) away, or the one it begins when it has at
// least 3 characters; empty when none is near. '-' and '_' count as the same.
std::string nearestServerKey(std::string key) {
    std::replace(key.begin(), key.end(), '-', '_');
    std::string best;
    std::size_t bestDistance = std::string::npos;
    for (std::string_view known : kServerKeys) {
        const std::size_t limit = std::max<std::size_t>(2, known.size() / 3);
        const std::size_t d = editDistance(key, known, limit);
        if (d <= limit && d < bestDistance) {
            best = known;
            bestDistance = d;
        }
    }
    if (!best.empty()) return best;
    for (std::string_view known : kServerKeys) {
        if (key.size() >= 3 && known.starts_with(key)) return std::string(known);
    }
    return "";
}

}  // namespace

std::vector<UnknownKey> UnknownServerKeys(const Tree& settings) {
    std::vector<UnknownKey> unknown;
    const Tree* servers = nullptr;
    for (const auto& [k, v] : settings.items()) {
        if (Lower(k) == "servers") servers = &v;
    }
    if (servers == nullptr) return unknown;
    Tree single;
    const Tree* list = ServerList(*servers, single);
    if (!list->is_array()) return unknown;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Tree& record = (*list)[i];
        if (!record.is_object()) continue;
        std::string name;
        for (const auto& [k, v] : record.items()) {
            if (Lower(k) == "name" && !v.is_object() && !v.is_array()) name = ScalarText(v);
        }
        for (const auto& [k, v] : record.items()) {
            const std::string key = Lower(k);
            if (std::find(std::begin(kServerKeys), std::end(kServerKeys), key) !=
                std::end(kServerKeys)) {
                continue;
            }
            unknown.push_back({i, name, k, nearestServerKey(key)});
        }
    }
    return unknown;
}

Tree EncodeServers(const std::vector<Server>& servers, bool capitalised) {
    Tree list = Tree::array();
    for (const auto& s : servers) {
        Tree record = Tree::object();
        record[capitalised ? "Name" : "name"] = s.Name;
        record[capitalised ? "Address" : "address"] = s.Address;
        record[capitalised ? "Access_Key" : "access_key"] = s.Access_Key;
        list.push_back(std::move(record));
    }
    return list;
}

}  // namespace config
