// The decoder against a public corpus of parsing cases: documents that must be accepted ("y_"),
// documents that must be rejected ("n_") and undecided ones ("i_", which must only not crash),
// plus inputs whose round trip is known to differ between parsers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compare.hpp"
#include "json/json.hpp"

namespace {

namespace fs = std::filesystem;

// The corpus: in $VRX_TEST_DATA_DIR when set, else in the data folder configured at build time,
// else in "shared/data" next to the source tree or one of its parents (a git worktree of the
// project lies a level deeper than the main checkout).
fs::path FindSuite() {
    if (const char* dir = std::getenv("VRX_TEST_DATA_DIR"); dir != nullptr && *dir != '\0') {
        return fs::path(dir) / "JSONTestSuite";
    }
    const fs::path configured = fs::path(VRX_TEST_DATA_DIR) / "JSONTestSuite";
    if (fs::is_directory(configured)) return configured;
    for (fs::path dir = fs::path(VRX_SOURCE_DIR); dir.has_relative_path();
         dir = dir.parent_path()) {
        const fs::path candidate = dir.parent_path() / "shared" / "data" / "JSONTestSuite";
        if (fs::is_directory(candidate)) return candidate;
    }
    return configured;
}

const fs::path kSuite = FindSuite();

// Accepted documents that this decoder rejects on purpose.
const std::set<std::string> kRejectedOnPurpose = {
    // (none so far: every accepted document of the corpus holds numbers within double range)
};

// Rejected documents that this decoder accepts on purpose.
const std::set<std::string> kAcceptedOnPurpose = {
    // A UTF-8 byte-order mark before the document is skipped by the parser.
};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<fs::path> Files(const std::string& dir, char kind) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(kSuite / dir)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 2 && name[0] == kind && name[1] == '_' && e.path().extension() == ".json")
            out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

class Corpus : public testing::Test {
  protected:
    void SetUp() override {
        if (fs::is_directory(kSuite / "test_parsing")) return;
        // On a developer's machine the corpus is optional; in CI its absence is a broken set-up
        // that must not pass as a skipped test.
        if (std::getenv("CI") != nullptr) FAIL() << "no corpus at " << kSuite << " (CI is set)";
        GTEST_SKIP() << "no corpus at " << kSuite;
    }
};

TEST_F(Corpus, AcceptsValidDocuments) {
    const auto files = Files("test_parsing", 'y');
    ASSERT_GT(files.size(), 90u);
    for (const auto& f : files) {
        const std::string name = f.filename().string();
        auto v = json::Decode(ReadFile(f));
        if (kRejectedOnPurpose.count(name)) {
            EXPECT_FALSE(v.ok()) << name;
        } else {
            EXPECT_TRUE(v.ok()) << name << ": " << v.error().message;
        }
    }
}

TEST_F(Corpus, RejectsInvalidDocuments) {
    const auto files = Files("test_parsing", 'n');
    ASSERT_GT(files.size(), 150u);
    for (const auto& f : files) {
        const std::string name = f.filename().string();
        auto v = json::Decode(ReadFile(f));
        if (kAcceptedOnPurpose.count(name)) {
            EXPECT_TRUE(v.ok()) << name;
        } else {
            EXPECT_FALSE(v.ok()) << name << " decoded as " << json::Encode(*v, {""});
        }
    }
}

TEST_F(Corpus, UndecidedDocumentsDoNotCrash) {
    const auto files = Files("test_parsing", 'i');
    ASSERT_FALSE(files.empty());
    for (const auto& f : files) {
        auto v = json::Decode(ReadFile(f));
        // Whatever the outcome, a decoded value must print as valid UTF-8 JSON that decodes to
        // the same text again.
        if (v.ok()) {
            const std::string once = json::Encode(*v, {""});
            auto again = json::Decode(once);
            ASSERT_TRUE(again.ok()) << f.filename() << ": " << once;
            EXPECT_EQ(json::Encode(*again, {""}), once) << f.filename();
        }
    }
}

TEST_F(Corpus, Transforms) {
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        const char* file;
        std::string printed;
    } cases[] = {
        {"number_-9223372036854775808.json", "[-9223372036854776000]"},
        {"number_-9223372036854775809.json", "[-9223372036854776000]"},
        {"number_1.0.json", "[1]"},
        {"number_1.000000000000000005.json", "[1]"},
        {"number_1000000000000000.json", "[1000000000000000]"},
        {"number_10000000000000000999.json", "[10000000000000000000]"},
        {"number_1e-999.json", "[0]"},
        {"number_1e6.json", "[1000000]"},
        {"number_9223372036854775807.json", "[9223372036854776000]"},
        {"number_9223372036854775808.json", "[9223372036854776000]"},
        {"object_key_nfc_nfd.json", "{\"e\xCC\x81\":\"NFD\",\"\xC3\xA9\":\"NFC\"}"},
        {"object_key_nfd_nfc.json", "{\"e\xCC\x81\":\"NFD\",\"\xC3\xA9\":\"NFC\"}"},
        {"object_same_key_different_values.json", R"({"a":2})"},
        {"object_same_key_same_value.json", R"({"a":1})"},
        {"object_same_key_unclear_values.json", R"({"a":-0})"},
        {"string_1_escaped_invalid_codepoint.json", "[\"" + fffd + "\"]"},
        {"string_1_invalid_codepoint.json", "[\"" + fffd + fffd + fffd + "\"]"},
        {"string_2_escaped_invalid_codepoints.json", "[\"" + fffd + fffd + "\"]"},
        {"string_3_escaped_invalid_codepoints.json", "[\"" + fffd + fffd + fffd + "\"]"},
        {"string_with_escaped_NULL.json", R"(["A\u0000B"])"},
    };
    for (const auto& c : cases) {
        const fs::path p = kSuite / "test_transform" / c.file;
        ASSERT_TRUE(fs::exists(p)) << p;
        auto v = json::Decode(ReadFile(p));
        ASSERT_TRUE(v.ok()) << c.file << ": " << v.error().message;
        EXPECT_EQ(json::Encode(*v, {""}), c.printed) << c.file;
    }
}

TEST_F(Corpus, QuickPathPrintsTheSameOrLeavesItToTheDecoder) {
    std::vector<fs::path> files;
    for (char kind : {'y', 'n', 'i'}) {
        for (const auto& f : Files("test_parsing", kind)) files.push_back(f);
    }
    for (const auto& e : fs::directory_iterator(kSuite / "test_transform")) {
        if (e.path().extension() == ".json") files.push_back(e.path());
    }
    ASSERT_GT(files.size(), 300u);
    std::size_t taken = 0;
    for (const auto& f : files) {
        if (jsontest::QuickPathMatches(ReadFile(f), f.filename().string())) ++taken;
    }
    // Most accepted documents of the corpus are strict JSON that the quick path takes.
    EXPECT_GT(taken, 90u);
}

}  // namespace
