/*
 * Tests the streaming multipart/form-data reader and the helpers around it: reading the boundary
 * from a Content-Type, parsing a Content-Disposition value into names, and feeding whole bodies to
 * the reader. Read joins the reader's two callbacks into one Outcome. The names callback opens a
 * new Part, and the data callback appends bytes to the newest Part. After each piece, Read records
 * whether the reader still accepts input and the most bytes it has held back. The tests then check
 * that results do not depend on how a body is split, that malformed bodies are refused, and that
 * held bytes stay bounded.
 */
#include "sim/multipart.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Shared by PartText, Read and the hand-built delimiters, so every body here and the reader agree
// on one boundary.
const std::string kBoundary = "b0undary";

// One part as the reader reported it; the defaulted equality lets a whole list of parts be checked
// against the expected list in one comparison.
struct Part {
    std::string name;
    std::string fileName;
    std::string data;
    bool operator==(const Part&) const = default;
};

// What a reader made of a body fed in pieces.
struct Outcome {
    // Stays true only while every Feed so far returned true; it starts false so an Outcome never
    // filled in by Read reads as refused.
    bool ok = false;
    // Taken from Complete() after the last piece fed, so a body lacking its closing delimiter
    // leaves this false even when ok is true.
    bool complete = false;
    std::vector<Part> parts;
    // Largest Held() seen after any Feed, used to show how much input the reader keeps back
    // between calls.
    std::size_t mostHeld = 0;
};

// Cuts body into pieces of piece bytes, the last one shorter (a 10-byte body in pieces of 4 gives
// 4, 4 and 2). After the first refused piece nothing more is fed. piece must be above zero or the
// offset never advances.
Outcome Read(const std::string& body, std::size_t piece) {
    Outcome out;
    sim::MultipartReader reader(
        kBoundary,
        [&](const sim::PartNames& names) {
            // Each part starts with empty data; the data callback appends to back(), so it relies
            // on a names callback having come before any data.
            out.parts.push_back({names.name, names.fileName, ""});
            return true;
        },
        [&](const char* data, std::size_t n) {
            out.parts.back().data.append(data, n);
            return true;
        });
    // Set before the loop so it runs at all; an empty body makes no Feed call and leaves ok true.
    out.ok = true;
    for (std::size_t at = 0; at < body.size() && out.ok; at += piece) {
        const std::size_t n = std::min(piece, body.size() - at);
        out.ok = reader.Feed(body.data() + at, n);
        // Sampled after every piece rather than at the end, so a brief peak in held bytes is still
        // caught.
        out.mostHeld = std::max(out.mostHeld, reader.Held());
    }
    out.complete = reader.Complete();
    return out;
}

// Writes one part from its delimiter line to the CRLF after its data; that final CRLF is the line
// end that must come before the next "--" delimiter.
std::string PartText(const std::string& disposition, const std::string& data) {
    return "--" + kBoundary + "\r\nContent-Disposition: " + disposition +
           "\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n";
}

TEST(SimMultipart, FormBoundary) {
    // Type and parameter names match case-insensitively, blanks around ';' are skipped, a quoted
    // value is unquoted, and the boundary may follow other parameters. Lengths up to 70 are
    // accepted and 71 is refused, as are an empty value, a missing boundary and other types.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"multipart/form-data; boundary=abc", "abc"},
        {"Multipart/Form-Data;Boundary=abc ; charset=utf-8", "abc"},
        {"multipart/form-data; boundary=\"a b:c\"", "a b:c"},
        {"multipart/form-data; charset=utf-8; boundary=x", "x"},
        {"multipart/form-data; boundary=" + std::string(70, 'x'), std::string(70, 'x')},
        {"multipart/form-data; boundary=" + std::string(71, 'x'), std::nullopt},
        {"multipart/form-data; boundary=", std::nullopt},
        {"multipart/form-data", std::nullopt},
        {"multipart/mixed; boundary=abc", std::nullopt},
        {"application/json", std::nullopt},
    };
    // An empty optional marks a type that was refused; streaming type into the failure message
    // shows which case failed.
    for (const auto& [type, want] : cases) EXPECT_EQ(sim::FormBoundary(type), want) << type;
}

// A file name is kept as the client quoted it: only the backslash escapes of the quoted text
// are undone, so "%25" stays "%25" and "%0A" stays "%0A".
TEST(SimMultipart, DispositionNamesUndoOnlyQuoting) {
    struct Case {
        std::string value;
        std::string name;
        std::string fileName;
    };
    // Unquoted values and parameter names in any case are read as well. A ';' inside quotes does
    // not end the value. filename* is not taken as filename, so fileName stays empty.
    const std::vector<Case> cases = {
        {R"(form-data; name="file"; filename="app.zip")", "file", "app.zip"},
        {R"(form-data; name="file"; filename="say \"hi\" \\ .zip")", "file", R"(say "hi" \ .zip)"},
        {R"(form-data; name="file"; filename="a%0D%0Ab%09.zip")", "file", "a%0D%0Ab%09.zip"},
        {R"(form-data; name="file"; filename="50%25off.zip")", "file", "50%25off.zip"},
        {R"(form-data; name="file"; filename="50%off.zip")", "file", "50%off.zip"},
        {R"(form-data; name="file"; filename="50% off%zz%4.zip")", "file", "50% off%zz%4.zip"},
        {R"(form-data; name="file"; filename="semi;colon.zip")", "file", "semi;colon.zip"},
        {R"(form-data;NAME=file;FileName=plain.zip)", "file", "plain.zip"},
        {R"(form-data; name="file"; filename*=UTF-8''x.zip)", "file", ""},
        {R"(form-data; name="only")", "only", ""},
    };
    for (const Case& c : cases) {
        sim::PartNames got = sim::ParseDisposition(c.value);
        EXPECT_EQ(got.name, c.name) << c.value;
        EXPECT_EQ(got.fileName, c.fileName) << c.value;
    }
}

// However the body is cut into pieces, the parts come out the same.
TEST(SimMultipart, PartsWhateverThePieces) {
    // Pieces of delimiters that are none: no line end before, or cut short.
    const std::string tricky =
        "\r\n--b0undar\r\n-\rx--b0undary--\r\x00\xff"s + std::string(300, 'q');
    // Preamble, an empty part, a part holding tricky, then the closing delimiter and an epilogue
    // that must be ignored.
    const std::string body = "preamble\r\n" + PartText(R"(form-data; name="note")", "") +
                             PartText(R"(form-data; name="file"; filename="a.zip")", tricky) +
                             "--" + kBoundary + "--\r\nepilogue";
    const std::vector<Part> want = {{"note", "", ""}, {"file", "a.zip", tricky}};
    // Sizes from single bytes up to the whole body, so each delimiter and each near-delimiter in
    // tricky is split at many different offsets.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{13},
                              std::size_t{64}, body.size()}) {
        Outcome got = Read(body, piece);
        EXPECT_TRUE(got.ok) << piece;
        EXPECT_TRUE(got.complete) << piece;
        EXPECT_EQ(got.parts, want) << piece;
    }
    // A delimiter at the very start needs no preamble; blanks may follow a delimiter.
    Outcome bare = Read("--" + kBoundary + " \t\r\nContent-Disposition: form-data; name=x\r\n\r\n" +
                            "v\r\n--" + kBoundary + "--",
                        5);
    // Pieces of 5 split the delimiter line and its trailing blanks, and the closing delimiter here
    // has no line end after it.
    EXPECT_TRUE(bare.ok && bare.complete);
    EXPECT_EQ(bare.parts, (std::vector<Part>{{"x", "", "v"}}));
}

TEST(SimMultipart, MalformedForms) {
    const std::string head = "--" + kBoundary + "\r\n";
    struct Case {
        const char* what;
        std::string body;
        bool ok;  // accepted so far (but maybe incomplete)
    };
    // Text with no delimiter is taken as preamble, and a part with no closing delimiter is
    // accepted, so both keep ok but never reach complete.
    const std::vector<Case> cases = {
        {"garbage", "this is not a form", true},
        {"no closing delimiter", PartText("form-data; name=file", "data"), true},
        {"delimiter followed by text", head.substr(0, head.size() - 2) + "xx\r\n", false},
        {"line feed inside a header",
         head + "Content-Disposition: form-data; name=\"a\nb\"\r\n\r\n", false},
        {"header line without colon", head + "Content-Disposition form-data\r\n\r\n", false},
        {"header block too long", head + "X: " + std::string(sim::kMaxPartHeaderBytes, 'h'), false},
    };
    for (const Case& c : cases) {
        // Pieces of 3 bytes so each fault is reached across several Feed calls.
        Outcome got = Read(c.body, 3);
        EXPECT_EQ(got.ok, c.ok) << c.what;
        EXPECT_FALSE(got.complete) << c.what;
    }
}

// Neither a long preamble, long content nor anything after the closing delimiter is held.
TEST(SimMultipart, HoldsOnlyWhatMayStartADelimiter) {
    // 64 KiB; sixteen of these make 1 MiB of preamble and 1 MiB of content.
    const std::string chunk(64 * 1024, 'e');
    sim::MultipartReader reader(
        kBoundary, [](const sim::PartNames&) { return true; },
        [](const char*, std::size_t) { return true; });
    std::size_t most = 0;
    auto feed = [&](const std::string& s) {
        EXPECT_TRUE(reader.Feed(s.data(), s.size()));
        most = std::max(most, reader.Held());
    };
    for (int i = 0; i < 16; ++i) feed(chunk);  // preamble
    feed(PartText("form-data; name=file", ""));
    for (int i = 0; i < 16; ++i) feed(chunk);  // content
    feed("\r\n--" + kBoundary + "--\r\n");
    EXPECT_TRUE(reader.Complete());
    // With the 8-byte boundary the bound is 12, so the reader keeps back less than a full
    // "\r\n--b0undary" at any time.
    EXPECT_LT(most, 4 + kBoundary.size());  // less than "\r\n--" and the boundary
    for (int i = 0; i < 256; ++i) {         // 16 MiB of epilogue
        feed(chunk);
        // Once the closing delimiter has been read, each later chunk is dropped as it arrives.
        ASSERT_EQ(reader.Held(), 0u);
    }
}

}  // namespace
