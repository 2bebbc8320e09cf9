/*
 * Reads bounded regular files and strips a leading byte order mark, then pairs each document text
 * with an origin phrase ("file …" or "template from …") that ErrorIn puts before an error's
 * message.
 */
#include "rest/files.hpp"

#include "i18n/i18n.hpp"
#include "json/json.hpp"
#include "util/printable.hpp"
#include "util/regular_file.hpp"
#include "util/url.hpp"

namespace rest {

using i18n::T;

util::Error ErrorIn(const SourcedDocument& doc, const util::Error& err) {
    return util::Error{doc.origin + ": " + err.message};
}

util::Result<std::string> ReadInputFile(const std::string& path) {
    auto content = util::ReadRegularFile(path, kMaxInputFileBytes);
    if (!content) return content.error();
    // The mark's length is the difference between the whole content and the content with the mark
    // stripped, so the erase removes only that prefix; without a mark it is 0 and nothing is
    // erased.
    const std::size_t mark = content->size() - json::StripBOM(*content).size();
    content->erase(0, mark);
    return content;
}

util::Result<SourcedDocument> ReadDocumentFile(const std::string& path) {
    auto content = ReadInputFile(path);
    if (!content) return content.error();
    // The path is cut to kMaxShownValue before it goes into the origin.
    return SourcedDocument{std::move(content).value(),
                           T("file %s", util::Printable(path, kMaxShownValue))};
}

std::string TemplateOrigin(const std::string& url) {
    return T("template from %s", util::Printable(util::RedactURL(url), kMaxShownValue));
}

}  // namespace rest
