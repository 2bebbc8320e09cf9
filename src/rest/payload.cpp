/*
 * Builds JSON Patch text from payload operations, lower-cases names, and finds a resource's name
 * either in a JSON document or in typed text. GetName picks the source: a named file is read with
 * ReadDocumentFile and handed to NameFromDocument, while a typed name goes through LowerText.
 * GetRequiredName wraps GetName and turns an empty result into a message that depends on which
 * source was used.
 */
#include "rest/payload.hpp"

#include <locale>
#include <optional>

#include "i18n/i18n.hpp"
#include "json/json.hpp"
#include "rest/files.hpp"
#include "util/printable.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

namespace rest {

using i18n::T;

namespace {

// A JSON string with only the escapes JSON requires (quote, backslash, control characters).
void appendPlainJSONString(std::string& out, std::string_view s) {
    out += '"';
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (const char* e = util::ShortEscape(ch)) {
            out += e;
        } else if (ch == '\b') {
            out += "\\b";
        } else if (ch == '\f') {
            out += "\\f";
        } else if (c < 0x20) {
            out += "\\u00";
            util::AppendHexByte(out, c);
        } else {
            out += ch;
        }
    }
    out += '"';
}

std::string encodeValue(const PayloadValue& v) {
    if (const bool* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const std::string* s = std::get_if<std::string>(&v)) return json::Quote(*s);
    const auto& list = std::get<std::vector<std::string>>(v);
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        appendPlainJSONString(out, list[i]);
    }
    out += ']';
    return out;
}

// The facet that maps characters to lower case; null when the platform has no UTF-8 locale
// (then only ASCII letters are mapped).
const std::ctype<wchar_t>* lowerFacet() {
    // The static is built on the first call only, trying each locale name in turn; std::locale
    // throws for a name the platform lacks, and the next name is then tried.
    static const std::optional<std::locale> locale = []() -> std::optional<std::locale> {
        for (const char* name : {"C.UTF-8", "en_US.UTF-8"}) {
            try {
                return std::locale(name);
            } catch (const std::exception&) {
            }
        }
        return std::nullopt;
    }();
    if (!locale) return nullptr;
    return &std::use_facet<std::ctype<wchar_t>>(*locale);
}

}  // namespace

std::string LowerText(std::string_view s) {
    const std::ctype<wchar_t>* facet = lowerFacet();
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // ASCII bytes need no locale, so they are mapped even when no UTF-8 locale was found.
        if (c < 0x80) {
            out += util::AsciiLower(s[i]);
            ++i;
            continue;
        }
        util::Rune r = util::DecodeRune(s, i);
        // An invalid sequence, or any non-ASCII character when no facet exists, is copied byte for
        // byte for the length the decoder reported.
        if (!r.valid || !facet) {
            out.append(s.substr(i, r.size));
        } else {
            auto lower = static_cast<char32_t>(facet->tolower(static_cast<wchar_t>(r.value)));
            util::AppendUtf8(out, lower);
        }
        i += r.size;
    }
    return out;
}

std::string patchJSON(const PayloadPatch& ops) {
    std::string out = "[";
    // A comma goes before every operation but the first, so an empty patch is "[]".
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (i > 0) out += ',';
        out += "{\"op\": \"replace\", \"path\": \"";
        out += ops[i].pointer;
        out += "\", \"value\": ";
        out += encodeValue(ops[i].value);
        out += '}';
    }
    out += ']';
    return out;
}

util::Result<std::string> NameFromDocument(std::string_view text) {
    auto doc = json::Decode(text);
    if (!doc.ok()) return doc.error();
    // A document that is JSON null names nothing, which is not an error.
    if (doc->is_null()) return std::string();
    if (!doc->is_object()) {
        return util::Error{i18n::T("the JSON document is not an object, so it names nothing")};
    }
    const json::Value* member = nullptr;
    if (auto it = doc->find("name"); it != doc->end()) {
        member = &*it;
    } else {
        // The fallback takes the first key in iteration order that lower-cases to "name" and is 4
        // bytes long, so "NAME" or "Name" matches when no exact "name" member exists.
        for (const auto& [key, v] : doc->items()) {
            if (key.size() == 4 && LowerText(key) == "name") {
                member = &v;
                break;
            }
        }
    }
    // A null member is treated as a missing one.
    if (!member || member->is_null()) return std::string();
    if (!member->is_string()) {
        return util::Error{i18n::T("the member \"name\" of the JSON document is not a text")};
    }
    return member->get<std::string>();
}

util::Result<std::string> GetName(const NameSource& names) {
    if (names.file) {
        auto doc = ReadDocumentFile(*names.file);
        if (!doc) return doc.error();
        auto name = NameFromDocument(doc->text);
        // The decoder's message gets the document's origin in front of it, for example "file
        // app.json: …".
        if (!name) return ErrorIn(*doc, name.error());
        // A name taken from a file keeps its letter case; only a typed name is lower-cased.
        return name;
    }
    if (!names.name) return std::string();
    return LowerText(*names.name);
}

std::string EmptyNameText(NameOf what) {
    return what == NameOf::Application ? T("the application name cannot be empty")
                                       : T("the version name cannot be empty");
}

util::Result<std::string> GetRequiredName(const NameSource& names, NameOf what) {
    auto name = GetName(names);
    // Errors and non-empty names pass through unchanged; only an empty name goes on to be
    // reported.
    if (!name || !name->empty()) return name;
    // Without a file, the name was either typed empty or not given at all.
    if (!names.file) return util::Error{EmptyNameText(what)};
    // The path in the message is cut to kMaxShownValue, as ReadDocumentFile cuts it in the origin.
    const std::string path = util::Printable(*names.file, kMaxShownValue);
    return util::Error{
        what == NameOf::Application
            ? T("file %s gives no application name: its \"name\" member is missing or "
                "empty",
                path)
            : T("file %s gives no version name: its \"name\" member is missing or empty", path)};
}

}  // namespace rest
