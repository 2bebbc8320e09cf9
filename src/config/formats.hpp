// Readers and writers of the configuration file formats.
//
// Every reader returns the file's top-level mapping as a tree (an empty mapping for an empty
// document) or an error carrying the parser's message; every writer turns such a mapping into
// the file's text. A file written in a format reads back as the same settings. Formats that only
// hold text (ini, properties, dotenv) read every value back as text; the settings decoder
// accepts text where numbers or booleans were, so the configuration stays the same.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/tree.hpp"
#include "util/error.hpp"

namespace config {

enum class Format { Yaml, Json, Toml, Hcl, Ini, Properties, Dotenv };

// The format named by a file extension (without the dot, compared case-sensitively): yaml, yml,
// json, toml, hcl, tfvars, ini, properties, props, prop, dotenv, env.
std::optional<Format> FormatForExtension(std::string_view ext);

util::Result<Tree> ReadDocument(Format format, std::string_view text);
std::string WriteDocument(Format format, const Tree& doc);

// The text `s` as the writer of `format` puts it into the file as a value, escapes included and
// enclosing quotes left out.
std::string WrittenText(Format format, const std::string& s);

// Every format, for callers that go through all of them.
inline constexpr Format kAllFormats[] = {Format::Yaml,  Format::Json, Format::Toml,
                                         Format::Hcl,   Format::Ini,  Format::Properties,
                                         Format::Dotenv};

util::Result<Tree> ReadYaml(std::string_view text);
std::string WriteYaml(const Tree& doc);

util::Result<Tree> ReadJson(std::string_view text);
std::string WriteJson(const Tree& doc);

util::Result<Tree> ReadToml(std::string_view text);
std::string WriteToml(const Tree& doc);

util::Result<Tree> ReadHcl(std::string_view text);
std::string WriteHcl(const Tree& doc);

util::Result<Tree> ReadIni(std::string_view text);
std::string WriteIni(const Tree& doc);

util::Result<Tree> ReadProperties(std::string_view text);
std::string WriteProperties(const Tree& doc);

util::Result<Tree> ReadDotenv(std::string_view text);
std::string WriteDotenv(const Tree& doc);

}  // namespace config
