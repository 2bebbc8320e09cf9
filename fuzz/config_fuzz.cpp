// One configuration file format (VRX_FUZZ_EXTENSION names it by file extension), read, written
// and read again the way a run does it: the settings of the file as the store holds them
// (keys lower-cased, mappings sorted) are written out, and that text must read back as the same
// configuration.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "config/config.hpp"
#include "config/decode.hpp"
#include "config/formats.hpp"
#include "config/store.hpp"

namespace {

const config::Format kFormat = *config::FormatForExtension(VRX_FUZZ_EXTENSION);

// The settings a run writes back after reading `doc`.
config::Tree Stored(const config::Tree& doc) {
    config::Store store("", kFormat);
    store.SetFileLayer(doc);
    return store.Merged();
}

std::string Describe(const config::Configuration& c) {
    std::string s = "defaultServer [" + c.DefaultServer + "] lang [" + c.Language + "]\n";
    for (const auto& server : c.Servers) {
        s += "  [" + server.Name + "] [" + server.Address + "] [" + server.Access_Key + "]\n";
    }
    return s;
}

// ---- Known faults, skipped until their fixes are merged (remove each line with its fix) ----
// YAML: U+0085 in a text is written as "\N", which reads back as another character.
// TOML: a text that starts with a line end is written as a multi-line string, whose first line
// end a reader drops.
bool KnownFault(std::string_view s) {
    if (kFormat == config::Format::Yaml && s.find("\xC2\x85") != std::string_view::npos)
        return true;
    if (kFormat == config::Format::Toml && (s.starts_with('\n') || s.starts_with("\r\n")))
        return true;
    return false;
}

// Whether a key or text anywhere in `doc` meets a known fault (walked without recursion).
bool MeetsKnownFault(const config::Tree& doc) {
    std::vector<const config::Tree*> todo = {&doc};
    while (!todo.empty()) {
        const config::Tree* v = todo.back();
        todo.pop_back();
        if (v->is_string() && KnownFault(v->get_ref<const std::string&>())) return true;
        if (v->is_object()) {
            for (const auto& [key, member] : v->items()) {
                if (KnownFault(key)) return true;
                todo.push_back(&member);
            }
        } else if (v->is_array()) {
            for (const auto& element : *v) todo.push_back(&element);
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto doc = config::ReadDocument(kFormat, text);
    if (!doc) return 0;
    fuzz::Check(doc->is_object(), "a document that is not a mapping");
    if (MeetsKnownFault(*doc)) return 0;

    const config::Tree settings = Stored(*doc);
    const std::string written = config::WriteDocument(kFormat, settings);
    auto again = config::ReadDocument(kFormat, written);
    if (!again) {
        fuzz::Fail("written settings do not read back",
                   again.error().message + "\n--- written:\n" + written);
    }

    config::Configuration first, second;
    if (config::DecodeSettings(settings, first)) return 0;  // not a usable configuration
    if (auto err = config::DecodeSettings(Stored(*again), second)) {
        fuzz::Fail("written settings do not decode", err->message + "\n--- written:\n" + written);
    }
    fuzz::Check(first.DefaultServer == second.DefaultServer && first.Language == second.Language &&
                    first.Servers == second.Servers,
                "written settings read back as another configuration",
                "--- read:\n" + Describe(first) + "--- read back:\n" + Describe(second) +
                    "--- written:\n" + written);
    return 0;
}
