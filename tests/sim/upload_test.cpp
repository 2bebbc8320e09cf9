// The archive upload handler, fed a body by hand: what it answers, and when the connection must
// close because the body was not read to its end.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/handlers/handlers.hpp"

namespace {

using nlohmann::json;

// The boundary named here is the one Form writes, so a body built by Form parses as a form under
// this type.
const std::string kType = "multipart/form-data; boundary=b0undary";

std::string Form(const std::string& data) {
    // Wraps `data` as the content of one part with field name "file" and file name "a.zip",
    // followed by the closing delimiter.
    return "--b0undary\r\nContent-Disposition: form-data; name=\"file\"; "
           "filename=\"a.zip\"\r\n\r\n" +
           data + "\r\n--b0undary--\r\n";
}

// A body that arrives in small pieces and, unless `readsToEnd`, breaks off after them as a
// connection that drops does.
sim::BodyStream Body(std::string type, std::string bytes, bool readsToEnd = true) {
    // Hands the receiver 5 bytes at a time; 12 bytes, for example, arrive as pieces of 5, 5 and 2.
    sim::BodyStream body;
    body.contentType = std::move(type);
    body.read = [bytes = std::move(bytes), readsToEnd](const sim::BodyPiece& receive) {
        const std::size_t piece = 5;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            // A receiver that returns false stops the reading at once, and the body then reports
            // that it was not read to its end.
            if (!receive(bytes.data() + at, std::min(piece, bytes.size() - at))) return false;
        }
        return readsToEnd;
    };
    return body;
}

class SimUploadHandler : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every case uploads to version "latest" of "demo", whose input type is "blob"; the final
        // check expects it still to be "AwaitingUpload".
        ASSERT_EQ(store_.CreateApplication(json{{"name", "demo"}}).status, 201);
        json blob = {{"name", "latest"}, {"buildOptions", {{"input", {{"type", "blob"}}}}}};
        ASSERT_EQ(store_.CreateVersion("demo", blob).status, 201);
    }
    sim::Answer Upload(const std::string& version, const sim::BodyStream& body) {
        return sim::UploadArchive(context_, {"demo", version}, body);
    }
    std::string Status() { return store_.GetVersion("demo", "latest").body["status"]; }

    sim::Store store_{std::chrono::milliseconds(0)};
    sim::Context context_{store_, std::chrono::milliseconds(0)};
};

TEST_F(SimUploadHandler, ConnectionClosesOnlyAfterABodyThatWasNotReadToItsEnd) {
    // The "no body" case has no read function at all. "form cut off" keeps the first 30 bytes,
    // which end inside the part's header line. "not a form, cut off" is expected to keep the
    // connection open.
    const struct {
        const char* label;
        const char* version;
        sim::BodyStream body;
        int status;
        bool close;
    } cases[] = {
        {"no body", "latest", sim::BodyStream{kType, nullptr}, 400, false},
        {"not a form", "latest", Body("application/zip", Form("x")), 400, false},
        {"not a form, cut off", "latest", Body("application/zip", Form("x"), false), 400, false},
        {"missing version", "nope", Body(kType, Form("x")), 404, false},
        {"missing version, cut off", "nope", Body(kType, Form("x"), false), 404, true},
        {"malformed form", "latest", Body(kType, "garbage"), 400, false},
        {"complete form, cut off", "latest", Body(kType, Form("x"), false), 400, true},
        {"form cut off", "latest", Body(kType, Form("x").substr(0, 30), false), 400, true},
    };
    for (const auto& c : cases) {
        auto answer = Upload(c.version, c.body);
        EXPECT_EQ(answer.reply.status, c.status) << c.label << ": " << answer.reply.body.dump();
        EXPECT_EQ(answer.closeConnection, c.close) << c.label;
        // No reply may carry a version's "status" field.
        EXPECT_FALSE(answer.reply.body.contains("status")) << c.label;
    }
    EXPECT_EQ(Status(), "AwaitingUpload") << "none of them counted as the upload";
}

}  // namespace
