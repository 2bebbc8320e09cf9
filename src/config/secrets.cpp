/*
 * Finds the secret values of the server records by walking the document and its `where` tree side
 * by side. SecretPlaces picks each top-level key spelled servers in any letter case, either one
 * record or a list of them. AddPlaces then turns each place listed under a record's access_key or
 * address member into a SecretPlace.
 */
#include "config/secrets.hpp"

#include <string_view>

namespace config {
namespace {

// Adds the places of the member `key` (access_key or address, in any letter case) of a record.
void AddPlaces(const Tree& record, const Tree& where, std::vector<SecretPlace>& out) {
    if (!record.is_object() || !where.is_object()) return;
    for (const auto& [key, value] : record.items()) {
        const std::string name = Lower(key);
        SecretPlace::Kind kind;
        if (name == "access_key") {
            kind = SecretPlace::Kind::AccessKey;
        } else if (name == "address") {
            kind = SecretPlace::Kind::Address;
        } else {
            continue;
        }
        // Only scalar values count as secrets, and a member without an entry in `where` adds
        // nothing. One member can list several places, and each gives its own SecretPlace.
        if (value.is_object() || value.is_array() || !where.contains(key)) continue;
        for (const auto& place : where.at(key)) {
            SecretPlace p;
            p.kind = kind;
            // A place is [offset, length, text]. Any other shape still adds a SecretPlace, with
            // found false, so the value is reported even when its bytes cannot be located.
            if (place.is_array() && place.size() == 3) {
                p.found = true;
                p.offset = place[0].get<std::size_t>();
                p.length = place[1].get<std::size_t>();
                p.text = place[2].get<std::string>();
            }
            out.push_back(std::move(p));
        }
    }
}

}  // namespace

std::vector<SecretPlace> SecretPlaces(const Located& located) {
    std::vector<SecretPlace> out;
    const Tree& doc = located.doc;
    if (!doc.is_object() || !located.where.is_object()) return out;
    for (const auto& [key, servers] : doc.items()) {
        if (Lower(key) != "servers" || !located.where.contains(key)) continue;
        const Tree& where = located.where.at(key);
        if (servers.is_object()) {
            AddPlaces(servers, where, out);  // a single record
        } else if (servers.is_array() && where.is_array()) {
            // The loop stops at the shorter of the two lists, so records that have no entry in
            // `where` are skipped.
            for (std::size_t i = 0; i < servers.size() && i < where.size(); ++i) {
                AddPlaces(servers[i], where[i], out);
            }
        }
    }
    return out;
}

}  // namespace config
