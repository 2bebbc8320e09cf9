/*
 * Reads multipart/form-data bodies as they stream in. FormBoundary takes the boundary from a
 * Content-Type value and ParseDisposition takes a part's name and file name, both through the
 * shared forEachParam. MultipartReader is fed chunks in order and moves through Preamble,
 * AfterDelimiter, Headers and Content, going back to AfterDelimiter at each delimiter. It ends in
 * Epilogue after the closing "--", or stays in Failed for good. onPart is called when a part's
 * headers end and onData with its content, while held_ keeps only bytes the current state cannot
 * use yet.
 */
#include "sim/multipart.hpp"

#include <algorithm>
#include <utility>

#include "util/text.hpp"

namespace sim {
namespace {

// The most blanks accepted between a delimiter and its line end (RFC 2046 transport padding).
constexpr std::size_t kMaxPadding = 64;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Calls `take(name, value)` for each parameter after the first ";" of a header value
// (`type; a=1; b="x\"y"`), names in lower case, quoted values with their escapes undone.
template <class Take>
void forEachParam(std::string_view v, Take take) {
    // Parameters start after the first ";"; without one, `i` is npos and nothing is taken. A name
    // with no "=" before the next ";" is skipped without a call to `take`.
    std::size_t i = v.find(';');
    while (i < v.size()) {
        ++i;  // past the ";"
        const std::size_t end = v.find_first_of(";=", i);
        const std::string name = util::AsciiLower(trim(v.substr(i, end - i)));
        if (end == std::string_view::npos || v[end] == ';') {
            i = end;  // a parameter without value
            continue;
        }
        i = end + 1;
        while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
        std::string value;
        // A quoted value runs to the next unescaped quote, and a backslash keeps the character
        // after it: filename="a\"b" gives a"b. Anything between the closing quote and the next ";"
        // is ignored.
        if (i < v.size() && v[i] == '"') {
            for (++i; i < v.size() && v[i] != '"'; ++i) {
                if (v[i] == '\\' && i + 1 < v.size()) ++i;
                value += v[i];
            }
            i = v.find(';', i);
        } else {
            const std::size_t stop = v.find(';', i);
            value = std::string(trim(v.substr(i, stop - i)));
            i = stop;
        }
        take(name, std::move(value));
    }
}

bool hasControl(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && c != '\t') || b == 0x7f;
    });
}

}  // namespace

std::optional<std::string> FormBoundary(std::string_view contentType) {
    const std::string type = util::AsciiLower(trim(contentType.substr(0, contentType.find(';'))));
    if (type != "multipart/form-data") return std::nullopt;
    std::optional<std::string> boundary;
    forEachParam(contentType, [&](const std::string& name, std::string value) {
        if (name == "boundary" && !boundary) boundary = std::move(value);
    });
    // The first boundary parameter wins. RFC 2046 limits a boundary to 1 to 70 characters, and
    // control characters are refused as well.
    if (!boundary || boundary->empty() || boundary->size() > 70 || hasControl(*boundary)) {
        return std::nullopt;
    }
    return boundary;
}

PartNames ParseDisposition(std::string_view value) {
    PartNames names;
    forEachParam(value, [&](const std::string& name, std::string v) {
        // Unlike the boundary, a repeated name or filename replaces the earlier one.
        if (name == "name") {
            names.name = std::move(v);
        } else if (name == "filename") {
            names.fileName = std::move(v);
        }
    });
    return names;
}

MultipartReader::MultipartReader(std::string boundary, PartStart onPart, PartData onData)
    : delimiter_("\r\n--" + boundary), onPart_(std::move(onPart)), onData_(std::move(onData)) {}

bool MultipartReader::Feed(const char* data, std::size_t size) {
    // Bytes after the closing delimiter are accepted and dropped; after a failure, every later
    // call fails.
    if (state_ == State::Epilogue) return true;
    if (state_ == State::Failed) return false;
    held_.append(data, size);
    for (;;) {
        bool more = false;
        if (!step(more)) {
            state_ = State::Failed;
            held_.clear();
            return false;
        }
        if (!more) return true;
    }
}

// Takes what the held bytes allow in the current state; `more` tells whether to go on.
bool MultipartReader::step(bool& more) {
    switch (state_) {
        case State::Preamble:
        case State::Content: {
            const std::size_t at = held_.find(delimiter_);
            // Everything that cannot be the start of a delimiter is passed on (or dropped).
            const std::size_t give =
                at != std::string::npos
                    ? at
                    : held_.size() - std::min(held_.size(), delimiter_.size() - 1);
            // Without a delimiter, the last delimiter_.size()-1 bytes are held back in case a
            // delimiter is split across Feed calls. With boundary "xyz" the delimiter is 7 bytes,
            // so of 10 held bytes 4 are given. Preamble bytes are dropped, and content goes to
            // onData without the CRLF that belongs to the delimiter.
            if (state_ == State::Content && give > 0 && !onData_(held_.data(), give)) return false;
            held_.erase(0, at != std::string::npos ? at + delimiter_.size() : give);
            if (at != std::string::npos) state_ = State::AfterDelimiter;
            // Without a delimiter, nothing more can happen until the next Feed.
            more = at != std::string::npos;
            return true;
        }
        case State::AfterDelimiter: {
            // "--" closes the form; otherwise optional blanks and a line end start a part.
            if (held_.size() < 2) return true;
            if (held_.compare(0, 2, "--") == 0) {
                state_ = State::Epilogue;
                held_.clear();
                held_.shrink_to_fit();
                return true;
            }
            const std::size_t end = held_.find_first_not_of(" \t");
            // Blanks with no line end yet are waited for while at most kMaxPadding bytes are held.
            // Past that, or with anything but CRLF after the blanks, the form fails.
            if (end == std::string::npos || end + 2 > held_.size())
                return held_.size() <= kMaxPadding;
            if (end > kMaxPadding || held_.compare(end, 2, "\r\n") != 0) return false;
            held_.erase(0, end + 2);
            state_ = State::Headers;
            // Each part starts with a fresh header count and empty names, so a part without
            // Content-Disposition gets an empty name.
            headerBytes_ = 0;
            part_ = {};
            more = true;
            return true;
        }
        case State::Headers: {
            const std::size_t eol = held_.find("\r\n");
            // headerBytes_ counts every header line with its CRLF, the blank one included, plus
            // any incomplete line. So kMaxPartHeaderBytes bounds a part's whole header block.
            if (eol == std::string::npos) return headerBytes_ + held_.size() <= kMaxPartHeaderBytes;
            headerBytes_ += eol + 2;
            if (headerBytes_ > kMaxPartHeaderBytes) return false;
            if (eol == 0) {
                held_.erase(0, 2);
                if (!onPart_(part_)) return false;
                state_ = State::Content;
            } else {
                if (!headerLine(std::string_view(held_).substr(0, eol))) return false;
                held_.erase(0, eol + 2);
            }
            more = true;
            return true;
        }
        case State::Epilogue:
            held_.clear();
            return true;
        case State::Failed:
            return false;
    }
    return false;
}

bool MultipartReader::headerLine(std::string_view line) {
    if (hasControl(line)) return false;
    if (line.front() == ' ' || line.front() == '\t') return true;  // a folded line: not used here
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    if (util::EqualFoldAscii(trim(line.substr(0, colon)), "content-disposition")) {
        // Only Content-Disposition is read, its name compared through util::EqualFoldAscii. A
        // later one replaces an earlier one, and other headers are ignored.
        part_ = ParseDisposition(line.substr(colon + 1));
    }
    return true;
}

}  // namespace sim
