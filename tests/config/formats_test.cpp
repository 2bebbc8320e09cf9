// Every file format: what is written reads back as the same configuration, hand-written files
// of the format are understood, malformed ones are refused; YAML layout and quoting in detail.
#include "config/formats.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "config/decode.hpp"
#include "foreign_readers.hpp"
#include "process.hpp"

namespace config {

// Lets googletest print a Server in failure messages as {name, address, key}. Being in namespace
// config, it is found by argument-dependent lookup, so EXPECT_EQ on Server vectors shows the
// fields instead of raw bytes.
void PrintTo(const Server& s, std::ostream* os) {
    *os << "{" << s.Name << ", " << s.Address << ", " << s.Access_Key << "}";
}

namespace {

// Texts that trip up one format or another: YAML indicators and typed-looking words, quotes,
// comment markers, separators, escapes, template and shell markers, control characters.
const std::vector<std::string> kTrickyTexts = {
    "",
    "true",
    "123",
    "null",
    "~",
    "a: b",
    "#x",
    " lead",
    "trail ",
    "-",
    "*x",
    "[x",
    "yes",
    "No",
    "1.5",
    "0x1F",
    "1e3",
    ".inf",
    "2001-12-14",
    "-x",
    "a #b",
    "a#b",
    "key:",
    "multi\nline",
    "tab\there",
    "quote\"s",
    "back\\slash",
    "'single'",
    "%x",
    "@x",
    "`x",
    "!x",
    "&x",
    "|x",
    ">x",
    "{x",
    "]x",
    "}x",
    ",x",
    "?x",
    ":x",
    "---",
    "...",
    "ünïcödé",
    "$HOME",
    "${x}",
    "%{x}",
    "a=b",
    "a;b",
    "\x01"
    "ctl",
    "0777",
    "+1",
    "=",
    "<<",
    "plain text",
    "http://h:8080/api",
    "x\\",
    "\\",
    "a\r\nb",
    "\"",
    "'",
    "[1]",
    "{\"a\":1}",
    "a, b",
    "a: ",
    "! x",
    "#",
    "a\\nb",
    "\\u0041",
    "line\\",
    "= x",
    "x =",
    "export X",
    "  ",
    "\t",
    "nel\xc2\x85x",                  // U+0085 NEXT LINE
    "ls\xe2\x80\xa8ps\xe2\x80\xa9",  // U+2028, U+2029
    "\xef\xbb\xbf"
    "bom",  // U+FEFF
    "\nleading break",
    "a'''\nb",
    "q\"\"\"\r\nz",
    "trailing quote\n'",
};

// Pairs each format with the text that becomes the suffix of the parameterised test names, as in
// EveryFormat.EmptyDocumentIsNoSettings/yaml. googletest accepts only letters, digits and
// underscores there.
struct Named {
    Format format;
    const char* name;
};
// Each EveryFormat test runs once for each of these seven entries. A format that is not listed
// here gets none of the shared round-trip checks.
const Named kFormats[] = {
    {Format::Yaml, "yaml"},     {Format::Json, "json"}, {Format::Toml, "toml"},
    {Format::Hcl, "hcl"},       {Format::Ini, "ini"},   {Format::Properties, "properties"},
    {Format::Dotenv, "dotenv"},
};

// The settings as the store holds them: keys lower-cased, mappings sorted.
Configuration Decoded(const Tree& doc) {
    // Only top-level keys are lower-cased here. Keys inside server records keep their spelling and
    // DecodeSettings matches them itself, which is why hand-written files with "ADDRESS" or
    // "Access_Key" still decode.
    Tree lowered = Tree::object();
    for (const auto& [k, v] : doc.items()) lowered[Lower(k)] = v;
    Configuration cfg;
    // A decoding error is a non-fatal failure: the partly filled cfg is still returned, so the
    // caller's own comparisons also report what was lost.
    auto e = DecodeSettings(lowered, cfg);
    EXPECT_FALSE(e) << e->message;
    return cfg;
}

// Writes, then reads with the same format. The written text is handed out through the optional
// pointer before reading, so a caller can show the file in its trace even when reading fails.
Configuration RoundTrip(Format format, const Tree& doc, std::string* written = nullptr) {
    std::string text = WriteDocument(format, doc);
    if (written) *written = text;
    auto back = ReadDocument(format, text);
    EXPECT_TRUE(back.ok()) << back.error().message << "\n--- written:\n" << text;
    // On a failed read an empty Configuration is returned, so the caller's comparisons fail too
    // instead of dereferencing an error.
    if (!back) return {};
    return Decoded(*back);
}

// Builds the top-level settings with lower-case keys, the form Decoded expects. capitalised is
// passed on to EncodeServers; the JSON layout test shows that it makes the record keys "Name",
// "Address" and "Access_Key".
Tree Settings(const std::string& def, const std::string& lang, const std::vector<Server>& list,
              bool capitalised = false) {
    Tree doc = Tree::object();
    doc["defaultserver"] = def;
    doc["lang"] = lang;
    doc["servers"] = EncodeServers(list, capitalised);
    return doc;
}

class EveryFormat : public ::testing::TestWithParam<Named> {};

// Puts each tricky text in every string slot at once: the default server, the language, the first
// server's name, inside its address and key, and as the whole address and key of a second server.
// A text that survives in one position but not in another fails here.
TEST_P(EveryFormat, TrickyTextsReadBackUnchanged) {
    const Format f = GetParam().format;
    for (const auto& text : kTrickyTexts) {
        SCOPED_TRACE("text: [" + text + "]");
        std::vector<Server> list = {{text, "https://a/" + text, text + "key"},
                                    {"second", text, text}};
        std::string written;
        Configuration cfg = RoundTrip(f, Settings(text, text, list), &written);
        // This second trace is added after RoundTrip so that failing comparisons show the written
        // file beside the text.
        SCOPED_TRACE("written:\n" + written);
        EXPECT_EQ(cfg.DefaultServer, text);
        EXPECT_EQ(cfg.Language, text);
        EXPECT_EQ(cfg.Servers, list);
    }
}

// An empty server list with an empty default server must still read back as no servers, with the
// language intact.
TEST_P(EveryFormat, EmptyAndManyServersReadBack) {
    const Format f = GetParam().format;
    Configuration empty = RoundTrip(f, Settings("", "en-AU", {}));
    EXPECT_TRUE(empty.Servers.empty());
    EXPECT_EQ(empty.Language, "en-AU");

    std::vector<Server> many;
    // Names run s0 to s11 and addresses h0 to h11, so a misordered list is plain to see in the
    // printed vectors.
    for (int i = 0; i < 12; ++i) {
        many.push_back({"s" + std::to_string(i), "https://h" + std::to_string(i), "k"});
    }
    // Twelve records: a reader that orders list positions as text would put 10 before 2.
    EXPECT_EQ(RoundTrip(f, Settings("s3", "fr", many)).Servers, many);
}

// Settings this module does not know, one plain and one a nested mapping, must be written and read
// back, so a rewrite keeps what a user added by hand.
TEST_P(EveryFormat, UnknownSettingsSurviveARewrite) {
    const Format f = GetParam().format;
    Tree doc = Settings("a", "en-AU", {{"a", "b", "c"}});
    doc["extra"] = "kept value";
    doc["nested"] = Tree::object();
    doc["nested"]["inner"] = "deep";
    std::string text = WriteDocument(f, doc);
    auto back = ReadDocument(f, text);
    ASSERT_TRUE(back.ok()) << back.error().message;
    // Dotenv reads top-level names back in upper case, so the lookup changes spelling for that
    // format only. The key inside the nested mapping keeps its lower case in every format.
    EXPECT_EQ(ScalarText((*back)[f == Format::Dotenv ? "EXTRA" : "extra"]), "kept value") << text;
    const Tree& nested = (*back)[f == Format::Dotenv ? "NESTED" : "nested"];
    ASSERT_TRUE(nested.is_object()) << text;
    EXPECT_EQ(nested["inner"], "deep");
}

// An empty file is an empty mapping in every format, neither an error nor null.
TEST_P(EveryFormat, EmptyDocumentIsNoSettings) {
    auto doc = ReadDocument(GetParam().format, "");
    ASSERT_TRUE(doc.ok()) << doc.error().message;
    EXPECT_TRUE(doc->is_object());
    EXPECT_TRUE(doc->empty());
}

// The lambda names each instance after its kFormats entry, so failures read as
// Formats/EveryFormat.<test>/<name>.
INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// Extensions are given without the dot. Besides the usual spellings, yml, tfvars, props and env
// map to their formats. Upper-case, mixed-case, empty and unknown extensions give a result that
// tests false.
TEST(Formats, ExtensionsAreCaseSensitive) {
    EXPECT_EQ(FormatForExtension("yaml"), Format::Yaml);
    EXPECT_EQ(FormatForExtension("yml"), Format::Yaml);
    EXPECT_EQ(FormatForExtension("tfvars"), Format::Hcl);
    EXPECT_EQ(FormatForExtension("props"), Format::Properties);
    EXPECT_EQ(FormatForExtension("env"), Format::Dotenv);
    EXPECT_FALSE(FormatForExtension("YAML"));
    EXPECT_FALSE(FormatForExtension("Json"));
    EXPECT_FALSE(FormatForExtension(""));
    EXPECT_FALSE(FormatForExtension("txt"));
}

// ---- Hand-written files ---------------------------------------------------------------------

struct HandWritten {
    const char* name;
    Format format;
    const char* text;
};

const HandWritten kHandWritten[] = {
    {"yaml", Format::Yaml,
     "# servers I use\nDefaultServer: prod\nLang: de\nServers:\n  - Name: prod\n    ADDRESS: "
     "https://p\n    access_key: 'k1'\n  - {name: dev, address: \"https://d\", access_key: k2}\n"},
    {"json", Format::Json,
     R"({"DefaultServer": "prod", "lang": "de", "servers": [
        {"Name": "prod", "Address": "https://p", "Access_Key": "k1"},
        {"name": "dev", "address": "https://d", "access_key": "k2"}]})"},
    {"toml", Format::Toml,
     "# comment\ndefaultServer = \"prod\"\nlang = 'de'\n\n[[servers]]\nname = \"prod\"\n"
     "address = \"https://p\"\naccess_key = \"k1\"\n\n[[servers]]\nname = \"dev\"\n"
     "address = \"https://d\"\naccess_key = \"k2\"\n"},
    {"hcl", Format::Hcl,
     "// comment\ndefaultServer = \"prod\" # trailing\nlang = \"de\"\n/* block\ncomment */\n"
     "servers {\n  name = \"prod\"\n  address = \"https://p\"\n  access_key = \"k1\"\n}\n"
     "servers {\n  name = \"dev\", address = \"https://d\", access_key = \"k2\"\n}\n"},
    {"tfvars_list", Format::Hcl,
     "defaultserver = \"prod\"\nlang = \"de\"\nservers = [\n  { name = \"prod\", address = "
     "\"https://p\", access_key = \"k1\" },\n  {\n    name: \"dev\"\n    address: \"https://d\"\n"
     "    access_key: \"k2\"\n  }\n]\n"},
    {"ini", Format::Ini,
     "; comment\n# another\nDefaultServer = prod\nlang: de\n\n[servers.0]\nname = prod\n"
     "address = https://p\naccess_key = \"k1\"\n\n[ servers.1 ]\n  name=dev\naddress=https://d\n"
     "access_key=k2\n"},
    {"properties", Format::Properties,
     "# comment\n! another\ndefaultServer=prod\nlang : de\nservers.0.name prod\n"
     "servers.0.address = https://\\\n    p\nservers.0.access_key = \\u006b1\n"
     "servers.1.name=dev\nservers.1.address=https://d\nservers.1.access_key=k2\n"},
    {"dotenv", Format::Dotenv,
     "# comment\nexport DEFAULTSERVER=prod\nLANG='de' # language\nSERVERS=[{\"name\":\"prod\","
     "\"address\":\"https://p\",\"access_key\":\"k1\"},{\"Name\":\"dev\",\"Address\":"
     "\"https://d\",\"ACCESS_KEY\":\"k2\"}]\n"},
};

class HandWrittenFile : public ::testing::TestWithParam<HandWritten> {};

// Every entry must decode to the same default, language and ordered server list. The dotenv entry
// holds its list as JSON in SERVERS, with an export prefix and a comment after a quoted value.
TEST_P(HandWrittenFile, ReadsServersDefaultAndLanguage) {
    auto doc = ReadDocument(GetParam().format, GetParam().text);
    ASSERT_TRUE(doc.ok()) << doc.error().message;
    Configuration cfg = Decoded(*doc);
    EXPECT_EQ(cfg.DefaultServer, "prod");
    EXPECT_EQ(cfg.Language, "de");
    std::vector<Server> want = {{"prod", "https://p", "k1"}, {"dev", "https://d", "k2"}};
    EXPECT_EQ(cfg.Servers, want);
}

INSTANTIATE_TEST_SUITE_P(Formats, HandWrittenFile, ::testing::ValuesIn(kHandWritten),
                         [](const auto& info) { return std::string(info.param.name); });

struct Malformed {
    const char* name;
    Format format;
    const char* text;
};

// Each entry must fail to read, not merely decode to odd settings. json_too_deep has a null text
// because its text is built in the test. ini_value_and_group uses servers both as a plain value
// and as a section name, which one tree cannot hold.
const Malformed kMalformed[] = {
    {"yaml_unclosed", Format::Yaml, "lang: [en\n"},
    {"yaml_bad_indent", Format::Yaml, "lang: en\n  bad: - x\n"},
    {"yaml_not_mapping", Format::Yaml, "- a\n- b\n"},
    {"json_truncated", Format::Json, "{\"lang\": "},
    {"json_not_object", Format::Json, "[1, 2]"},
    {"json_too_deep", Format::Json, nullptr},
    {"toml_bad", Format::Toml, "lang = \n"},
    {"hcl_unclosed", Format::Hcl, "servers {\n name = \"x\"\n"},
    {"hcl_no_equals", Format::Hcl, "lang \"x\"\n"},
    {"hcl_bad_string", Format::Hcl, "lang = \"x\n"},
    {"ini_bad_section", Format::Ini, "[servers.0\nname = x\n"},
    {"ini_no_separator", Format::Ini, "just words\n"},
    {"ini_value_and_group", Format::Ini, "servers = x\n[servers.0]\nname = y\n"},
    {"dotenv_no_equals", Format::Dotenv, "LANG\n"},
    {"dotenv_bad_json", Format::Dotenv, "SERVERS=[{\"name\":}]\n"},
    {"dotenv_unclosed_quote", Format::Dotenv, "LANG=\"en\n"},
};

class MalformedFile : public ::testing::TestWithParam<Malformed> {};

// When the entry's text is null, the text is built here: a JSON object whose one value is 100000
// nested arrays. It must come back as an error with a message, like every other entry.
TEST_P(MalformedFile, IsRefusedWithAMessage) {
    std::string text = GetParam().text
                           ? GetParam().text
                           : "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    auto doc = ReadDocument(GetParam().format, text);
    ASSERT_FALSE(doc.ok());
    EXPECT_FALSE(doc.error().message.empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, MalformedFile, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

// A malformed file whose reader would quote the text near the fault: the error names the kind
// and the place, never the access key.
struct Leaky {
    const char* name;
    Format format;
    const char* text;
    const char* where;  // the position the error must name
};

const Leaky kLeaky[] = {
    {"yaml_version", Format::Yaml, "%YAML SECRETKEY\n---\nlang: en\n", "line 1, column "},
    {"json_unterminated", Format::Json, "{\"servers\": [{\"access_key\": \"SECRETKEY}]}",
     "line 1, column "},
    {"json_literal", Format::Json, "{\n  \"access_key\": tSECRETKEY\n}", "line 2, column "},
    {"json_overflow", Format::Json, "{\"access_key\": 1e99999}", "line 1, column "},
    {"toml_bare_value", Format::Toml, "[[servers]]\naccess_key = SECRETKEY\n", "line 2, column "},
    {"toml_bad_escape", Format::Toml, "access_key = \"\\qSECRETKEY\"\n", "line 1, column "},
    {"toml_redefined", Format::Toml, "[SECRETKEY]\n[SECRETKEY]\n", "line 2, column "},
    {"hcl_bare_word", Format::Hcl, "servers {\n  access_key = SECRETKEY\n}\n", "line 2, column 16"},
    {"hcl_no_equals", Format::Hcl, "SECRETKEY\n", "line 2, column 1"},
    {"ini_value_and_group", Format::Ini, "SECRETKEY = x\n[SECRETKEY.0]\nname = y\n",
     "line 3, column 1"},
    {"properties_value_and_group", Format::Properties, "SECRETKEY=x\nSECRETKEY.a=y\n",
     "line 2, column 1"},
    {"dotenv_json", Format::Dotenv, "LANG=en\nSERVERS=[{\"access_key\": \"SECRETKEY}]\n",
     "line 2, column "},
};

class LeakyFile : public ::testing::TestWithParam<Leaky> {};

// rfind(where, 0) == 0 tests that the message starts with where. The last check requires the
// message to run at least four characters past its first ": ", so a bare position with nothing
// about the error fails.
TEST_P(LeakyFile, ErrorNamesThePlaceNotTheText) {
    auto doc = ReadDocument(GetParam().format, GetParam().text);
    ASSERT_FALSE(doc.ok());
    const std::string& message = doc.error().message;
    // Searching for "SECRET" rather than the whole word also catches a message that quotes only
    // the start of it.
    EXPECT_EQ(message.find("SECRET"), std::string::npos) << message;
    EXPECT_EQ(message.rfind(GetParam().where, 0), 0u) << message;
    // Something is said about the kind of error after the position.
    EXPECT_GT(message.size(), message.find(": ") + 5) << message;
}

INSTANTIATE_TEST_SUITE_P(Formats, LeakyFile, ::testing::ValuesIn(kLeaky),
                         [](const auto& info) { return std::string(info.param.name); });

// Scalars of the wrong type are turned into text, not refused. 42 gives "42", true gives "true",
// and null gives an empty address. 007 gives "7" because it reads as a number before becoming
// text.
TEST(Decode, LenientScalarsAndDecodingErrors) {
    auto doc = ReadYaml(
        "defaultserver: 42\nlang: true\nservers:\n  - name: 1.5\n    address: null\n"
        "    access_key: 007\n");
    ASSERT_TRUE(doc.ok());
    Configuration cfg = Decoded(*doc);
    EXPECT_EQ(cfg.DefaultServer, "42");
    EXPECT_EQ(cfg.Language, "true");
    ASSERT_EQ(cfg.Servers.size(), 1u);
    EXPECT_EQ(cfg.Servers[0], (Server{"1.5", "", "7"}));

    // A single record stands for a list of one.
    auto single = ReadYaml("servers: {name: a, address: h, access_key: k}\n");
    ASSERT_TRUE(single.ok());
    EXPECT_EQ(Decoded(*single).Servers, (std::vector<Server>{{"a", "h", "k"}}));

    // Each of these reads as YAML but has the wrong shape for the settings: text, or a list of
    // text, where servers belong; a list for the language; a mapping for the default server; a
    // list for a name. Decoding must refuse each with the "decoding configuration" prefix.
    for (const char* bad : {"servers: text\n", "servers: [x]\n", "lang: [a]\n",
                            "defaultserver: {a: 1}\n", "servers:\n  - name: [a]\n"}) {
        auto d = ReadYaml(bad);
        ASSERT_TRUE(d.ok()) << bad;
        Configuration c;
        // DecodeSettings is called directly because Decoded treats an error as a test failure; the
        // keys here are already lower-case.
        auto e = DecodeSettings(*d, c);
        ASSERT_TRUE(e) << bad;
        EXPECT_NE(e->message.find("decoding configuration"), std::string::npos) << e->message;
    }
}

// A number where text is expected becomes the shortest text of that number, in every format
// that has numbers: never the "1000.0" form of a float.
TEST(Decode, NumbersWhereTextIsExpectedBecomeTheirShortestText) {
    struct Case {
        Format format;
        std::string number;  // as written in the file
        std::string text;    // the name it gives
    };
    // '@' marks where the number goes, and each layout makes it the name of the only server. INI
    // and properties are not listed.
    const std::pair<Format, std::string> layouts[] = {
        {Format::Yaml, "servers:\n  - name: @\n"},
        {Format::Json, "{\"servers\": [{\"name\": @}]}"},
        {Format::Toml, "[[servers]]\nname = @\n"},
        {Format::Hcl, "servers {\n  name = @\n}\n"},
        {Format::Dotenv, "SERVERS=[{\"name\": @}]\n"},
    };
    // Each pair is the number as written and the name it must decode to. Floats with no fraction
    // lose it (1.0e3 gives 1000), trailing zeros go (2.50 gives 2.5), and the sign of zero stays
    // (-0.0 gives -0). Large and small magnitudes use an exponent with its sign and at least two
    // digits: 1e300 gives 1e+300 and 1e-7 gives 1e-07.
    const std::pair<std::string, std::string> numbers[] = {
        {"1e3", "1000"},      {"1.0e3", "1000"}, {"-0.0", "-0"},  {"1e300", "1e+300"},
        {"1.5", "1.5"},       {"0.1", "0.1"},    {"2.50", "2.5"}, {"1e-7", "1e-07"},
        {"123456", "123456"}, {"-42", "-42"},    {"1E3", "1000"},
    };
    for (const auto& [format, layout] : layouts) {
        for (const auto& [number, text] : numbers) {
            if (format == Format::Toml && number == "1E3") continue;  // same as 1e3 there
            std::string file = layout;
            // Only the first '@' is replaced; each layout holds exactly one.
            file.replace(file.find('@'), 1, number);
            auto doc = ReadDocument(format, file);
            ASSERT_TRUE(doc.ok()) << file << doc.error().message;
            Configuration cfg = Decoded(*doc);
            ASSERT_EQ(cfg.Servers.size(), 1u) << file;
            EXPECT_EQ(cfg.Servers[0].Name, text) << file;
        }
    }
}

// ---- Layouts of other writers, and what no format may read silently ------------------------

// The layout other HCL writers produce: one assignment per server. Repeated assignments of a
// name form a list, unknown ones included, and survive a rewrite whole.
TEST(Hcl, RepeatedAssignmentsFormAList) {
    // Keys are quoted strings. servers is assigned twice, and extra is assigned twice, once as a
    // string and once as an object. Both repeated names become lists in reading order, and the
    // rewrite must keep extra's mixed list readable as the same tree.
    const std::string text =
        "\"defaultserver\" = \"b\"\n"
        "\"servers\" = {\n  \"access_key\" = \"k1\"\n  \"address\" = \"https://a\"\n"
        "  \"name\" = \"a\"\n}\n"
        "\"servers\" = {\n  \"access_key\" = \"k2\"\n  \"address\" = \"https://b\"\n"
        "  \"name\" = \"b\"\n}\n"
        "\"extra\" = \"x\"\nextra = { inner = 1 }\n";
    auto doc = ReadHcl(text);
    ASSERT_TRUE(doc.ok()) << doc.error().message;
    Configuration cfg = Decoded(*doc);
    EXPECT_EQ(cfg.DefaultServer, "b");
    EXPECT_EQ(cfg.Servers,
              (std::vector<Server>{{"a", "https://a", "k1"}, {"b", "https://b", "k2"}}));
    const Tree extra = Tree::array({"x", Tree{{"inner", 1}}});
    EXPECT_EQ((*doc)["extra"], extra);
    // The whole tree is compared after a rewrite, not just the decoded settings, so unknown
    // repeated names must survive too.
    auto back = ReadHcl(WriteHcl(*doc));
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, *doc);

    // One server is one assignment: a list of one.
    auto one = ReadHcl("servers = {\n  name = \"a\"\n  address = \"h\"\n  access_key = \"k\"\n}\n");
    ASSERT_TRUE(one.ok()) << one.error().message;
    EXPECT_EQ(Decoded(*one).Servers, (std::vector<Server>{{"a", "h", "k"}}));

    // Blocks after a list assigned before still join it.
    auto mixed = ReadHcl("servers = [{ name = \"a\" }]\nservers { name = \"b\" }\n");
    ASSERT_TRUE(mixed.ok()) << mixed.error().message;
    EXPECT_EQ(Decoded(*mixed).Servers.size(), 2u);
}

TEST(Hcl, Heredocs) {
    // Each case pairs a heredoc with the value it must read as. <<EOF keeps lines as written.
    // <<-EOT removes the indentation common to all lines, here four blanks, leaving "four\n
    // six\n". CRLF endings become \n, backslashes stay literal and $${ reads as ${. An empty body
    // gives an empty string. Only a line holding the marker alone, blanks trimmed, ends the
    // heredoc, so EOFX is content. Each value keeps the break after its last line.
    struct Case {
        std::string text, value;
    } cases[] = {
        {"lang = <<EOF\nline one\n  two\nEOF\n", "line one\n  two\n"},
        {"lang = <<-EOT\n    four\n      six\n    EOT\n", "four\n  six\n"},
        {"lang = <<EOF\r\nx \"q\" \\n $${y}\r\nEOF\r\n", "x \"q\" \\n ${y}\n"},
        {"lang = <<EOF\nEOF\n", ""},
        {"lang = <<EOF\nEOFX\n  EOF  \nnext = 1\n", "EOFX\n"},
    };
    for (const auto& c : cases) {
        auto doc = ReadHcl(c.text);
        ASSERT_TRUE(doc.ok()) << c.text << doc.error().message;
        EXPECT_EQ((*doc)["lang"], c.value) << c.text;
        // Each value, multi-line or not, must be written back in a form this reader takes as the
        // same tree.
        auto back = ReadHcl(WriteHcl(*doc));
        ASSERT_TRUE(back.ok()) << back.error().message;
        EXPECT_EQ(*back, *doc);
    }
    // Refused: a heredoc with no closing line, one with no marker after <<, and one with text
    // after its marker. Each message starts with a place.
    for (const std::string bad :
         {"lang = <<EOF\nno end\n", "lang = <<\nEOF\n", "lang = <<EOF trailing\nEOF\n"}) {
        auto doc = ReadHcl(bad);
        ASSERT_FALSE(doc.ok()) << bad;
        EXPECT_EQ(doc.error().message.rfind("line ", 0), 0u) << doc.error().message;
    }
}

// Merge keys apply as in YAML 1.1: the record's own keys first, then each merged mapping in
// order for the keys still missing.
TEST(Yaml, MergeKeysApply) {
    // The three records test order. a takes both fields from defaults. b keeps its own access_key
    // although the merge stands before it. The third merges other before defaults, so address and
    // name come from other and only access_key from defaults.
    const std::string text =
        "defaults: &defaults\n  address: https://shared\n  access_key: shared-key\n"
        "other: &other {address: https://other, name: from-other}\n"
        "servers:\n"
        "  - <<: *defaults\n    name: a\n"
        "  - name: b\n    <<: *defaults\n    access_key: own-key\n"
        "  - <<: [*other, *defaults]\n";
    auto doc = ReadYaml(text);
    ASSERT_TRUE(doc.ok()) << doc.error().message;
    Configuration cfg = Decoded(*doc);
    EXPECT_EQ(cfg.Servers, (std::vector<Server>{{"a", "https://shared", "shared-key"},
                                                {"b", "https://shared", "own-key"},
                                                {"from-other", "https://other", "shared-key"}}));
    // The merge key is consumed while reading and leaves no "<<" entry in the record.
    EXPECT_FALSE((*doc)["servers"][0].contains("<<"));
    // A quoted "<<" is an ordinary key.
    auto quoted = ReadYaml("servers:\n  - \"<<\": {name: x}\n    name: y\n");
    ASSERT_TRUE(quoted.ok());
    // The quoted key stays an ordinary field, so nothing is merged and the name is y.
    EXPECT_EQ(Decoded(*quoted).Servers[0].Name, "y");

    // A merge value must be a mapping or a list of mappings. A scalar, alone or inside the list,
    // is refused while reading rather than left for the decoder.
    for (const std::string bad :
         {"servers:\n  - <<: text\n", "servers:\n  - <<: [{name: a}, text]\n"}) {
        auto d = ReadYaml(bad);
        ASSERT_FALSE(d.ok()) << bad;
        EXPECT_NE(d.error().message.find("merge key"), std::string::npos) << d.error().message;
    }
}

// A key given twice would be read as one of its values (the other silently dropped, and lost
// at the next write): every format refuses it, naming the place.
TEST(Formats, AKeyGivenTwiceIsRefused) {
    struct Case {
        const char* name;
        Format format;
        const char* text;
        const char* where;
    } cases[] = {
        {"yaml", Format::Yaml, "lang: en\nlang: de\n", "line 2, column 1"},
        {"yaml_record", Format::Yaml, "servers:\n  - name: a\n    name: b\n", "line 3, column 5"},
        {"json", Format::Json, "{\"lang\": \"en\",\n \"lang\": \"de\"}", "line 2, column 2"},
        {"json_record", Format::Json, "{\"servers\": [{\"name\": \"a\", \"n\\u0061me\": \"b\"}]}",
         "line 1, column 28"},
        {"toml", Format::Toml, "lang = 'en'\nlang = 'de'\n", "line 2, column "},
        {"ini", Format::Ini, "[servers.0]\nname = a\n[servers.0]\nname = b\n", "line 4, column 1"},
        {"properties", Format::Properties, "lang=en\nlang=de\n", "line 2, column 1"},
        {"dotenv", Format::Dotenv, "LANG=en\nexport LANG=de\n", "line 2, column "},
    };
    for (const auto& c : cases) {
        auto doc = ReadDocument(c.format, c.text);
        ASSERT_FALSE(doc.ok()) << c.name;
        EXPECT_EQ(doc.error().message.rfind(c.where, 0), 0u)
            << c.name << ": " << doc.error().message;
    }
}

// Keys are case-insensitive: two spellings of one setting, or of one field of a server, would
// stand for one another. Both are refused.
TEST(Decode, KeysThatDifferOnlyInLetterCaseAreRefused) {
    // The YAML reader keeps name and Name apart. The decoder, which matches fields without regard
    // to letter case, refuses the record with the exact message below. DecodeSettings is called
    // directly because Decoded would record the error as a failure.
    auto doc = ReadYaml("servers:\n  - name: a\n    Name: b\n");
    ASSERT_TRUE(doc.ok());
    Configuration cfg;
    auto e = DecodeSettings(*doc, cfg);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message,
              "decoding configuration: 'servers[0]' has more than one 'name' (keys differ only in "
              "letter case)");
}

// A second YAML document would be left out, and lost at the next write.
TEST(Yaml, ASecondDocumentIsRefused) {
    auto doc = ReadYaml("lang: en\n---\nservers: []\n");
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.error().message, "line 3, column 1: a second document: the file must hold one");
    for (const std::string one : {"---\nlang: en\n", "lang: en\n...\n", "lang: en\n---\n"}) {
        EXPECT_TRUE(ReadYaml(one).ok()) << one;
    }
}

// ---- YAML in detail -------------------------------------------------------------------------

TEST(Yaml, QuotesOnlyWhatWouldNotReadBackAsTheSameText) {
    // Each text comes with the exact form it must be written in. Quotes are added when a plain
    // scalar would read back as another type or other text: booleans such as yes, numbers such as
    // 0b101, 1_000 and base-60 1:30:59.5, timestamps, indicators, and blanks at the ends. Plain
    // texts mark the limits: 1:69 is not base 60 because 69 is no valid base-60 pair, 1e has no
    // exponent digits, and # starts a comment only after a blank, so a#b stays plain.
    struct Case {
        std::string text;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"", "\"\""},
        {"true", "\"true\""},
        {"123", "\"123\""},
        {"null", "\"null\""},
        {"~", "\"~\""},
        {"a: b", "\"a: b\""},
        {"#x", "\"#x\""},
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
        {"-", "\"-\""},
        {"*x", "\"*x\""},
        {"[x", "\"[x\""},
        {"yes", "\"yes\""},
        {"1.5", "\"1.5\""},
        {"multi\nline", "\"multi\\nline\""},
        {"quote\"s", "quote\"s"},
        {"en-AU", "en-AU"},
        {"plain text", "plain text"},
        {"https://host:8443/api", "https://host:8443/api"},
        {"a#b", "a#b"},
        {"-x", "-x"},
        {"4.27.2", "4.27.2"},
        {"ünïcödé", "ünïcödé"},
        {"nel\xc2\x85x", "\"nel\\u0085x\""},
        {"2020-01-01T10:00", "\"2020-01-01T10:00\""},
        {"1_000", "\"1_000\""},
        {"1:30:59.5", "\"1:30:59.5\""},
        {"1:69", "1:69"},
        {"0b101", "\"0b101\""},
        {"1e", "1e"},
    };
    for (const auto& c : cases) {
        Tree doc = Tree::object();
        doc["lang"] = c.text;
        // The setting is the only one, so the whole written file must be that one line.
        EXPECT_EQ(WriteYaml(doc), "lang: " + c.written + "\n") << "[" << c.text << "]";
    }
}

// The text serves as both key and value, so the writing of keys is tested too; an empty text is
// placed under the key k.
TEST(Yaml, EveryTrickyTextReadsBackThroughAPlainYamlParser) {
    // Independent of this module's reader: yaml-cpp's own string conversion.
    for (const auto& text : kTrickyTexts) {
        Tree doc = Tree::object();
        doc[text.empty() ? "k" : text] = text;
        std::string yaml = WriteYaml(doc);
        YAML::Node node = YAML::Load(yaml);
        ASSERT_TRUE(node.IsMap()) << yaml;
        auto it = node.begin();
        EXPECT_EQ(it->first.as<std::string>(), text.empty() ? "k" : text) << yaml;
        EXPECT_EQ(it->second.as<std::string>(), text) << yaml;
        auto mine = ReadYaml(yaml);
        ASSERT_TRUE(mine.ok()) << yaml;
        // The first entry's value, as read by this module, must equal the text as a string Tree,
        // not a number, boolean or null.
        EXPECT_EQ(*mine->begin(), Tree(text)) << yaml;
    }
}

// Record fields are written in the order name, address, access_key, not sorted. Each record item
// is indented four blanks under servers, and an empty list is written inline as [].
TEST(Yaml, LayoutOfSettingsAndServerRecords) {
    Tree doc = Settings("", "en-AU", {});
    EXPECT_EQ(WriteYaml(doc), "defaultserver: \"\"\nlang: en-AU\nservers: []\n");

    doc = Settings("prod", "en-AU", {{"prod", "https://p", "k1"}, {"dev", "https://d", ""}});
    EXPECT_EQ(WriteYaml(doc),
              "defaultserver: prod\nlang: en-AU\nservers:\n"
              "    - name: prod\n      address: https://p\n      access_key: k1\n"
              "    - name: dev\n      address: https://d\n      access_key: \"\"\n");
}

// The text mixes flow and block forms, scalars of each type, empty mappings and lists, and a list
// of lists. One rewrite must give the same tree, with z still the integer -3 and the null still
// null.
TEST(Yaml, NestedUnknownStructuresReadBackIdentically) {
    const char* text =
        "a:\n  b: [1, 2.5, true, null, \"x\"]\n  c: {}\n  d: []\n  e:\n    - - 1\n      - 2\n"
        "    - {k: v, l: [x]}\n    - []\nz: -3\n";
    auto first = ReadYaml(text);
    ASSERT_TRUE(first.ok());
    std::string written = WriteYaml(*first);
    auto second = ReadYaml(written);
    ASSERT_TRUE(second.ok()) << written;
    EXPECT_EQ(*first, *second) << written;
    EXPECT_EQ((*second)["z"], -3);
    EXPECT_TRUE((*second)["a"]["b"][3].is_null());
}

// Values as long as a file may hold are decided without recursion, when read and when written.
TEST(Yaml, LongValuesAreReadAndWritten) {
    // Fifty thousand digits are too many for any integer type, so the value stays a string, and
    // reading it must neither fail nor lose digits.
    const std::string digits(50000, '7');
    auto doc = ReadYaml("lang: " + digits + "\n");
    ASSERT_TRUE(doc.ok()) << doc.error().message;
    EXPECT_EQ((*doc)["lang"], digits);  // beyond any integer: kept as text

    // Each text starts like something the writer has to check for before leaving it plain: a
    // timestamp, a number with underscores, a float starting with a dot. Its length makes that
    // check run over tens of thousands of characters, and each text must read back unchanged.
    for (const std::string& text :
         {std::string(60000, 'k'), "2020-01-01T" + std::string(100000, 'x'),
          "1" + std::string(60000, '_'), "." + std::string(60000, '5')}) {
        Tree settings = Tree::object();
        settings["lang"] = text;
        const std::string written = WriteYaml(settings);
        auto back = ReadYaml(written);
        ASSERT_TRUE(back.ok()) << back.error().message;
        EXPECT_EQ((*back)["lang"], text);
    }
}

TEST(Yaml, AliasBombIsRefused) {
    // a0 lists ten scalars, and each later anchor lists the one before it ten times, so a8 stands
    // for 10^9 scalars. The reader must stop with a "too many" error instead of expanding them.
    std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i < 9; ++i) {
        std::string prev = "*a" + std::to_string(i - 1);
        text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
        for (int j = 0; j < 10; ++j) text += (j ? ", " : "") + prev;
        text += "]\n";
    }
    auto doc = ReadYaml(text);
    ASSERT_FALSE(doc.ok());
    EXPECT_NE(doc.error().message.find("too many"), std::string::npos);
}

// The TOML library recurses once per part of a dotted key: deep keys are refused before it
// sees them, at the same depth as in the other formats.
TEST(Toml, DeepKeysAreRefusedBeforeParsing) {
    // Joins n copies of part with sep: repeated("a", 3, ".") gives "a.a.a".
    auto repeated = [](const std::string& part, std::size_t n, const std::string& sep) {
        std::string out = part;
        for (std::size_t i = 1; i < n; ++i) out += sep + part;
        return out;
    };
    // Seven ways to nest: table and array-of-tables headers, a dotted key, a dotted key in an
    // inline table, nested arrays and nested inline tables. The fifth adds depths: a 150-part
    // table header and a 60-part key under it make 210 levels, past 200, although neither part
    // alone is.
    const std::string deep[] = {
        "[" + repeated("a", 20000, ".") + "]\n",
        "[[" + repeated("a", 20000, ".") + "]]\n",
        repeated("a", 20000, ".") + " = 1\n",
        "x = {" + repeated("a", 20000, ".") + " = 1}\n",
        "[" + repeated("t", 150, ".") + "]\n" + repeated("k", 60, ".") + " = 1\n",
        "x = " + std::string(20000, '[') + std::string(20000, ']') + "\n",
        "x = " + repeated("{a = ", 20000, "") + "1" + std::string(20000, '}') + "\n",
    };
    for (const auto& text : deep) {
        auto doc = ReadToml(text);
        ASSERT_FALSE(doc.ok()) << text.substr(0, 40);
        EXPECT_NE(doc.error().message.find("nesting deeper than 200 levels"), std::string::npos)
            << doc.error().message;
    }
    // Dots in strings, comments and numbers are no nesting.
    const std::string text = "[" + repeated("t", 100, ".") + "]\n" + repeated("k", 90, ".") +
                             " = \"" + std::string(500, '.') + "\" # " + std::string(500, '.') +
                             "\nf = 1.5\n\"" + std::string(500, '.') + "\" = '''" +
                             std::string(500, '.') + "\n'''\n";
    auto doc = ReadToml(text);
    ASSERT_TRUE(doc.ok()) << doc.error().message;
}

TEST(Json, WritesTwoSpaceIndentAndSortsKeysAtEveryLevel) {
    // capitalised makes the record keys Name, Address and Access_Key; sorted by byte order they
    // come out as Access_Key, Address, Name. extra's keys are sorted inside their own mapping and
    // inside its child b too, and the output ends with a line break.
    Tree doc = Settings("p", "en-AU", {{"p", "a", "k"}}, true);
    doc["extra"] = {{"z", 1}, {"b", {{"y", 2}, {"a", 3}}}};
    EXPECT_EQ(WriteJson(doc),
              "{\n  \"defaultserver\": \"p\",\n"
              "  \"extra\": {\n    \"b\": {\n      \"a\": 3,\n      \"y\": 2\n    },\n"
              "    \"z\": 1\n  },\n"
              "  \"lang\": \"en-AU\",\n  \"servers\": [\n"
              "    {\n      \"Access_Key\": \"k\",\n      \"Address\": \"a\",\n"
              "      \"Name\": \"p\"\n    }\n  ]\n}\n");
}

}  // namespace
// Found by fuzzing: a hand-written key whose bytes are not UTF-8 was written plain, and the
// file no longer read back.
TEST(Yaml, KeysThatAreNotUtf8ReadBack) {
    const std::string crash = "# servers: de]\n\xfe\xff\xff\xff  texp: |\n    two\n";
    auto doc = ReadDocument(Format::Yaml, crash);
    ASSERT_TRUE(doc.ok()) << doc.error().message;
    Tree settings = Settings("a", "en-AU", {{"a", "b", "c"}});
    // The keys read from this file are added to ordinary settings, so the written file holds them
    // next to the usual settings and servers. The whole tree must read back equal.
    for (const auto& [key, value] : doc->items()) settings[key] = value;
    std::string text = WriteDocument(Format::Yaml, settings);
    auto back = ReadDocument(Format::Yaml, text);
    ASSERT_TRUE(back.ok()) << back.error().message << "\n" << text;
    EXPECT_EQ(*back, settings) << text;
}

// Found by fuzzing: a key beginning with the bytes FE FF, written plain as the first line of the
// file, made the YAML library read the whole file as UTF-16.
TEST(Yaml, KeyThatStartsTheFileWithAByteOrderMarkOfUtf16ReadsBack) {
    // For each key, the written file must start with a double quote, so its first bytes are the
    // quote and not the key's own bytes.
    for (const std::string key : {"\xfe\xff\xff\x96ru",
                                  "\xff\xfe"
                                  "ab",
                                  "\xfe"}) {
        const std::string crash = "#erveru:\n  " + key + ":\n  - N\x15}\n";
        auto doc = ReadDocument(Format::Yaml, crash);
        ASSERT_TRUE(doc.ok()) << doc.error().message;
        std::string text = WriteDocument(Format::Yaml, *doc);
        ASSERT_EQ(text.front(), '"') << text;
        auto back = ReadDocument(Format::Yaml, text);
        ASSERT_TRUE(back.ok()) << back.error().message << "\n" << text;
        EXPECT_EQ(*back, *doc) << text;
    }
}

// Found by fuzzing: a key of more than 1024 characters was written before its colon on one
// line, which the YAML library refuses to read.
TEST(Yaml, LongKeysReadBackAtEveryLevel) {
    // Lengths straddle 1000 and 1024 bytes. Fills are an ASCII letter, the DEL control byte and
    // the two-byte UTF-8 é. Because size() counts bytes and whole fills are added, an odd length
    // with é gives one byte more: 999 gives 1000 bytes.
    for (std::size_t length : {998u, 999u, 1000u, 1001u, 1022u, 1024u, 1025u, 1100u, 5000u}) {
        for (const std::string fill : {"k", "\x7f", "\xc3\xa9"}) {
            std::string key;
            while (key.size() < length) key += fill;
            Tree doc = Settings("a", "en-AU", {{"a", "b", "c"}});
            doc[key] = "plain value";
            // The same key is also placed inside a nested mapping and inside a mapping within a
            // list, so long keys are tested at every indentation.
            doc["nested"] = Tree{{key, Tree{{"x", 1}}}, {"list", Tree::array({Tree{{key, 2}}})}};
            std::string text = WriteDocument(Format::Yaml, doc);
            auto back = ReadDocument(Format::Yaml, text);
            ASSERT_TRUE(back.ok()) << length << " " << back.error().message << "\n" << text;
            EXPECT_EQ(*back, doc) << length;
        }
    }
}

// Found by fuzzing: the TOML library's test for Unicode blanks reaches code it marks as
// unreachable for most letters between U+00A1 and U+0499 (and two other ranges) when they stand
// in a bare key or after a value.
TEST(Toml, LettersBeyondAsciiWhereTheParserLooksForBlanks) {
    // Each letter is a multi-byte UTF-8 sequence, used in four texts: part of a bare key, after a
    // value, a key in a table, and inside a string. A text may be refused; when it is read, the
    // tree must survive a rewrite.
    for (const char* letters :
         {"\xc3\xa9", "\xc2\xa1", "\xd2\x98", "\xe2\xb5\xb0", "\xef\xac\xb0", "\xef\xbb\xbe"}) {
        const std::string key = std::string("k") + letters;
        for (const std::string& text :
             {key + " = 1\n", "a = 1 " + std::string(letters) + "\n", "[t]\n" + key + " = \"x\"\n",
              "a = \"" + std::string(letters) + "\"\n"}) {
            auto doc = ReadDocument(Format::Toml, text);
            if (doc.ok()) {
                auto back = ReadDocument(Format::Toml, WriteDocument(Format::Toml, *doc));
                ASSERT_TRUE(back.ok()) << text;
                EXPECT_EQ(*back, *doc) << text;
            }
        }
    }
    // Inside a basic string the same bytes are plain content and must come back byte for byte.
    auto doc = ReadDocument(Format::Toml, "a = \"\xc3\xa9\xef\xac\xb0\"\n");
    ASSERT_TRUE(doc.ok()) << doc.error().message;
    EXPECT_EQ((*doc)["a"], "\xc3\xa9\xef\xac\xb0");
}

// Found by fuzzing: the TOML writer measured an infinite or NaN number in an array by
// converting an infinite logarithm to an integer.
TEST(Toml, InfiniteAndNanNumbersInArraysAreWritten) {
    const double inf = std::numeric_limits<double>::infinity();
    Tree doc = Tree::object();
    // Infinities appear in a flat array, a nested array, and a table inside an array. NaN is
    // checked apart because it never equals itself, so a tree comparison cannot be used.
    doc["a"] = Tree::array({inf, -inf, 1.5, Tree::array({inf})});
    doc["t"] = Tree{{"list", Tree::array({Tree{{"x", -inf}}})}};
    doc["n"] = Tree::array({std::numeric_limits<double>::quiet_NaN()});
    std::string text = WriteDocument(Format::Toml, doc);
    auto back = ReadDocument(Format::Toml, text);
    ASSERT_TRUE(back.ok()) << back.error().message << "\n" << text;
    EXPECT_EQ((*back)["a"], doc["a"]) << text;
    EXPECT_EQ((*back)["t"], doc["t"]) << text;
    ASSERT_TRUE((*back)["n"][0].is_number_float()) << text;
    EXPECT_TRUE(std::isnan((*back)["n"][0].get<double>())) << text;
}

// Found by fuzzing: the writer measured a number below 0.1 in an array through a negative
// logarithm, and the lowest integer by negating it.
TEST(Toml, TinyNumbersAndTheLowestIntegerInArraysAreWritten) {
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    Tree doc = Tree::object();
    // 5e-324 is the smallest positive double; 1e-300 and -0.01 are below 0.1 with either sign. The
    // lowest integer appears in an array, in a table within an array, and on its own.
    doc["small"] = Tree::array({1e-300, -0.01, 5e-324});
    doc["low"] = Tree::array({lowest, Tree{{"x", lowest}}});
    doc["top"] = lowest;
    // Texts that look like what the writer might use in the lowest integer's place.
    doc["texts"] = Tree::array({"\x01lowest", "\\u0001lowest", "-9223372036854775808"});
    doc["\x01lowest\x01"] = "key";
    std::string text = WriteDocument(Format::Toml, doc);
    auto back = ReadDocument(Format::Toml, text);
    ASSERT_TRUE(back.ok()) << back.error().message << "\n" << text;
    // Sizes must match too, so reading back may add no top-level key.
    ASSERT_EQ(back->size(), doc.size()) << text;
    for (const auto& [key, value] : doc.items())
        EXPECT_EQ((*back)[key], value) << key << "\n" << text;
}

// Found by fuzzing: bytes that the YAML library takes for a stream of empty documents without
// end; only the first two documents are looked at.
TEST(Yaml, AStreamOfEndlessEmptyDocumentsIsReadInBoundedTime) {
    static const char kText[] = "#servers \xff\xff\xff\0 nt true, nul, ~ \n l]text: |\n, two\n";
    // sizeof - 1 keeps the embedded NUL and everything after it; building the string from the
    // array alone would stop at the NUL.
    const std::string text(kText, sizeof kText - 1);
    // Both reading paths run and their results are ignored: the test passes if each of them
    // returns.
    for (bool located : {false, true}) {
        if (located) {
            (void)ReadLocated(Format::Yaml, text);
        } else {
            (void)ReadDocument(Format::Yaml, text);
        }
    }
}

// Found by fuzzing: the JSON parser ends its input at a NUL byte; the scan for repeated keys
// and places stops there too.
TEST(Json, TextAfterANulByteIsNotScanned) {
    static const char kText[] = "{\"lang\": \"x\"}\0]]}";
    const std::string text(kText, sizeof kText - 1);
    auto doc = ReadLocated(Format::Json, text);
    ASSERT_TRUE(doc.ok()) << doc.error().message;
    EXPECT_EQ(doc->doc["lang"], "x");
    // ReadLocated gives the tree and, under where, a list of places for each key. A place is
    // offset, length and text, as the INI test below reads it. 9 is the offset of the opening
    // quote of "x": { is 0, "lang" spans 1 to 6, the colon is 7 and the blank is 8.
    EXPECT_EQ(doc->where["lang"][0][0], 9);
}

// ---- Text left open, and text that readers take differently ----------------------------------

// A comment or quoted text that the file ends before closing would take in everything after it,
// and the next write would delete that text from the file: it is refused, at the place it opens.
TEST(Formats, TextLeftOpenIsRefusedAtItsStart) {
    struct Case {
        const char* name;
        Format format;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"hcl_block_comment", Format::Hcl,
         "lang = \"de\"\n/* old servers\nservers = [{ name = \"a\" }]\n",
         "line 2, column 1: unterminated comment"},
        {"hcl_comment_after_value", Format::Hcl, "lang = \"de\" /* note\nextra = 1\n",
         "line 1, column 13: unterminated comment"},
        {"hcl_comment_in_list", Format::Hcl, "servers = [ /* x\n]\n",
         "line 1, column 13: unterminated comment"},
        {"yaml_double_quoted_value", Format::Yaml, "extra: \"abc\nlang: de\n",
         "line 1, column 8: unterminated quoted text"},
        {"yaml_single_quoted_value", Format::Yaml, "extra: 'it''s\nlang: de\n",
         "line 1, column 8: unterminated quoted text"},
        {"yaml_quoted_list_element", Format::Yaml, "servers:\n  - name: \"a\\\"\n    address: b\n",
         "line 2, column 11: unterminated quoted text"},
        {"yaml_anchored_value", Format::Yaml, "lang: de\nextra: &x \"abc\n",
         "line 2, column 11: unterminated quoted text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = ReadDocument(c.format, c.text);
        // On an unexpected success, the tree that was read is printed.
        ASSERT_FALSE(doc.ok()) << doc->dump();
        EXPECT_EQ(doc.error().message, c.error);
    }
    // Closed, the same constructs read.
    EXPECT_TRUE(ReadHcl("lang = \"de\" /* a */\n/* b\n*/ extra = 1\n").ok());
    auto yaml = ReadYaml("extra: \"a\\\"b\n  c\"\nlang: 'it''s'\n");
    ASSERT_TRUE(yaml.ok()) << yaml.error().message;
    EXPECT_EQ((*yaml)["extra"], "a\"b c");
    EXPECT_EQ((*yaml)["lang"], "it's");
}

// YAML 1.1 readers end a line at U+0085, U+2028 and U+2029 and fold away the indentation after
// it; YAML 1.2 readers keep both. Written as themselves they are refused; escaped they read the
// same everywhere, and the writer escapes them.
TEST(Yaml, UnicodeLineBreaksWrittenAsThemselvesAreRefused) {
    // separator is U+2028 in UTF-8. The four files put a raw break in a double-quoted value, a
    // plain value, a single-quoted value (U+2029) and a comment (U+0085). Each is refused, the
    // comment included, since a YAML 1.1 reader would end the comment there and read what follows
    // as content.
    const std::string separator = "\xe2\x80\xa8";
    for (const std::string& text : std::vector<std::string>{
             "lang: \"line" + separator + "    sep\"\n", "lang: line" + separator + "    sep\n",
             "lang: de\nextra: 'a\xe2\x80\xa9 b'\n", "lang: de # note\xc2\x85x\n"}) {
        auto doc = ReadYaml(text);
        ASSERT_FALSE(doc.ok()) << text;
        EXPECT_NE(doc.error().message.find("Unicode line break"), std::string::npos)
            << doc.error().message;
    }
    auto escaped = ReadYaml("lang: \"line\\L    sep\\P\\u0085\"\n");
    ASSERT_TRUE(escaped.ok()) << escaped.error().message;
    EXPECT_EQ((*escaped)["lang"], "line" + separator + "    sep\xe2\x80\xa9\xc2\x85");
}

// ---- INI as other readers read it -----------------------------------------------------------

TEST(Ini, WritesTopSettingsInTheirSectionAndLineBreaksAsContinuationLines) {
    // The first server has line breaks, an empty line and the comment markers ; and #. The second
    // has a quoted name, a leading blank, and a break followed by indentation.
    Tree doc = Settings("", "en-AU",
                        {{"multi\nline;x #y", "https://h/#a;b", "k\n\nz"},
                         {"\"quoted\"", "  lead", "a\n  indented"}});
    // Top-level settings go under [DEFAULT], an empty one as "defaultserver =" with nothing after
    // it. A line break becomes a continuation line starting with a tab, and an empty line stays
    // empty, as in "k\n\n\tz". Values that start with a quote or a blank, or whose lines after a
    // break begin with blanks, are written double-quoted with escapes, since continuation lines
    // lose their indentation when read.
    EXPECT_EQ(WriteIni(doc),
              "[DEFAULT]\n"
              "defaultserver =\n"
              "lang = en-AU\n"
              "\n[servers.0]\n"
              "name = multi\n\tline;x #y\n"
              "address = https://h/#a;b\n"
              "access_key = k\n\n\tz\n"
              "\n[servers.1]\n"
              "name = \"\\\"quoted\\\"\"\n"
              "address = \"  lead\"\n"
              "access_key = \"a\\n  indented\"\n");
}

// A [DEFAULT] section and keys before any section both become top-level settings, and numbered
// servers sections become list entries. An indented line continues the value above, even when it
// contains "=", and loses its indentation. Empty lines inside the value stay, indented comment
// lines are dropped, and empty lines before the next key are not part of the value. Keys indented
// alike are keys, and a quoted value is closed, so the next line starts a new key.
TEST(Ini, ReadsContinuationLinesAndTheTopSection) {
    struct Case {
        const char* name;
        std::string text;
        Tree want;
    };
    const Case cases[] = {
        {"top_section",
         "[DEFAULT]\nlang = de\n[servers.0]\nname = a\n",
         {{"lang", "de"}, {"servers", {{{"name", "a"}}}}}},
        {"keys_before_sections",
         "lang = de\n\n[servers.0]\nname = a\n",
         {{"lang", "de"}, {"servers", {{{"name", "a"}}}}}},
        {"continued",
         "[x]\nv = one\n  two = 2\n\tthree\nw = 1\n",
         {{"x", {{"v", "one\ntwo = 2\nthree"}, {"w", "1"}}}}},
        {"empty_and_comment_lines_inside",
         "[x]\nv = a\n\n  ; note\n  b\n\nw = 1\n",
         {{"x", {{"v", "a\n\nb"}, {"w", "1"}}}}},
        {"indented_keys_alike", "[x]\n  v = a\n  w = b\n", {{"x", {{"v", "a"}, {"w", "b"}}}}},
        {"quoted_value_is_not_continued",
         "[x]\nv = \"a\"\nw = b\n",
         {{"x", {{"v", "a"}, {"w", "b"}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = ReadIni(c.text);
        ASSERT_TRUE(doc.ok()) << doc.error().message;
        EXPECT_EQ(*doc, c.want);
    }
}

TEST(Ini, PlaceOfAContinuedValueCoversAllItsLines) {
    // The place of access_key is offset, length and text. "[servers.0]\n" takes 12 bytes and
    // "access_key = " takes 13, so the value starts at byte 25 and spans 13 bytes, indentation
    // included, while the text is the joined value without it.
    const std::string text = "[servers.0]\naccess_key = abcd\n    efgh\nname = n\n";
    auto located = ReadLocated(Format::Ini, text);
    ASSERT_TRUE(located.ok()) << located.error().message;
    const Tree& place = located->where["servers"][0]["access_key"][0];
    EXPECT_EQ(text.substr(place[0].get<std::size_t>(), place[1].get<std::size_t>()),
              "abcd\n    efgh");
    EXPECT_EQ(place[2], "abcd\nefgh");
}

// ---- Files read by other readers, and files written by earlier versions --------------------

// Texts that a format's usual readers are known to cut, refuse or change: a backquote, line
// breaks, comment markers, quotes and U+2028 (a line break to YAML 1.1 readers).
const std::vector<Server> kForeignTexts = {
    {"tick`tock", "https://h.example/#frag;x", "key`with`ticks"},
    {"line\nbreak", "https://h.example/a;b", "first\nsecond\n\nafter an empty line"},
    {"semi;colon #hash", "http://h.example/#x", "k;ey#1"},
    {"#leading hash", "https://h", "; leading semicolon"},
    {"say \"hi\"", "https://h/'q'", "'single' and \"double\""},
    {"ls\xe2\x80\xa8sep", "https://h/\xe2\x80\xa8x",
     "k\xe2\x80\xa9"
     "ey"},
    {"`lead tick", "https://h", "all`\nof;it #\"q\" \xe2\x80\xa8x"},
};

TEST(ForeignReaders, ConfigparserAndPyyamlReadWrittenServersUnchanged) {
    // Skips rather than fails when python3 or either module is missing, so machines without them
    // report a skip.
    auto python = testsupport::PythonWith("configparser, yaml");
    if (!python) GTEST_SKIP() << "python3 with configparser and PyYAML (python3-yaml) not found";
    testsupport::TempDir dir;
    // For INI and YAML, each foreign server is written with a plain second server, and the default
    // set to its name. This module's reader checks each file, then a single Python run reads them
    // all.
    for (auto [format, kind] : {std::pair{Format::Ini, "ini"}, std::pair{Format::Yaml, "yaml"}}) {
        std::vector<std::string> argv = {*python, "-c", testsupport::kPythonRegistryReader, kind};
        std::vector<std::vector<Server>> lists;
        std::vector<std::string> texts;
        for (const auto& server : kForeignTexts) {
            lists.push_back({server, {"second", "https://s", "plain-key"}});
            texts.push_back(WriteDocument(format, Settings(server.Name, "en-AU", lists.back())));
            // Here.
            auto mine = ReadDocument(format, texts.back());
            ASSERT_TRUE(mine.ok()) << mine.error().message << "\n" << texts.back();
            EXPECT_EQ(Decoded(*mine).Servers, lists.back()) << texts.back();
            // Files are named 1.ini, 2.ini and so on, from the list count after the push, and are
            // passed in that order.
            const auto file = dir / (std::to_string(lists.size()) + "." + kind);
            testsupport::WriteFile(file, texts.back());
            argv.push_back(file.string());
        }
        // There: one line of JSON per file.
        auto run = testsupport::RunProcess(argv);
        ASSERT_EQ(run.status, 0) << run.err;
        // The script's lines are matched to files by order: line n belongs to lists[n] and
        // texts[n].
        std::istringstream lines(run.out);
        for (std::size_t n = 0; n < lists.size(); ++n) {
            const auto& list = lists[n];
            SCOPED_TRACE(std::string(kind) + ": [" + list[0].Name + "] written:\n" + texts[n]);
            std::string line;
            ASSERT_TRUE(std::getline(lines, line)) << run.out;
            auto theirs = ParseJsonText(line);
            ASSERT_TRUE(theirs.ok()) << line;
            EXPECT_EQ((*theirs)["defaultserver"], list[0].Name);
            // The counts must match before the loop indexes the servers, so a dropped server fails
            // cleanly.
            ASSERT_EQ((*theirs)["servers"].size(), list.size()) << line;
            for (std::size_t i = 0; i < list.size(); ++i) {
                const Tree& got = (*theirs)["servers"][i];
                EXPECT_EQ(got["name"], list[i].Name);
                EXPECT_EQ(got["address"], list[i].Address);
                EXPECT_EQ(got["access_key"], list[i].Access_Key);
            }
        }
    }
}

// Registries written by the writers of an earlier version (tests/config/written) read as the
// same servers, default and language.
TEST(Formats, FilesWrittenByEarlierVersionsReadTheSame) {
    // odd packs the troublesome characters into one record, with a break followed by indentation
    // in its key. padded has blanks at both ends, a blank inside its address, and backslashes.
    const Server prod{"prod", "https://vrx.example.com/", "plain-key-0001"};
    const Server odd{"tick`\nline;semi#hash \"q\" \xe2\x80\xa8sep", "http://h.example/#frag;x",
                     "k`;#\"\xe2\x80\xa8\n  tail"};
    const Server padded{" padded ", "http://user:pa ss@h.example/api", "'single' \\\\back"};
    struct Case {
        const char* file;
        Format format;
        std::string defaultServer;
        std::vector<Server> servers;
    };
    // Every format holds prod, odd and padded, with prod as the default. The two nodefault files
    // have an empty default and the servers in another order.
    const Case cases[] = {
        {"registry.yaml", Format::Yaml, "prod", {prod, odd, padded}},
        {"registry.json", Format::Json, "prod", {prod, odd, padded}},
        {"registry.toml", Format::Toml, "prod", {prod, odd, padded}},
        {"registry.hcl", Format::Hcl, "prod", {prod, odd, padded}},
        {"registry.ini", Format::Ini, "prod", {prod, odd, padded}},
        {"registry.properties", Format::Properties, "prod", {prod, odd, padded}},
        {"registry.env", Format::Dotenv, "prod", {prod, odd, padded}},
        {"nodefault.yaml", Format::Yaml, "", {padded, odd}},
        {"nodefault.ini", Format::Ini, "", {padded, odd}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text =
            testsupport::ReadFile(std::string(VRX_SOURCE_DIR) + "/tests/config/written/" + c.file);
        auto doc = ReadDocument(c.format, text);
        ASSERT_TRUE(doc.ok()) << doc.error().message;
        const Configuration cfg = Decoded(*doc);
        EXPECT_EQ(cfg.DefaultServer, c.defaultServer);
        EXPECT_EQ(cfg.Language, "en-AU");
        EXPECT_EQ(cfg.Servers, c.servers);
        // Written again by this version, they read the same.
        EXPECT_EQ(Decoded(*ReadDocument(c.format, WriteDocument(c.format, *doc))).Servers,
                  c.servers);
    }
}

// The backslash escapes of the formats that have them, each read as its usual reader does.
TEST(Decode, BackslashEscapesOfEachFormat) {
    struct Case {
        const char* name;
        Format format;
        std::string text;
        std::optional<std::string> value;  // absent: the file is refused
    };
    const Case cases[] = {
        {"hcl", Format::Hcl, "a = \"x\\n\\t\\\"\\\\\\u00e9\\U0001F600\"\n",
         "x\n\t\"\\\xc3\xa9\xf0\x9f\x98\x80"},
        {"hcl_unknown", Format::Hcl, "a = \"\\q\"\n", std::nullopt},
        {"hcl_surrogate", Format::Hcl, "a = \"\\uD800\"\n", std::nullopt},
        {"hcl_short", Format::Hcl, "a = \"\\u12\"\n", std::nullopt},
        {"hcl_beyond_unicode", Format::Hcl, "a = \"\\U00110000\"\n", std::nullopt},
        {"ini", Format::Ini, "a = \"x\\n\\x01\\$\\`\\q\\x1\"\n", "x\n\x01$`\\q\\x1"},
        {"dotenv", Format::Dotenv, "a=\"x\\r\\t\\x7f\\\"\"\n", "x\r\t\x7f\""},
        {"properties", Format::Properties, "a = x\\tb\\u00e9\\uZZ\\q\\f\n", "x\tb\xc3\xa9uZZq\f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = ReadDocument(c.format, c.text);
        // For the refused cases only the failure is checked, not the message.
        if (!c.value) {
            EXPECT_FALSE(doc.ok());
            continue;
        }
        ASSERT_TRUE(doc.ok()) << doc.error().message;
        EXPECT_EQ((*doc)["a"], *c.value);
    }
}

}  // namespace config
