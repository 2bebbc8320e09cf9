// The JSON documents a request is built from (files the user names, templates a server hands
// out), with the words that say where each came from, so that a message about a document names
// it. File reads are bounded in size and take regular files only.
#pragma once

#include <cstddef>
#include <string>

#include "util/error.hpp"

namespace rest {

// Files larger than this are refused rather than read into memory.
inline constexpr std::size_t kMaxInputFileBytes = 64u << 20;

// The longest value (a file name, a URL, a name) that a message shows; longer ones are cut.
inline constexpr std::size_t kMaxShownValue = 512;

// A JSON document and where it came from.
struct SourcedDocument {
    std::string text;
    std::string origin;  // "file <path>" or "template from <URL>", for messages
};

// "<origin>: <message>": an error about the document.
util::Error ErrorIn(const SourcedDocument& doc, const util::Error& err);

// The whole content of the regular file `path`, a leading byte order mark dropped (the content
// of every file read here is JSON). Errors: "open <path>: <reason>", "read <path>: not a
// regular file", "read <path>: the file is larger than 64 MiB", "read <path>: <reason>".
util::Result<std::string> ReadInputFile(const std::string& path);

// ReadInputFile as a document whose origin is the file.
util::Result<SourcedDocument> ReadDocumentFile(const std::string& path);

// The origin of a template fetched from `url` (any password in it left out).
std::string TemplateOrigin(const std::string& url);

}  // namespace rest
