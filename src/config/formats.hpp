// Readers and writers of the configuration file formats.
//
// Every reader returns the file's top-level mapping as a tree (an empty mapping for an empty
// document) or an error carrying the parser's message; given `where`, it also fills it with the
// places of the scalars (see Located). A key given twice in one mapping is an error in every
// format but HCL, where repeated assignments of a name form a list (as blocks do). Every
// writer turns such a mapping into the file's text. A file written in a format reads back as the
// same settings. Formats that only hold text (ini, properties, dotenv) read every value back as
// text; the settings decoder accepts text where numbers or booleans were, so the configuration
// stays the same.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/tree.hpp"
#include "util/error.hpp"

namespace config {

enum class Format { Yaml, Json, Toml, Hcl, Ini, Properties, Dotenv };

// A file extension (without the dot) and the format it names.
struct Extension {
    std::string_view name;
    Format format;
};

// Every extension of a configuration file, in the order the default location is searched: json,
// toml, yaml, yml, properties, props, prop, hcl, tfvars, dotenv, env, ini.
std::span<const Extension> Extensions();

// The format named by a file extension (without the dot, compared case-sensitively): yaml, yml,
// json, toml, hcl, tfvars, ini, properties, props, prop, dotenv, env.
std::optional<Format> FormatForExtension(std::string_view ext);

util::Result<Tree> ReadDocument(Format format, std::string_view text);
std::string WriteDocument(Format format, const Tree& doc);

// A document and where its scalars stand in the text it was read from. `where` has the shape of
// `doc`; in the place of each scalar it holds the list of the scalar's places, each a list
// [offset, length, text]: the bytes of the text that spell the scalar (quotes and escapes
// included) and the scalar's text form (ScalarText). A scalar has one place, or more where a
// YAML merge key brings in values that the mapping's own keys replace (those are listed after
// the value read). A place that a reader could not find for sure is null.
struct Located {
    Tree doc;
    Tree where;
};
util::Result<Located> ReadLocated(Format format, std::string_view text);

// A place [offset, length, text] of a scalar (see Located).
Tree Place(std::size_t offset, std::size_t length, std::string text);

// Every format, for callers that go through all of them.
inline constexpr Format kAllFormats[] = {Format::Yaml,  Format::Json, Format::Toml,
                                         Format::Hcl,   Format::Ini,  Format::Properties,
                                         Format::Dotenv};

util::Result<Tree> ReadYaml(std::string_view text, Tree* where = nullptr);
std::string WriteYaml(const Tree& doc);

util::Result<Tree> ReadJson(std::string_view text, Tree* where = nullptr);
std::string WriteJson(const Tree& doc);

util::Result<Tree> ReadToml(std::string_view text, Tree* where = nullptr);
std::string WriteToml(const Tree& doc);

util::Result<Tree> ReadHcl(std::string_view text, Tree* where = nullptr);
std::string WriteHcl(const Tree& doc);

util::Result<Tree> ReadIni(std::string_view text, Tree* where = nullptr);
std::string WriteIni(const Tree& doc);

util::Result<Tree> ReadProperties(std::string_view text, Tree* where = nullptr);
std::string WriteProperties(const Tree& doc);

util::Result<Tree> ReadDotenv(std::string_view text, Tree* where = nullptr);
std::string WriteDotenv(const Tree& doc);

}  // namespace config
