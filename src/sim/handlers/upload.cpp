// The archive of a version (input type "blob"): a multipart/form-data body with one "file" part,
// read as it streams in. Only the archive's size, SHA-256 and file name are kept.
#include <openssl/evp.h>

#include <memory>
#include <optional>

#include "sim/handlers/handlers.hpp"
#include "sim/multipart.hpp"
#include "util/text.hpp"

namespace sim {
namespace {

struct DigestCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

std::string Hex(const unsigned char* data, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) util::AppendHexByte(out, data[i]);
    return out;
}

}  // namespace

Answer UploadArchive(const Context& c, const PathParams& p, const BodyStream& body) {
    const std::string& app = p[0];
    const std::string& version = p[1];
    const std::optional<std::string> boundary = FormBoundary(body.contentType);
    if (!body.read || !boundary) {
        Drain(body);
        return {ErrorReply(400, "expected a multipart/form-data body with a \"file\" part")};
    }
    // A refusal from the store is answered only after the body is drained. The connection closes
    // only if that drain fails, because unread bytes would be taken for the next request.
    if (auto refusal = c.store.CheckUpload(app, version)) return {*refusal, !Drain(body)};

    std::unique_ptr<EVP_MD_CTX, DigestCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        Drain(body);
        return {ErrorReply(500, "cannot compute digests")};
    }
    int fileParts = 0;
    bool inFile = false;
    bool digestOk = true;
    ArchiveInfo archive;
    MultipartReader form(
        *boundary,
        [&](const PartNames& part) {
            // Only parts named "file" are counted, and only the first of them is digested. With
            // parts "meta", "file", "file", the second part sets fileParts to 1 and is hashed; the
            // third makes it 2 and ends in the 400 below.
            inFile = part.name == "file" && ++fileParts == 1;
            if (inFile) archive.fileName = part.fileName;
            return true;
        },
        [&](const char* data, std::size_t n) {
            if (inFile) {
                // Once an update fails, the digest is no longer fed but the size still grows; the
                // failure is answered with 500 after the whole body is read.
                digestOk = digestOk && EVP_DigestUpdate(ctx.get(), data, n) == 1;
                archive.size += n;
            }
            return true;
        });
    bool formOk = true;
    const bool read = body.read([&](const char* data, std::size_t n) {
        // A malformed form is still read to its end, so that the connection stays in step.
        formOk = formOk && form.Feed(data, n);
        return true;
    });
    // Only a failed read leaves the connection out of step and closes it; a malformed form that
    // was read to its end keeps the connection open.
    if (!read || !formOk || !form.Complete()) {
        return {ErrorReply(400, "malformed multipart/form-data body"), !read};
    }
    if (fileParts == 0) return {ErrorReply(400, "the form has no \"file\" part")};
    if (fileParts > 1) return {ErrorReply(400, "the form has more than one \"file\" part")};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!digestOk || EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) {
        return {ErrorReply(500, "cannot compute digests")};
    }
    // Takes the digest's len bytes, each in turn through util::AppendHexByte.
    archive.sha256 = Hex(digest, len);
    return {c.store.FinishUpload(app, version, archive)};
}

}  // namespace sim
