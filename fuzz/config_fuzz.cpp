// One configuration file format (VRX_FUZZ_EXTENSION names it by file extension), read, written
// and read again the way a run does it: the settings of the file as the store holds them
// (keys lower-cased, mappings sorted) are written out, and that text must read back as the same
// configuration.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "config/config.hpp"
#include "config/decode.hpp"
#include "config/formats.hpp"
#include "config/secrets.hpp"
#include "config/store.hpp"
#include "util/utf8.hpp"

namespace {

const config::Format kFormat = *config::FormatForExtension(VRX_FUZZ_EXTENSION);

// The settings a run writes back after reading `doc`; none when a run refuses them.
std::optional<config::Tree> Stored(const config::Tree& doc) {
    config::Store store("", kFormat);
    if (store.SetFileLayer(doc)) return std::nullopt;
    return store.Merged();
}

// The places of the scalars (what `config view` masks by) lie in the text, and a text read
// located is the same document.
void CheckPlaces(std::string_view text, const config::Tree& doc) {
    auto located = config::ReadLocated(kFormat, text);
    if (!located)
        fuzz::Fail("a document that reads does not read located", located.error().message);
    fuzz::Check(located->doc == doc, "a document read located differs");
    // The YAML library reads bytes that are not UTF-8, and control characters YAML does not
    // allow, as other characters and counts its positions in those: there the place of a value
    // may be unknown (config view then refuses to show the file). Elsewhere every place is
    // known.
    bool utf8 = true;
    for (std::size_t i = 0; i < text.size() && utf8;) {
        const util::Rune r = util::DecodeRune(text, i);
        utf8 = r.valid && (r.value >= 0x20 || r.value == '\t' || r.value == '\n' ||
                           r.value == '\r' || kFormat != config::Format::Yaml);
        i += r.size;
    }
    auto places = config::SecretPlaces(*located);
    for (const auto& place : places) {
        if (!place.found && !utf8) continue;
        fuzz::Check(place.found, "a secret whose place is unknown");
        fuzz::Check(place.offset <= text.size() && place.length <= text.size() - place.offset,
                    "a place outside the text");
    }
}

std::string Describe(const config::Configuration& c) {
    std::string s = "defaultServer [" + c.DefaultServer + "] lang [" + c.Language + "]\n";
    for (const auto& server : c.Servers) {
        s += "  [" + server.Name + "] [" + server.Address + "] [" + server.Access_Key + "]\n";
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto doc = config::ReadDocument(kFormat, text);
    if (!doc) return 0;
    fuzz::Check(doc->is_object(), "a document that is not a mapping");

    CheckPlaces(text, *doc);

    const auto stored = Stored(*doc);
    if (!stored) return 0;  // not a usable configuration
    const config::Tree& settings = *stored;
    const std::string written = config::WriteDocument(kFormat, settings);
    auto again = config::ReadDocument(kFormat, written);
    if (!again) {
        fuzz::Fail("written settings do not read back",
                   again.error().message + "\n--- written:\n" + written);
    }
    const auto storedAgain = Stored(*again);
    if (!storedAgain) fuzz::Fail("written settings are refused", written);

    config::Configuration first, second;
    if (config::DecodeSettings(settings, first)) return 0;  // not a usable configuration
    if (auto err = config::DecodeSettings(*storedAgain, second)) {
        fuzz::Fail("written settings do not decode", err->message + "\n--- written:\n" + written);
    }
    fuzz::Check(first.DefaultServer == second.DefaultServer && first.Language == second.Language &&
                    first.Servers == second.Servers,
                "written settings read back as another configuration",
                "--- read:\n" + Describe(first) + "--- read back:\n" + Describe(second) +
                    "--- written:\n" + written);
    return 0;
}
