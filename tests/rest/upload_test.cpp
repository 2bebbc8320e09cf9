/*
 * Tests the archive upload path: a request first carries a small JSON payload, then AttachArchive
 * swaps its body for a streamed multipart/form-data body that reads the archive file, and draws a
 * progress bar on an error stream. Each test builds the request with JsonRequest, attaches a file
 * written by Archive into a per-test temporary folder, and then either sends it to a local
 * RawServer or pulls the stream directly with Drain. The checks cover the exact bytes on the wire,
 * how the file name is quoted, the read sizes, the boundaries, open and read failures, and
 * archives that change while they are sent.
 */
#include "rest/upload.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "http/http.hpp"
#include "json/json.hpp"
#include "raw_server.hpp"
#include "rest/rest.hpp"
#include "test_env.hpp"
#include "util/clock.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// A folder of archives, removed after the test.
class UploadTest : public ::testing::Test {
  protected:
    // mkdtemp replaces the trailing XXXXXX in place, which is why the writable buffer of tmpl is
    // passed; a failed ASSERT here stops the test before any body runs.
    void SetUp() override {
        std::string tmpl = ::testing::TempDir() + "upload-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    // remove_all also takes the nested folders, the FIFO and the permission-less file that some
    // tests leave behind.
    void TearDown() override { fs::remove_all(dir_); }

    // Writes `content` to `name` in the folder and returns its path.
    std::string Archive(const std::string& name, const std::string& content) {
        // Names may hold folders such as builds/v2/app.zip, so the parent folders are made first.
        fs::path p = fs::path(dir_) / name;
        fs::create_directories(p.parent_path());
        // Binary mode keeps \r\n and NUL bytes exactly as given, because several tests compare
        // them byte for byte.
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

    // A request as the request layer builds it before the archive is attached.
    static rest::Request JsonRequest(const std::string& url, const std::string& path) {
        rest::Request req;
        req.HttpMethod = "POST";
        req.URL = url;
        // The JSON payload becomes the body; the failure test later checks that a rejected attach
        // leaves exactly this body and Content-Type.
        req.Payload = rest::UploadPayload(path);
        req.Http.method = "POST";
        req.Http.url = url;
        req.Http.SetHeader("Authorization", http::BasicAuth("admin", "key"));
        req.Http.SetHeader("Content-Type", "application/json");
        req.Http.body = req.Payload;
        return req;
    }

    // Reads the whole streamed body through `bufSize`-byte reads, noting each read's size.
    static std::string Drain(const rest::Request& req, std::size_t bufSize,
                             std::vector<std::size_t>* sizes = nullptr) {
        std::string out;
        std::vector<char> buf(bufSize);
        for (;;) {
            // stream fills at most buf.size() bytes and returns the count; a count of 0 marks the
            // end of the body.
            util::Result<std::size_t> n = req.Http.stream(buf.data(), buf.size());
            EXPECT_TRUE(n.ok()) << n.error().message;
            // Stops on the first error, which the EXPECT above has already reported, or at the
            // end.
            if (!n.ok() || *n == 0) return out;
            if (sizes) sizes->push_back(*n);
            out.append(buf.data(), *n);
        }
    }

    static std::string BoundaryOf(const rest::Request& req) {
        const std::string* ct = req.Http.GetHeader("Content-Type");
        const std::string prefix = "multipart/form-data; boundary=";
        // rfind with position 0 is a prefix test; a request whose attach failed still has the JSON
        // Content-Type, so it yields an empty string.
        if (ct == nullptr || ct->rfind(prefix, 0) != 0) return {};
        return ct->substr(prefix.size());
    }

    static std::string Expected(const std::string& boundary, const std::string& quotedName,
                                const std::string& content) {
        // The body is one part named "file", followed by the closing delimiter, which is the only
        // line ending in "--\r\n".
        return "--" + boundary + "\r\n" +
               "Content-Disposition: form-data; name=\"file\"; filename=\"" + quotedName +
               "\"\r\n" + "Content-Type: application/octet-stream\r\n" + "\r\n" + content +
               "\r\n--" + boundary + "--\r\n";
    }

    // Bytes that no text layer would pass through unchanged.
    static std::string Binary(std::size_t n) {
        std::string s(n, '\0');
        // Xorshift steps from a fixed nonzero seed, so each run produces the same bytes; a zero
        // state would stay zero.
        std::uint32_t x = 2463534242u;
        for (char& c : s) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        return s;
    }

    std::string dir_;
    // The clock the progress bar reads, passed into every AttachArchive call.
    util::ManualClock clock_;
    // Collects the progress bar, so tests can compare what was drawn.
    std::ostringstream err_;
    testhttp::ClientEnv env_;
};

TEST_F(UploadTest, SendsTheExactMultipartBodyChunkedWithoutLength) {
    testhttp::RawServer server([](const testhttp::RawRequest&) {
        return testhttp::RawServer::Reply("201 Created", "{}");
    });
    // The explicit length 17 keeps the embedded NUL and "end"; the content also holds CRLF and a
    // boundary-like line, which must not confuse the framing.
    const std::string content = std::string("PK\x03\x04\r\n--x--\r\n\0end", 17);
    const std::string path = Archive("builds/v2/app.zip", content);
    rest::Request req = JsonRequest(server.base() + "/api/v1/application/a/versions/v", path);
    // AttachArchive returns a status that is false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(rest::AttachArchive(req, path, err_, clock_, 80));

    util::Result<http::Response> resp = http::DefaultClient().Send(req.Http);
    ASSERT_TRUE(resp.ok()) << resp.error().message;
    EXPECT_EQ(resp->code, 201);

    const std::vector<testhttp::RawRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    const testhttp::RawRequest& got = seen[0];
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/api/v1/application/a/versions/v");
    const std::string boundary = BoundaryOf(req);
    // A fresh boundary is 60 lowercase hexadecimal characters.
    EXPECT_THAT(boundary, MatchesRegex("[0-9a-f]{60}"));
    ASSERT_NE(got.Header("Content-Type"), nullptr);
    EXPECT_EQ(*got.Header("Content-Type"), "multipart/form-data; boundary=" + boundary);
    // The body goes with chunked transfer coding, with no Content-Length and no Expect header.
    EXPECT_TRUE(got.chunked);
    EXPECT_EQ(got.Header("Content-Length"), nullptr);
    EXPECT_EQ(got.Header("Expect"), nullptr);
    ASSERT_NE(got.Header("Authorization"), nullptr);
    // Only the last path element names the part.
    EXPECT_EQ(got.body, Expected(boundary, "app.zip", content));
    // The bar counted the whole archive and ended its line.
    EXPECT_THAT(err_.str(), HasSubstr("\rapp.zip 100% |"));
    EXPECT_EQ(err_.str().back(), '\n');
}

// The name stands inside a quoted header parameter: a line break in it would end the header and
// start one of the name's choosing. The receiver decodes nothing, so every other byte ("%"
// included) goes as it is.
TEST_F(UploadTest, FileNameIsQuotedWithControlCharactersPercentEncoded) {
    testhttp::RawServer server(
        [](const testhttp::RawRequest&) { return testhttp::RawServer::Reply("200 OK", ""); });
    // Quotes and backslashes get a backslash; bytes below 0x20 and 0x7F become uppercase %XX, so
    // "\r\n" turns into "%0D%0A"; UTF-8 bytes and "%" stay unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain.zip", "plain.zip"},
        {"say \"hi\".zip", "say \\\"hi\\\".zip"},
        {"back\\slash.zip", "back\\\\slash.zip"},
        {"caf\xc3\xa9 1.zip", "caf\xc3\xa9 1.zip"},
        {"a\r\nX-Injected: 1.zip", "a%0D%0AX-Injected: 1.zip"},
        {"lone\nfeed.zip", "lone%0Afeed.zip"},
        {"tab\t\x01\x1f\x7f.zip", "tab%09%01%1F%7F.zip"},
        {"50%off.zip", "50%off.zip"},
        {"already%25encoded%0A.zip", "already%25encoded%0A.zip"},
    };
    for (const auto& [name, quoted] : cases) {
        // Each case writes its own file into the same folder, and back() picks the request that
        // was just sent.
        const std::string path = Archive(name, "data");
        rest::Request req = JsonRequest(server.base() + "/up", path);
        ASSERT_FALSE(rest::AttachArchive(req, path, err_, clock_, 80));
        util::Result<http::Response> resp = http::DefaultClient().Send(req.Http);
        ASSERT_TRUE(resp.ok()) << resp.error().message;
        EXPECT_EQ(server.Requests().back().body, Expected(BoundaryOf(req), quoted, "data")) << name;
    }
}

TEST_F(UploadTest, EmptyArchiveSendsAPartWithoutBytesAndACompleteBar) {
    testhttp::RawServer server(
        [](const testhttp::RawRequest&) { return testhttp::RawServer::Reply("200 OK", ""); });
    const std::string path = Archive("empty.zip", "");
    rest::Request req = JsonRequest(server.base() + "/up", path);
    ASSERT_FALSE(rest::AttachArchive(req, path, err_, clock_, 80));
    // Drawn complete at once, before anything is sent.
    EXPECT_EQ(err_.str(), "\rempty.zip   0% |" + std::string(44, ' ') + "| ( 0/ 0 B)\n");

    util::Result<http::Response> resp = http::DefaultClient().Send(req.Http);
    ASSERT_TRUE(resp.ok()) << resp.error().message;
    const std::vector<testhttp::RawRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    const testhttp::RawRequest& got = seen[0];
    EXPECT_TRUE(got.chunked);
    EXPECT_EQ(got.body, Expected(BoundaryOf(req), "empty.zip", ""));
    // The only newline is the last character, so the bar was not redrawn after it ended.
    EXPECT_EQ(err_.str().find('\n'), err_.str().size() - 1);  // nothing drawn after the end
}

TEST_F(UploadTest, LargeArchiveArrivesIntact) {
    testhttp::RawServer server(
        [](const testhttp::RawRequest&) { return testhttp::RawServer::Reply("200 OK", ""); });
    // 160 times the copy buffer, and not a multiple of it.
    const std::string content = Binary(160 * rest::kUploadChunkSize + 12345);
    const std::string path = Archive("big.zip", content);
    rest::Request req = JsonRequest(server.base() + "/up", path);
    ASSERT_FALSE(rest::AttachArchive(req, path, err_, clock_, 80));
    util::Result<http::Response> resp = http::DefaultClient().Send(req.Http);
    ASSERT_TRUE(resp.ok()) << resp.error().message;
    const std::vector<testhttp::RawRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    const std::string& body = seen[0].body;
    // Sizes are compared first and the bodies with EXPECT_TRUE, so a mismatch does not print
    // megabytes of binary data.
    ASSERT_EQ(body.size(), Expected(BoundaryOf(req), "big.zip", content).size());
    EXPECT_TRUE(body == Expected(BoundaryOf(req), "big.zip", content));
    EXPECT_THAT(err_.str(), HasSubstr("100% |"));
    EXPECT_THAT(err_.str(), HasSubstr("(5.0/5.0 MB"));
}

TEST_F(UploadTest, ReadsAtMost32KiBAtATimeWhateverTheBufferSize) {
    const std::string content = Binary(3 * rest::kUploadChunkSize + 7);
    const std::string path = Archive("a.zip", content);
    // One-byte and seven-byte buffers force many short reads, and 1 MiB is larger than the chunk
    // cap.
    for (std::size_t bufSize :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
        // The unused port is never contacted, because Drain reads the body stream without sending
        // it.
        rest::Request req = JsonRequest("http://127.0.0.1:1/up", path);
        ASSERT_FALSE(rest::AttachArchive(req, path, err_, clock_, 80));
        std::vector<std::size_t> sizes;
        EXPECT_EQ(Drain(req, bufSize, &sizes), Expected(BoundaryOf(req), "a.zip", content))
            << bufSize;
        // Every read stays within kUploadChunkSize, even when the caller offers a larger buffer.
        for (std::size_t n : sizes) EXPECT_LE(n, rest::kUploadChunkSize) << bufSize;
        // Once drained, the body stays at its end.
        std::vector<char> buf(16);
        // A read after the end returns 0 again instead of an error.
        util::Result<std::size_t> again = req.Http.stream(buf.data(), buf.size());
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(*again, 0u);
    }
}

TEST_F(UploadTest, EveryBodyGetsAFreshBoundary) {
    const std::string path = Archive("a.zip", "x");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        rest::Request req = JsonRequest("http://127.0.0.1:1/up", path);
        ASSERT_FALSE(rest::AttachArchive(req, path, err_, clock_, 80));
        std::string b = BoundaryOf(req);
        EXPECT_THAT(b, MatchesRegex("[0-9a-f]{60}"));
        seen.insert(b);
    }
    // Fifty different entries in the set means no boundary was repeated.
    EXPECT_EQ(seen.size(), 50u);
}

TEST_F(UploadTest, ArchiveThatCannotBeOpenedLeavesTheRequestAlone) {
    // A directory can be opened, but reading it fails, so its error carries "read" rather than
    // "open".
    ASSERT_EQ(::mkdir((dir_ + "/folder.zip").c_str(), 0700), 0);
    // Opening a FIFO for reading would wait for a writer; a device would never end.
    ASSERT_EQ(::mkfifo((dir_ + "/fifo.zip").c_str(), 0600), 0);
    const std::string locked = Archive("locked.zip", "x");
    // Mode 0 makes opening fail for users without special privileges.
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    struct Case {
        std::string path;
        std::string error;
    };
    std::vector<Case> cases = {
        {dir_ + "/missing.zip", "open " + dir_ + "/missing.zip: no such file or directory"},
        {dir_ + "/folder.zip", "read " + dir_ + "/folder.zip: is a directory"},
        {dir_ + "/fifo.zip", "read " + dir_ + "/fifo.zip: not a regular file"},
        {"/dev/zero", "read /dev/zero: not a regular file"},
    };
    // Root ignores permission bits, so the locked case is added only for other users.
    if (::geteuid() != 0) {
        cases.push_back({locked, "open " + locked + ": permission denied"});
    }
    for (const auto& c : cases) {
        // OpenArchive and AttachArchive must report the same message for each path.
        util::Result<rest::ArchiveFile> opened = rest::OpenArchive(c.path);
        ASSERT_FALSE(opened.ok()) << c.path;
        EXPECT_EQ(opened.error().message, c.error);

        rest::Request req = JsonRequest("http://127.0.0.1:1/up", c.path);
        util::Status st = rest::AttachArchive(req, c.path, err_, clock_, 80);
        // A status that holds an error is true here, which is the reverse of the success checks
        // above.
        ASSERT_TRUE(st) << c.path;
        EXPECT_EQ(st->message, c.error);
        EXPECT_EQ(*req.Http.GetHeader("Content-Type"), "application/json");
        EXPECT_EQ(req.Http.body, req.Payload);
        // A failed attach installs no stream and restores nothing else, leaving the request as
        // JsonRequest built it.
        EXPECT_FALSE(req.Http.stream);
    }
    EXPECT_EQ(err_.str(), "");  // no bar for an upload that cannot start
}

TEST_F(UploadTest, ReadFailureWhileSendingIsATransportError) {
    // Reading this file from its start fails with an I/O error although opening it works.
    const std::string path = "/proc/self/mem";
    testhttp::RawServer server(
        [](const testhttp::RawRequest&) { return testhttp::RawServer::Reply("200 OK", ""); });
    rest::Request req = JsonRequest(server.base() + "/up", path);
    // Opening succeeds, so the failure only appears once Send pulls the body.
    ASSERT_FALSE(rest::AttachArchive(req, path, err_, clock_, 80));
    util::Result<http::Response> resp = http::DefaultClient().Send(req.Http);
    ASSERT_FALSE(resp.ok());
    // The read error comes back from Send as a transport error that carries the read message.
    EXPECT_THAT(resp.error().message, HasSubstr("read /proc/self/mem: input/output error"));
}

// The archive a command opened up front is the one that is sent, whatever happens to its path in
// the meantime.
TEST_F(UploadTest, OpenedArchiveIsTheOneSent) {
    const std::string path = Archive("app.zip", "first archive");
    util::Result<rest::ArchiveFile> opened = rest::OpenArchive(path);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    // "first archive" is 13 bytes, the size recorded when the file was opened.
    EXPECT_EQ(opened->Size(), 13);
    EXPECT_EQ(opened->Path(), path);
    const int fd = opened->Fd();
    // The descriptor is close-on-exec and in blocking mode.
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);

    // The rename puts a different file at the same path; the descriptor that is already open still
    // reads the original file.
    fs::rename(Archive("other.zip", "another archive entirely"), path);
    rest::Request req = JsonRequest("http://127.0.0.1:1/up", path);
    // This overload takes the ArchiveFile that was already opened instead of a path, so the path
    // is not opened again.
    ASSERT_FALSE(rest::AttachArchive(req, std::move(opened).value(), err_, clock_, 80));
    // The part name still comes from the path base, while the bytes come from the open file.
    EXPECT_EQ(Drain(req, 4096), Expected(BoundaryOf(req), "app.zip", "first archive"));
}

// Exactly the size found at opening is sent; an archive that is cut, grows or is rewritten while
// it is sent fails the upload before the closing boundary, so that the server never completes a
// mixed or cut archive.
TEST_F(UploadTest, ArchiveThatChangesWhileSentFailsTheUpload) {
    // Three chunks of data, so the change can land after some of the archive has been read and
    // before the rest.
    const std::string content = Binary(3 * rest::kUploadChunkSize);
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> change;
    };
    const Case cases[] = {
        {"cut", [](const std::string& p) { fs::resize_file(p, rest::kUploadChunkSize); }},
        {"grown",
         [](const std::string& p) {
             std::ofstream(p, std::ios::app | std::ios::binary) << "more";
         }},
        {"rewritten at the same size",
         [&](const std::string& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(static_cast<std::streamoff>(content.size()) - 1);
             f.put('!');
         }},
    };
    for (const Case& c : cases) {
        const std::string path = Archive("changing.zip", content);
        // An old modification time, so that any write gives a new one.
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        // Sets both the access and modification times to the old value given above.
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
        std::ostringstream err;
        // Stays false unless a read returns an error.
        util::Status failure;
        std::string sent;
        {
            rest::Request req = JsonRequest("http://127.0.0.1:1/up", path);
            ASSERT_FALSE(rest::AttachArchive(req, path, err, clock_, 80));
            std::vector<char> buf(1024);
            bool changed = false;
            for (;;) {
                util::Result<std::size_t> n = req.Http.stream(buf.data(), buf.size());
                if (!n.ok()) {
                    failure = n.error();
                    break;
                }
                // A body that ends normally means the change was not noticed.
                ASSERT_NE(*n, 0u) << c.what << ": the body ended without an error";
                sent.append(buf.data(), *n);
                // The change happens once more than 2048 body bytes have been read, and only once
                // per case.
                if (!changed && sent.size() > 2048) {
                    c.change(path);
                    changed = true;
                }
            }
        }
        ASSERT_TRUE(failure) << c.what;
        EXPECT_EQ(failure->message,
                  "read " + path + ": the archive changed while it was being uploaded")
            << c.what;
        // The opening delimiter has the boundary between "--" and "\r\n", so only a closing
        // delimiter would contain "--\r\n".
        EXPECT_EQ(sent.find("--\r\n"), std::string::npos) << c.what;  // no closing boundary
        // The bar's line is ended, also when the bar stopped short.
        EXPECT_EQ(err.str().back(), '\n') << c.what;
        // Each case then starts from a freshly written file with the old time set again.
        fs::remove(path);
    }
}

TEST_F(UploadTest, ChangedArchiveIsATransportError) {
    testhttp::RawServer server(
        [](const testhttp::RawRequest&) { return testhttp::RawServer::Reply("200 OK", ""); });
    const std::string path = Archive("shrinks.zip", Binary(3 * rest::kUploadChunkSize));
    rest::Request req = JsonRequest(server.base() + "/up", path);
    ASSERT_FALSE(rest::AttachArchive(req, path, err_, clock_, 80));
    // Cutting the file after attach but before Send fails the first reads.
    fs::resize_file(path, 10);  // after opening, before sending
    util::Result<http::Response> resp = http::DefaultClient().Send(req.Http);
    ASSERT_FALSE(resp.ok());
    // Send prefixes the read error with the method and the quoted URL.
    EXPECT_EQ(resp.error().message, "Post \"" + server.base() + "/up\": read " + path +
                                        ": the archive changed while it was being uploaded");
}

TEST(UploadPayload, IsCompactJsonWithThePathAsTyped) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"app.zip", R"({"file":"app.zip"})"},
        {"../builds/app v2.zip", R"({"file":"../builds/app v2.zip"})"},
        {"say \"hi\".zip", R"({"file":"say \"hi\".zip"})"},
        {"C:\\builds\\app.zip", R"({"file":"C:\\builds\\app.zip"})"},
    };
    for (const auto& [path, want] : cases) {
        const std::string payload = rest::UploadPayload(path);
        EXPECT_EQ(payload, want);
        // Whatever the path holds, the payload reads back as that path.
        util::Result<json::Value> v = json::Decode(payload);
        ASSERT_TRUE(v.ok()) << payload;
        ASSERT_TRUE(v->is_object() && v->size() == 1 && v->contains("file")) << payload;
        EXPECT_EQ((*v)["file"].get<std::string>(), path);
    }
}

TEST(UploadPathBase, IsTheLastPathElement) {
    // Trailing slashes are dropped, the root path stays "/", and an empty path gives ".".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"app.zip", "app.zip"},
        {"a/b/app.zip", "app.zip"},
        {"/abs/app.zip", "app.zip"},
        {"dir/", "dir"},
        {"/", "/"},
        {"", "."},
        {"a\\b.zip", "a\\b.zip"},  // a backslash is part of a name here, not a separator
    };
    for (const auto& [path, want] : cases) EXPECT_EQ(rest::PathBase(path), want) << path;
}

}  // namespace
