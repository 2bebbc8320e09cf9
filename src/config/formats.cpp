/*
 * Maps file extensions to formats and hands the reading and writing of a settings tree to the
 * per-format readers and writers. ReadDocument and ReadLocated share one dispatcher and differ
 * only in whether a place tree is filled beside the document. Place builds the [offset, length,
 * text] triple that readers and Unflatten store in that place tree.
 */
#include "config/formats.hpp"

#include <array>
#include <span>
#include <utility>

namespace config {

std::span<const Extension> Extensions() {
    // FormatForExtension matches these exactly and case-sensitively, and the first match wins.
    // Several extensions may name one format, such as yml and yaml.
    static constexpr std::array<Extension, 12> kExtensions{{
        {"json", Format::Json},
        {"toml", Format::Toml},
        {"yaml", Format::Yaml},
        {"yml", Format::Yaml},
        {"properties", Format::Properties},
        {"props", Format::Properties},
        {"prop", Format::Properties},
        {"hcl", Format::Hcl},
        {"tfvars", Format::Hcl},
        {"dotenv", Format::Dotenv},
        {"env", Format::Dotenv},
        {"ini", Format::Ini},
    }};
    return kExtensions;
}

std::optional<Format> FormatForExtension(std::string_view ext) {
    for (const auto& [name, format] : Extensions()) {
        if (name == ext) return format;
    }
    return std::nullopt;
}

namespace {

util::Result<Tree> Read(Format format, std::string_view text, Tree* where) {
    switch (format) {
        case Format::Yaml:
            return ReadYaml(text, where);
        case Format::Json:
            return ReadJson(text, where);
        case Format::Toml:
            return ReadToml(text, where);
        case Format::Hcl:
            return ReadHcl(text, where);
        case Format::Ini:
            return ReadIni(text, where);
        case Format::Properties:
            return ReadProperties(text, where);
        case Format::Dotenv:
            return ReadDotenv(text, where);
    }
    // Reached only for a Format value outside the enumerators, since every case returns.
    return util::Error{"unknown format"};
}

}  // namespace

util::Result<Tree> ReadDocument(Format format, std::string_view text) {
    return Read(format, text, nullptr);
}

util::Result<Located> ReadLocated(Format format, std::string_view text) {
    Located out;
    // The reader fills out.where while it parses. On failure, out is dropped along with its
    // partial places.
    auto doc = Read(format, text, &out.where);
    if (!doc) return doc.error();
    out.doc = std::move(doc).value();
    return out;
}

Tree Place(std::size_t offset, std::size_t length, std::string text) {
    return Tree::array({offset, length, std::move(text)});
}

std::string WriteDocument(Format format, const Tree& doc) {
    switch (format) {
        case Format::Yaml:
            return WriteYaml(doc);
        case Format::Json:
            return WriteJson(doc);
        case Format::Toml:
            return WriteToml(doc);
        case Format::Hcl:
            return WriteHcl(doc);
        case Format::Ini:
            return WriteIni(doc);
        case Format::Properties:
            return WriteProperties(doc);
        case Format::Dotenv:
            return WriteDotenv(doc);
    }
    // A Format outside the enumerators writes an empty text.
    return {};
}

}  // namespace config
