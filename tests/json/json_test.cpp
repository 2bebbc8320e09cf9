/*
 * Tests the decoder and writer of json Values: Decode turns a body into a Value or an error whose
 * message is checked, and Encode prints a Value with tabs and keys in byte order by default, or
 * compactly when given {""}. EncodeTo, ObjectWriter, Quote and FormatNumber are checked as the
 * pieces that printed text is built from. Table cases pin the exact output, including U+FFFD for
 * invalid UTF-8 and lone surrogates, escapes of HTML-sensitive characters and line separators, and
 * the shortest form of each number. Depth tests fix the nesting limit at 10,000 levels for both
 * objects and arrays, and random bit patterns check that every finite double FormatNumber prints
 * reads back to the same bits.
 */
#include "json/json.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

using json::Value;

// The UTF-8 bytes of U+FFFD, which the decoder and Quote write once for each rejected byte or lone
// surrogate.
const std::string kFffd = "\xEF\xBF\xBD";

// Folds success and failure into one string, so a table case can expect either printed text or
// "error: ..."; Encode with no options gives the tab-indented layout.
std::string Printed(std::string_view body) {
    auto v = json::Decode(body);
    if (!v.ok()) return "error: " + v.error().message;
    return json::Encode(*v);
}

// name becomes the test name through the lambda at the end of the instantiation, so each one must
// be unique and usable as a gtest name.
struct PrintCase {
    const char* name;
    std::string body;
    std::string printed;
};

class PrintTest : public testing::TestWithParam<PrintCase> {};

TEST_P(PrintTest, DecodesAndPrints) { EXPECT_EQ(Printed(GetParam().body), GetParam().printed); }

// Worked cases: 9007199254740993 is 2^53+1, which no double holds, so it rounds to
// 9007199254740992; three raw bytes of an encoded surrogate give three U+FFFD and a two-byte
// overlong gives two; a lone high surrogate followed by a valid pair becomes U+FFFD then the
// emoji.
INSTANTIATE_TEST_SUITE_P(
    Bodies, PrintTest,
    testing::Values(
        // Layout and key order.
        PrintCase{"KeysSorted", R"({"b":1,"a":2})", "{\n\t\"a\": 2,\n\t\"b\": 1\n}"},
        PrintCase{"KeysByteOrder", R"({"b":1,"B":2,"é":3,"a":4})",
                  "{\n\t\"B\": 2,\n\t\"a\": 4,\n\t\"b\": 1,\n\t\"é\": 3\n}"},
        PrintCase{"Nested", R"( {"x":[1,{"y":[],"z":{}},[true,null]],"e":{}} )",
                  "{\n\t\"e\": {},\n\t\"x\": [\n\t\t1,\n\t\t{\n\t\t\t\"y\": [],\n\t\t\t\"z\": "
                  "{}\n\t\t},\n\t\t[\n\t\t\ttrue,\n\t\t\tnull\n\t\t]\n\t]\n}"},
        PrintCase{"EmptyObject", " {} ", "{}"}, PrintCase{"EmptyArray", "[ ]", "[]"},
        PrintCase{"String", "\"ok\"", "\"ok\""}, PrintCase{"Null", "null", "null"},
        PrintCase{"WhiteSpaceAround", " \t\r\n false \n", "false"},
        PrintCase{"DuplicateKeyLastWins", R"({"a":1,"a":{"b":2}})",
                  "{\n\t\"a\": {\n\t\t\"b\": 2\n\t}\n}"},
        PrintCase{"DuplicateKeyReplacesContainer", R"({"a":[1,[2]],"a":3})", "{\n\t\"a\": 3\n}"},
        // Escapes.
        PrintCase{"Html", R"("<a href=\"x\">&amp;</a>")",
                  R"("\u003ca href=\"x\"\u003e\u0026amp;\u003c/a\u003e")"},
        PrintCase{"Controls", R"("\u0001\b\f\n\r\t\u001F\/\\")",
                  R"("\u0001\u0008\u000c\n\r\t\u001f/\\")"},
        PrintCase{"Del", "\"\x7f\"", "\"\x7f\""},
        PrintCase{"LineSeparatorsEscaped", R"("\u2028\u2029")", R"("\u2028\u2029")"},
        PrintCase{"LineSeparatorsRaw",
                  "\"a\xE2\x80\xA8"
                  "b\xE2\x80\xA9\"",
                  R"("a\u2028b\u2029")"},
        PrintCase{"NonAsciiUnchanged", R"("é😀\u00e9\ud83d\ude00")", "\"é😀é😀\""},
        PrintCase{"EscapedKey", R"({"<k>":"v"})", "{\n\t\"\\u003ck\\u003e\": \"v\"\n}"},
        // Invalid UTF-8 and lone surrogates become U+FFFD.
        PrintCase{"InvalidByte",
                  "\"a\xff"
                  "b\"",
                  "\"a" + kFffd + "b\""},
        PrintCase{"TruncatedSequence", "\"\xC3\"", "\"" + kFffd + "\""},
        PrintCase{"EncodedSurrogate", "\"\xED\xA0\x80\"", "\"" + kFffd + kFffd + kFffd + "\""},
        PrintCase{"Overlong", "\"\xC0\xAF\"", "\"" + kFffd + kFffd + "\""},
        PrintCase{"InvalidInKey", "{\"\xfe\":1}", "{\n\t\"" + kFffd + "\": 1\n}"},
        PrintCase{"LoneHighSurrogate", R"("\ud800")", "\"" + kFffd + "\""},
        PrintCase{"LoneLowSurrogate", R"("x\uDC00y")", "\"x" + kFffd + "y\""},
        PrintCase{"HighThenPair", R"("\ud800\ud83d\ude00")", "\"" + kFffd + "😀\""},
        PrintCase{"HighThenOtherEscape", R"("\ud800\n")", "\"" + kFffd + "\\n\""},
        PrintCase{"InvertedPair", R"("\udc00\ud800")", "\"" + kFffd + kFffd + "\""},
        // The string scanner must not lose track of string ends: an escaped backslash before
        // the closing quote, an escaped quote, and a "-0" inside strings.
        PrintCase{"EscapedBackslashThenString", R"(["a\\","\ud800","-0"])",
                  "[\n\t\"a\\\\\",\n\t\"" + kFffd + "\",\n\t\"-0\"\n]"},
        PrintCase{"EscapedQuote", R"(["\"-0\"",-0])", "[\n\t\"\\\"-0\\\"\",\n\t-0\n]"},
        // Numbers: all doubles, written in the shortest form.
        PrintCase{"Int", "5", "5"}, PrintCase{"TrailingZero", "2.50", "2.5"},
        PrintCase{"BigExp", "1e21", "1e+21"}, PrintCase{"SmallExp", "1e-7", "1e-7"},
        PrintCase{"LargePlain", "1e20", "100000000000000000000"},
        PrintCase{"BeyondDoubleInt", "123456789012345678", "123456789012345680"},
        PrintCase{"TwoTo53PlusOne", "9007199254740993", "9007199254740992"},
        PrintCase{"Tenth", "0.1", "0.1"}, PrintCase{"MinusZero", "-0", "-0"},
        PrintCase{"MinusZeroFloat", "-0.0", "-0"}, PrintCase{"MinusZeroExp", "-0e5", "-0"},
        PrintCase{"MinusZeroInArray", "[-0,0]", "[\n\t-0,\n\t0\n]"},
        PrintCase{"MaxDouble", "1.7976931348623157e308", "1.7976931348623157e+308"},
        PrintCase{"MinSubnormal", "5e-324", "5e-324"}, PrintCase{"Underflow", "1e-400", "0"},
        PrintCase{"CapitalE", "1E2", "100"}, PrintCase{"Negative", "-1.5", "-1.5"},
        PrintCase{"HugeInteger", "123456789012345678901234567890", "1.2345678901234568e+29"},
        PrintCase{"MinInt64", "-9223372036854775808", "-9223372036854776000"},
        PrintCase{"MaxUint64", "18446744073709551615", "18446744073709552000"},
        PrintCase{"Micro", "0.000001", "0.000001"}, PrintCase{"BelowMicro", "1.5e-7", "1.5e-7"}),
    [](const testing::TestParamInfo<PrintCase>& info) { return info.param.name; });

// Every number decodes as a float, integers and values past the int64 range included, and -0 keeps
// its sign bit, which is what lets the writer print "-0".
TEST(Decode, NumbersAreDoubles) {
    for (const char* body : {"5", "-3", "18446744073709551615", "1.5"}) {
        auto v = json::Decode(body);
        ASSERT_TRUE(v.ok()) << body;
        EXPECT_TRUE(v->is_number_float()) << body;
    }
    auto v = json::Decode("-0");
    ASSERT_TRUE(v.ok());
    EXPECT_TRUE(std::signbit(v->get<double>()));
}

TEST(Decode, ObjectsAndArraysKeepTheirContent) {
    auto v = json::Decode(R"({"list":[1,"two",{"three":3}],"flag":true})");
    ASSERT_TRUE(v.ok());
    ASSERT_TRUE(v->is_object());
    EXPECT_EQ(v->size(), 2u);
    const Value& list = v->at("list");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].get<double>(), 1.0);
    EXPECT_EQ(list[1].get<std::string>(), "two");
    EXPECT_EQ(list[2].at("three").get<double>(), 3.0);
    EXPECT_TRUE(v->at("flag").get<bool>());
}

// StripBOM drops one mark only at offset 0 and leaves a two-byte partial mark as it is; Decode
// accepts only that single leading mark and rejects a doubled one, one after space, one after the
// value, or a mark with nothing after it.
TEST(Decode, ByteOrderMarkBeforeTheDocumentIsDropped) {
    const std::string bom = "\xEF\xBB\xBF";
    EXPECT_EQ(json::StripBOM(bom + "{}"), "{}");
    EXPECT_EQ(json::StripBOM(bom + bom + "{}"), bom + "{}");
    EXPECT_EQ(json::StripBOM(" " + bom), " " + bom);
    EXPECT_EQ(json::StripBOM("\xEF\xBB"), "\xEF\xBB");

    auto v = json::Decode(bom + R"({"name":")" + bom + "x\"}");
    ASSERT_TRUE(v.ok()) << v.error().message;
    EXPECT_EQ(v->at("name").get<std::string>(), bom + "x");  // inside a string it is text
    for (const std::string& bad : {bom + bom + "{}", " " + bom + "{}", "{}" + bom, bom}) {
        EXPECT_FALSE(json::Decode(bad).ok()) << bad;
    }
}

TEST(Decode, EscapedNulStaysInString) {
    auto v = json::Decode(R"("A\u0000B")");
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v->get<std::string>(), std::string("A\0B", 3));
    EXPECT_EQ(json::Encode(*v), R"("A\u0000B")");
}

struct ErrorCase {
    const char* name;
    std::string body;
};

class DecodeErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(DecodeErrorTest, Rejects) {
    auto v = json::Decode(GetParam().body);
    // gtest evaluates the streamed message only when the assertion fails, that is only when v
    // holds a value, so dereferencing v here is reached only in that case.
    ASSERT_FALSE(v.ok()) << "decoded: " << json::Encode(*v, {""});
    const std::string& msg = v.error().message;
    EXPECT_FALSE(msg.empty());
    // The message must not contain the text "[json.exception" and stays under 200 bytes, which
    // bounds it even for the 100,000-byte bodies below.
    EXPECT_EQ(msg.find("[json.exception"), std::string::npos) << msg;
    EXPECT_LT(msg.size(), 200u) << msg;
}

// The NUL cases build std::string with an explicit length so the zero byte is part of the body
// instead of ending it.
INSTANTIATE_TEST_SUITE_P(
    Bodies, DecodeErrorTest,
    testing::Values(ErrorCase{"Empty", ""}, ErrorCase{"Blank", " \n\t "},
                    ErrorCase{"PlainText", "Internal Server Error"},
                    ErrorCase{"TrailingComma", "[1,]"}, ErrorCase{"MissingValue", R"({"a"})"},
                    ErrorCase{"TwoDocuments", "[1] [2]"}, ErrorCase{"TrailingGarbage", "{}x"},
                    ErrorCase{"Truncated", R"({"a":[1,2)"}, ErrorCase{"Overflow", "1e400"},
                    ErrorCase{"NegativeOverflow", "[-1e400]"},
                    ErrorCase{"OverflowingInteger", std::string(400, '9')},
                    ErrorCase{"LeadingZero", "01"}, ErrorCase{"MinusLeadingZero", "-01"},
                    ErrorCase{"MinusZeroGarbage", "-0x"}, ErrorCase{"MinusZeroDot", "-0."},
                    ErrorCase{"LoneMinus", "-"}, ErrorCase{"RawTabInString", "\"a\tb\""},
                    ErrorCase{"Comment", "// c\n{}"}, ErrorCase{"NaN", "NaN"},
                    ErrorCase{"SingleQuotes", "'a'"}, ErrorCase{"InvalidByteOutside", "[\xff]"},
                    ErrorCase{"BadEscape", R"("\x")"}, ErrorCase{"ShortUnicodeEscape", R"("\u12")"},
                    ErrorCase{"EscapeAtEnd", "\"\\"}, ErrorCase{"Unterminated", "\"abc"},
                    ErrorCase{"LongUnterminated", "\"" + std::string(100000, 'a')},
                    ErrorCase{"LongLiteral", std::string(100000, 'x')},
                    ErrorCase{"NulAfterValue", std::string("123\0", 4)},
                    ErrorCase{"NulThenGarbage", std::string("[1]\0x", 5)},
                    ErrorCase{"RawNulInString", std::string("\"a\0\"", 4)}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// In "[1,}" the '}' is the fourth byte, so columns count from 1 and name the offending byte; the
// overflow message quotes the number text itself.
TEST(Decode, ErrorNamesTheProblem) {
    auto v = json::Decode("[1,}");
    ASSERT_FALSE(v.ok());
    EXPECT_NE(v.error().message.find("line 1, column 4"), std::string::npos) << v.error().message;
    auto overflow = json::Decode("1e400");
    ASSERT_FALSE(overflow.ok());
    EXPECT_NE(overflow.error().message.find("1e400"), std::string::npos);
}

// Wraps inner in depth bracket pairs: Nested(3, "1") is "[[[1]]]", and with no inner the innermost
// level is an empty array.
std::string Nested(std::size_t depth, std::string_view inner = "") {
    std::string s(depth, '[');
    s += inner;
    s.append(depth, ']');
    return s;
}

// 10,000 nested arrays decode and print back compactly unchanged; one more level fails with a
// message that mentions depth.
TEST(DecodeDepth, LimitIsTenThousandLevels) {
    auto ok = json::Decode(Nested(10000));
    ASSERT_TRUE(ok.ok()) << ok.error().message;
    EXPECT_EQ(json::Encode(*ok, {""}), Nested(10000));

    auto deep = json::Decode(Nested(10001));
    ASSERT_FALSE(deep.ok());
    EXPECT_NE(deep.error().message.find("depth"), std::string::npos) << deep.error().message;
}

// 9,999 objects plus the inner [1] make exactly 10,000 levels, so wrapping one more object must
// fail, showing objects and arrays share one count.
TEST(DecodeDepth, ObjectsCountAsLevels) {
    std::string ok;
    for (int i = 0; i < 9999; ++i) ok += "{\"k\":";
    ok += "[1]";
    ok.append(9999, '}');
    auto v = json::Decode(ok);
    ASSERT_TRUE(v.ok()) << v.error().message;
    EXPECT_EQ(json::Encode(*v, {""}), ok);

    EXPECT_FALSE(json::Decode("{\"k\":" + ok + "}").ok());
}

// The first input is unbalanced as well as deep, the second balanced; both must be refused.
TEST(DecodeDepth, MillionOpenBracketsRejected) {
    EXPECT_FALSE(json::Decode(std::string(1000000, '[')).ok());
    EXPECT_FALSE(json::Decode(Nested(1000000)).ok());
}

// A value nested `depth` levels deep, built without recursion.
Value DeepArray(std::size_t depth) {
    // cur always points at the innermost array and is retaken with back() after each push_back, so
    // it never refers to an element a push has moved; the loop runs depth-1 times, so DeepArray(1)
    // is [1] and DeepArray(3) is [[[1]]].
    Value root = Value::array();
    Value* cur = &root;
    for (std::size_t i = 1; i < depth; ++i) {
        cur->push_back(Value::array());
        cur = &cur->back();
    }
    cur->push_back(1);
    return root;
}

TEST(EncodeDepth, DeepValueIsWritten) {
    constexpr std::size_t kDepth = 10000;
    const Value v = DeepArray(kDepth);
    EXPECT_EQ(json::Encode(v, {""}), Nested(kDepth, "1"));

    // Encode with no options indents with one tab per level.
    const std::string text = json::Encode(v);
    // Every level opens on the line of its parent and closes on a line of its own, indented by
    // one tab per level: level k (1-based) contributes k tabs before its first element and k-1
    // before its closing bracket.
    std::size_t tabs = 0;
    // For kDepth 2 the text is "[\n\t[\n\t\t1\n\t]\n]": tabs 1+3 = 4, newlines 4, brackets 4, plus
    // the '1', 13 bytes in all.
    for (std::size_t k = 1; k <= kDepth; ++k) tabs += 2 * k - 1;
    EXPECT_EQ(text.size(), tabs + 2 * kDepth /*newlines*/ + 2 * kDepth /*brackets*/ + 1);
    EXPECT_EQ(text.substr(0, 4), "[\n\t[");
    EXPECT_EQ(text.substr(text.size() - 4), "\t]\n]");
    EXPECT_EQ(text[text.find('1') - 1], '\t');
}

// The indent string replaces the tab at each level; the empty string gives compact output with no
// space after colons.
TEST(Encode, IndentOptions) {
    auto v = json::Decode(R"({"a":[1,{}],"b":{"c":"x"}})");
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(json::Encode(*v, {""}), R"({"a":[1,{}],"b":{"c":"x"}})");
    EXPECT_EQ(json::Encode(*v, {"  "}),
              "{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": {\n    \"c\": \"x\"\n  }\n}");
}

// EncodeTo appends to what out already holds and starts at the given depth: the opening brace
// follows "x" with no indent, members get depth+1 tabs and the closing brace gets depth tabs; a
// scalar prints the same at any depth.
TEST(Encode, EncodeToIndentsAsNested) {
    auto v = json::Decode(R"({"a":[1]})");
    ASSERT_TRUE(v.ok());
    std::string out = "x";
    json::EncodeTo(out, *v, 2);
    EXPECT_EQ(out, "x{\n\t\t\t\"a\": [\n\t\t\t\t1\n\t\t\t]\n\t\t}");
    std::string scalar;
    json::EncodeTo(scalar, Value("s"), 3);
    EXPECT_EQ(scalar, "\"s\"");
}

// Values set by the program keep their integer type, so the uint64 maximum prints exactly, unlike
// decoded numbers; NaN and both infinities print as null, and keys still come out in byte order.
TEST(Encode, ValuesBuiltByTheProgram) {
    Value v = Value::object();
    v["statusCode"] = 200;
    v["big"] = std::numeric_limits<std::uint64_t>::max();
    v["neg"] = -7;
    v["nan"] = std::nan("");
    v["inf"] = -std::numeric_limits<double>::infinity();
    v["half"] = 0.5;
    EXPECT_EQ(json::Encode(v, {""}),
              R"({"big":18446744073709551615,"half":0.5,"inf":null,"nan":null,"neg":-7,)"
              R"("statusCode":200})");
}

// ObjectWriter writes members in call order, not sorted ("z" before "a"); MemberRaw copies its
// text as it stands, and BeginMember writes only the key, leaving the value to a writer one level
// deeper whose End must come before the outer End.
TEST(ObjectWriter, RecordLayout) {
    std::string out;
    json::ObjectWriter w(out, 0);
    w.Member("server", Value("prod"));
    w.MemberRaw("statusCode", "200");
    w.BeginMember("nested");
    {
        json::ObjectWriter inner(out, w.depth() + 1);
        inner.Member("z", Value::array({1, 2}));
        inner.Member("a", Value::object());
        inner.End();
    }
    w.BeginMember("empty");
    json::ObjectWriter(out, w.depth() + 1).End();
    w.End();
    EXPECT_EQ(out,
              "{\n\t\"server\": \"prod\",\n\t\"statusCode\": 200,\n\t\"nested\": {\n\t\t\"z\": "
              "[\n\t\t\t1,\n\t\t\t2\n\t\t],\n\t\t\"a\": {}\n\t},\n\t\"empty\": {}\n}");
}

// A writer with no members closes as "{}"; in compact mode keys and values still escape '<' and
// '&'.
TEST(ObjectWriter, CompactAndEmpty) {
    std::string empty;
    json::ObjectWriter(empty, 0).End();
    EXPECT_EQ(empty, "{}");

    std::string out;
    json::ObjectWriter w(out, 0, {""});
    w.Member("b", Value::array({true}));
    w.Member("a<", Value("&"));
    w.End();
    EXPECT_EQ(out, R"({"b":[true],"a\u003c":"\u0026"})");
}

struct QuoteCase {
    std::string in;
    std::string out;
};

// Each byte of a bad sequence becomes its own U+FFFD: four for a code point above U+10FFFF, three
// for the overlong form, two for the cut-off one; U+2028 and U+2029 are escaped but the
// neighbouring U+2027 is not, and '/' is left bare.
TEST(Quote, Escapes) {
    const QuoteCase cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {"\"\\/", R"("\"\\/")"},
        {std::string("\0\x1f\b\f", 4), R"("\u0000\u001f\u0008\u000c")"},
        {"a<b>c&d", R"("a\u003cb\u003ec\u0026d")"},
        {"\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xA7", "\"\\u2028\\u2029\xE2\x80\xA7\""},
        {"日本\xF0\x9F\x98\x80", "\"日本\xF0\x9F\x98\x80\""},
        {"\x80", "\"" + kFffd + "\""},
        {"\xF4\x90\x80\x80", "\"" + kFffd + kFffd + kFffd + kFffd + "\""},  // above U+10FFFF
        {"\xE0\x80\xAF", "\"" + kFffd + kFffd + kFffd + "\""},              // overlong
        {"ab\xE2\x82", "\"ab" + kFffd + kFffd + "\""},                      // truncated
    };
    for (const auto& c : cases) EXPECT_EQ(json::Quote(c.in), c.out) << c.in;
}

// Plain notation covers magnitudes from 1e-6 up to but not including 1e21, and the exponent form,
// with an explicit '+' for positive powers, covers the rest: 9.99999e-7 falls just below the bound
// and 1e21 at it, while 123456789012345678.0 keeps its shortest digits padded with a zero.
TEST(FormatNumber, Table) {
    const struct {
        double x;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {5, "5"},
        {2.5, "2.5"},
        {-1234.5678, "-1234.5678"},
        {0.1, "0.1"},
        {1e20, "100000000000000000000"},
        {9.999999999999999e20, "999999999999999900000"},
        {1.2345678901234567e20, "123456789012345670000"},
        {1e21, "1e+21"},
        {-1e21, "-1e+21"},
        {1e-6, "0.000001"},
        {1.25e-6, "0.00000125"},
        {9.99999e-7, "9.99999e-7"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {1.2345e300, "1.2345e+300"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {123456789012345678.0, "123456789012345680"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::FormatNumber(c.x), c.text) << c.text;
}

// Random 64-bit patterns are reinterpreted as doubles; non-finite ones are skipped, so most of the
// 200,000 are checked, and memcmp on the bits also tells -0 from 0.
TEST(FormatNumber, ReadsBackExactly) {
    std::mt19937_64 gen(20240611);
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t bits = gen();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x)) continue;
        const std::string text = json::FormatNumber(x);
        double back = 0;
        // from_chars must consume the whole text, showing nothing follows the number.
        const auto res = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(res.ec, std::errc()) << text;
        ASSERT_EQ(res.ptr, text.data() + text.size()) << text;
        ASSERT_EQ(std::memcmp(&back, &x, sizeof x), 0) << text;
        // Never longer than the shortest scientific form plus the zeros of plain notation.
        char sci[64];
        const auto s = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
        const auto a = std::fabs(x);
        // Only where the exponent form is used is the length bounded by the shortest scientific
        // text from to_chars; inside the plain range padding zeros can make it longer.
        if (a < 1e-6 || a >= 1e21) {
            ASSERT_LE(text.size(), static_cast<std::size_t>(s.ptr - sci)) << text;
        }
        ++checked;
    }
    EXPECT_GT(checked, 190000);
}

}  // namespace
