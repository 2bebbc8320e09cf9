// The quick printing path against the decoder and the writer of Values: the same bytes for every
// text it takes, and a refusal for every text it must leave to the decoder.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "compare.hpp"
#include "json/json.hpp"
#include "json/plain_run.hpp"

namespace {

using jsontest::QuickPathMatches;

TEST(Document, TakesStrictJsonAndPrintsTheSame) {
    const char* const cases[] = {
        R"({"b":1,"a":2})",
        R"({"b":1,"B":2,"é":3,"a":4})",
        R"( {"x":[1,{"y":[],"z":{}},[true,null]],"e":{}} )",
        " {} ",
        "[ ]",
        "\"ok\"",
        "null",
        " \t\r\n false \n",
        "0",
        "-0",
        "[-0,0,-0.0,-0e5]",
        R"({"a":1,"a":{"b":2}})",
        R"({"a":[1,[2]],"a":3,"b":{"c":1,"c":2,"c":[3]}})",
        R"({"a":1,"\u0061":2})",  // the same key, once escaped: the last one counts
        R"({"\u00e9":1,"é":2,"e":3})",
        R"({"a\"b":1,"a":2,"a\\":3})",
        R"("<a href=\"x\">&amp;</a>")",
        R"("\u0001\b\f\n\r\t\u001F\/\\")",
        "\"\x7f\"",
        R"("\u2028\u2029")",
        "\"a\xE2\x80\xA8\x62\xE2\x80\xA9\"",  // \x62: b
        R"("é😀\u00e9\ud83d\ude00")",
        R"({"<k>":"v"})",
        R"(["A\u0000B"])",
        R"(["a\\","-0"])",
        R"(["\"-0\"",-0])",
        "5",
        "2.50",
        "1e21",
        "1e-7",
        "1e20",
        "123456789012345678",
        "9007199254740993",
        "0.1",
        "1.7976931348623157e308",
        "5e-324",
        "1E2",
        "-1.5",
        "123456789012345678901234567890",
        "-9223372036854775808",
        "18446744073709551615",
        "0.000001",
        "1.5e-7",
        "999999999999999",
        "9999999999999999",
        "-999999999999999",
        "[1e2,1E+2,1e-2,100e-2,0.5e1]",
        R"({"list":[{"id":1,"name":"a"},{"name":"b","id":2}],"count":2})",
        // A byte order mark before the document, as the decoder reads it.
        "\xEF\xBB\xBF[1]",
        "\xEF\xBB\xBF{\"b\":\"\xEF\xBB\xBF\",\"a\":null}",
    };
    for (const char* text : cases) EXPECT_TRUE(QuickPathMatches(text, text)) << text;
}

TEST(Document, LeavesToTheDecoderWhatNeedsItsLenientRules) {
    // Decode accepts these (invalid UTF-8 and lone surrogates become U+FFFD); the quick path
    // must refuse them rather than print them differently.
    const char* const cases[] = {
        "\"a\xff\x62\"",  // \x62: b
        "\"\xC3\"",
        "\"\xED\xA0\x80\"",
        "\"\xC0\xAF\"",
        "{\"\xfe\":1}",
        R"("\ud800")",
        R"("x\uDC00y")",
        R"("\ud800\ud83d\ude00")",
        R"("\udc00\ud800")",
        R"(["a\\","\ud800","-0"])",
        // Numbers too small for a double print as 0 or -0.
        "1e-400",
        "[-1e-400]",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(json::Document::Read(text).has_value()) << text;
        EXPECT_TRUE(json::Decode(text).ok()) << text;
    }
}

TEST(Document, RefusesWhatIsNotJson) {
    const char* const cases[] = {
        "",
        " ",
        "[",
        "]",
        "{",
        "{]",
        "[1,]",
        "[,1]",
        "{\"a\":1,}",
        "{\"a\"}",
        "{\"a\" 1}",
        "{1:2}",
        "[01]",
        "[1.]",
        "[.5]",
        "[-]",
        "[1e]",
        "[1e+]",
        "[+1]",
        "[0x10]",
        "[NaN]",
        "[Infinity]",
        "[tru]",
        "[nulll]",
        "1 2",
        "[1]x",
        "\"abc",
        "\"a\nb\"",
        "\"\\x\"",
        "\"\\u12\"",
        "\"\\u12G4\"",
        "[1e999]",
        "[-1e999]",
        "[1]\x01",
        "'a'",
        // Only one byte order mark, and only at the very start.
        "\xEF\xBB\xBF\xEF\xBB\xBF[1]",
        " \xEF\xBB\xBF[1]",
        "[1]\xEF\xBB\xBF",
        "\xEF\xBB\xBF",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(json::Document::Read(text).has_value()) << text;
        EXPECT_FALSE(json::Decode(text).ok()) << text;
    }
    EXPECT_FALSE(json::Document::Read(std::string_view("[1]\0", 4)).has_value());
    EXPECT_FALSE(json::Document::Read(std::string_view("[\"a\0\"]", 6)).has_value());
}

TEST(Document, NestingLimitIsTheDecodersOwn) {
    // Compared in the compact layout only: indented, 10,000 levels take 100 MB of tabs.
    const auto compact = [](const std::string& text) {
        std::string out;
        if (auto doc = json::Document::Read(text)) doc->EncodeTo(out, 0, {""});
        return out;
    };
    std::string arrays(static_cast<std::size_t>(json::kMaxDepth), '[');
    arrays += "1";
    arrays.append(static_cast<std::size_t>(json::kMaxDepth), ']');
    EXPECT_EQ(compact(arrays), arrays);
    EXPECT_FALSE(json::Document::Read("[" + arrays + "]").has_value());

    std::string objects;
    for (int i = 0; i < json::kMaxDepth; ++i) objects += "{\"k\":";
    objects += "1";
    objects.append(static_cast<std::size_t>(json::kMaxDepth), '}');
    EXPECT_EQ(compact(objects), objects);
    EXPECT_FALSE(json::Document::Read("[" + objects + "]").has_value());

    EXPECT_FALSE(json::Document::Read(std::string(1000000, '[')).has_value());
}

// Random documents built from pieces chosen to hit the writer's special cases: keys that repeat,
// sort around escapes and non-ASCII, strings needing escapes, numbers of every shape.
class Generator {
  public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    std::string Document() {
        std::string out;
        Value(out, 0);
        return out;
    }

  private:
    std::size_t Pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
    }

    void Space(std::string& out) {
        static const char* const kSpace[] = {"", "", "", " ", "\n\t", "\r\n  "};
        out += kSpace[Pick(std::size(kSpace))];
    }

    void String(std::string& out) {
        static const char* const kPieces[] = {
            "a",       "b",
            "B",       "key",
            "Key",     "é",
            "😀",       "<",
            ">",       "&",
            "\\\"",    "\\\\",
            "\\/",     "\\n",
            "\\t",     "\\u0000",
            "\\u001f", "\\u00e9",
            "\\u0041", "\\ud83d\\ude00",
            "\\u2028", "\xE2\x80\xA9",
            "\x7f",    " ",
            "-0",      "\\b",
            "\\f",     "\\r",
            "ü",       "z",
            "\\u003c",
        };
        out += '"';
        for (std::size_t n = Pick(4); n > 0; --n) out += kPieces[Pick(std::size(kPieces))];
        out += '"';
    }

    void Number(std::string& out) {
        static const char* const kNumbers[] = {
            "0",
            "-0",
            "1",
            "-1",
            "42",
            "2.50",
            "0.1",
            "1e21",
            "1e20",
            "1e-7",
            "1E2",
            "-0.0",
            "5e-324",
            "123456789012345678",
            "9007199254740993",
            "999999999999999",
            "1000000000000000",
            "-123.456e-3",
            "3.14159265358979323846",
            "18446744073709551616",
            "0.000001",
            "1.5e-7",
            "12e+3",
        };
        out += kNumbers[Pick(std::size(kNumbers))];
    }

    void Value(std::string& out, int depth) {
        const std::size_t kind = depth > 6 ? 2 + Pick(4) : Pick(6);
        Space(out);
        if (kind == 0) {
            out += '{';
            const std::size_t n = Pick(6);
            for (std::size_t i = 0; i < n; ++i) {
                if (i > 0) out += ',';
                Space(out);
                String(out);
                Space(out);
                out += ':';
                Value(out, depth + 1);
            }
            Space(out);
            out += '}';
        } else if (kind == 1) {
            out += '[';
            const std::size_t n = Pick(6);
            for (std::size_t i = 0; i < n; ++i) {
                if (i > 0) out += ',';
                Value(out, depth + 1);
            }
            Space(out);
            out += ']';
        } else if (kind == 2) {
            String(out);
        } else if (kind == 3) {
            Number(out);
        } else {
            static const char* const kLiterals[] = {"true", "false", "null"};
            out += kLiterals[Pick(3)];
        }
        Space(out);
    }

    std::mt19937 rng_;
};

TEST(Document, GeneratedDocumentsPrintTheSame) {
    Generator gen(20261215);
    int taken = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::string text = gen.Document();
        if (QuickPathMatches(text, text)) ++taken;
    }
    // Generated documents are strict JSON: the quick path must take every one of them.
    EXPECT_EQ(taken, 2000);
}

TEST(Document, DamagedDocumentsAreRefusedOrPrintTheSame) {
    // One byte changed, dropped or cut off: whatever the decoder makes of it, the quick path
    // either agrees byte for byte or leaves it to the decoder.
    Generator gen(7);
    std::mt19937 rng(11);
    const std::string bytes = "{}[],:\"\\-0123456789eE.+tfnu \xff\xc3\x80";
    for (int i = 0; i < 3000; ++i) {
        std::string text = gen.Document();
        if (text.empty()) continue;
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(rng);
        switch (i % 3) {
            case 0:
                text[at] =
                    bytes[std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(rng)];
                break;
            case 1:
                text.erase(at, 1);
                break;
            default:
                text.resize(at);
        }
        QuickPathMatches(text, text);
    }
}

TEST(Document, LargeDocumentInBlocks) {
    // Many records, as a large list reply would hold them.
    std::string text = "[";
    for (int i = 0; i < 3000; ++i) {
        if (i > 0) text += ',';
        text += R"({"name":"app-)" + std::to_string(i) + R"(","id":)" + std::to_string(i * 7919) +
                R"(,"ratio":)" + std::to_string(i) + R"(.25,"tags":["a<b","c"],"ok":true})";
    }
    text += "]";
    EXPECT_TRUE(QuickPathMatches(text, "3000 records"));
}

}  // namespace

namespace json::detail {
namespace {

// The word-at-a-time scan must stop exactly where a byte-by-byte scan stops: every byte value
// at every position of a word, with plain text before it and more special bytes after it.
TEST(PlainRun, StopsAtTheFirstSpecialByteLikeTheByteLoop) {
    const auto special = [](unsigned char c) {
        return c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || c == '<';
    };
    for (int value = 0; value < 256; ++value) {
        const auto c = static_cast<unsigned char>(value);
        for (std::size_t at = 0; at < 20; ++at) {
            for (const char* after : {"", "\x01\x80\"", "zzzzzzzzzzzz"}) {
                std::string s(at, 'a');
                s += static_cast<char>(c);
                s += after;
                std::size_t want = 0;
                while (want < s.size() && !special(static_cast<unsigned char>(s[want]))) ++want;
                std::size_t got = PlainRunEnd<'"', '\\', '<'>(s, 0);
                while (got < s.size() && !special(static_cast<unsigned char>(s[got]))) ++got;
                ASSERT_EQ(got, want) << "byte " << value << " at " << at;
                // The scan never passes a special byte, whatever the start.
                for (std::size_t from = 0; from <= s.size(); ++from) {
                    std::size_t end = PlainRunEnd<'"', '\\', '<'>(s, from);
                    ASSERT_LE(end, s.size());
                    for (std::size_t k = from; k < end; ++k) {
                        ASSERT_FALSE(special(static_cast<unsigned char>(s[k])))
                            << "byte " << value << " at " << at << " from " << from;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace json::detail
