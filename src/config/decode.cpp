#include "config/decode.hpp"

#include <string>
#include <tuple>

namespace config {
namespace {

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
        return util::Error{"decoding configuration: '" + where + "' expects text, not " +
                           KindName(v)};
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
            return util::Error{"decoding configuration: '" + where + "' has more than one '" +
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

}  // namespace

util::Status DecodeSettings(const Tree& settings, Configuration& cfg) {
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
            return util::Error{"decoding configuration: 'servers' expects a list of servers, not " +
                               std::string(KindName(*v))};
        }
        for (std::size_t i = 0; i < v->size(); ++i) {
            const Tree& record = (*v)[i];
            const std::string where = "servers[" + std::to_string(i) + "]";
            Server server;
            if (!record.is_null() && !record.is_object()) {
                return util::Error{"decoding configuration: '" + where +
                                   "' expects a mapping, not " + KindName(record)};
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
