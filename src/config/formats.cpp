#include "config/formats.hpp"

#include <array>
#include <utility>

namespace config {

std::optional<Format> FormatForExtension(std::string_view ext) {
    static constexpr std::array<std::pair<std::string_view, Format>, 12> kExtensions{{
        {"yaml", Format::Yaml},
        {"yml", Format::Yaml},
        {"json", Format::Json},
        {"toml", Format::Toml},
        {"hcl", Format::Hcl},
        {"tfvars", Format::Hcl},
        {"ini", Format::Ini},
        {"properties", Format::Properties},
        {"props", Format::Properties},
        {"prop", Format::Properties},
        {"dotenv", Format::Dotenv},
        {"env", Format::Dotenv},
    }};
    for (const auto& [name, format] : kExtensions) {
        if (name == ext) return format;
    }
    return std::nullopt;
}

util::Result<Tree> ReadDocument(Format format, std::string_view text) {
    switch (format) {
        case Format::Yaml:
            return ReadYaml(text);
        case Format::Json:
            return ReadJson(text);
        case Format::Toml:
            return ReadToml(text);
        case Format::Hcl:
            return ReadHcl(text);
        case Format::Ini:
            return ReadIni(text);
        case Format::Properties:
            return ReadProperties(text);
        case Format::Dotenv:
            return ReadDotenv(text);
    }
    return util::Error{"unknown format"};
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
    return {};
}

std::string WrittenText(Format format, const std::string& s) {
    Tree doc = Tree::object();
    doc["k"] = s;
    const std::string text = WriteDocument(format, doc);
    // The document is one line "<key><separator><value>" (JSON: the line of its only member).
    std::string_view separator;
    switch (format) {
        case Format::Yaml:
            separator = "k: ";
            break;
        case Format::Json:
            separator = "\"k\": ";
            break;
        case Format::Dotenv:
            separator = "K=";
            break;
        default:
            separator = "k = ";
            break;
    }
    auto start = text.find(separator);
    if (start == std::string::npos) return s;
    start += separator.size();
    auto end = text.find('\n', start);
    std::string value = text.substr(start, end == std::string::npos ? end : end - start);
    if (value != s && value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace config
