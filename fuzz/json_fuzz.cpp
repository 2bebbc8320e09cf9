// The JSON reader and the writers of printed JSON: any text that decodes must encode (indented
// and compact, and inside a result record) to text that decodes to the same value; any text
// quoted as a JSON string must decode to that text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "json/json.hpp"
#include "rest/records.hpp"
#include "rest/rest.hpp"
#include "util/utf8.hpp"

namespace {

void CheckReadsBack(const json::Value& v, const std::string& encoded, std::string_view how) {
    auto again = json::Decode(encoded);
    if (!again) fuzz::Fail(how, "does not decode: " + again.error().message + "\n" + encoded);
    fuzz::Check(*again == v, how, "decodes to another value:\n" + encoded);
}

bool ValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        util::Rune r = util::DecodeRune(s, i);
        if (!r.valid) return false;
        i += r.size;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    auto quoted = json::Decode(json::Quote(text));
    if (!quoted || !quoted->is_string()) fuzz::Fail("a quoted text does not decode as a string");
    if (ValidUtf8(text)) fuzz::Check(quoted->get<std::string>() == text, "quoting changes text");

    auto v = json::Decode(text);
    if (!v) return 0;
    CheckReadsBack(*v, json::Encode(*v), "indented encoding");
    CheckReadsBack(*v, json::Encode(*v, json::EncodeOptions{""}), "compact encoding");

    rest::ResultRecord rec;
    rec.Server = "s";
    rec.Method = "GET";
    rec.StatusCode = 200;
    rec.Response = *v;
    const std::string record = rest::EncodeRecord(rec);
    auto back = json::Decode(record);
    if (!back) fuzz::Fail("result record", "does not decode: " + back.error().message);
    fuzz::Check(back->is_object() && back->contains("response") && (*back)["response"] == *v,
                "result record", "holds another response:\n" + record);
    return 0;
}
