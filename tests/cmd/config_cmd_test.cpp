// Unit tests of the pieces of the config commands that are pure functions.
#include "cmd/config/config_cmd.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include "cmd_fixture.hpp"
#include "config/formats.hpp"
#include "fake_http.hpp"

namespace {

TEST(MaskKey, ShowsOnlyTheLastFourOfLongKeys) {
    struct Case {
        std::string key, masked;
    } cases[] = {
        {"", ""},
        {"abc", "***"},
        {"12345678", "********"},    // eight characters: asterisks only
        {"123456789", "*****6789"},  // nine: the last four show
        {"secret-access-key-WXYZ", "******************WXYZ"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "*****\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},  // counted in characters, not bytes
    };
    for (const auto& c : cases) EXPECT_EQ(configcmd::MaskKey(c.key), c.masked) << c.key;
}

// `n` asterisks followed by `tail`: a masked key.
std::string Masked(std::size_t n, const std::string& tail) { return std::string(n, '*') + tail; }

// `config view` masks exactly the access keys and the passwords in addresses, found by reading
// the file in its format: a key spelled with escapes is masked, a key whose text occurs elsewhere
// (even a one-letter key) changes nothing else, and every other byte stays as it is.
TEST(MaskedConfigText, MasksExactlyTheSecretsWhereverTheFileSpellsThem) {
    struct Case {
        const char* name;
        config::Format format;
        std::string text, shown;
    };
    const Case cases[] = {
        {"yaml_escaped_key", config::Format::Yaml,
         "servers:\n  - name: a  # prod\n    access_key: \"topsecret\\x2Dkey-123456\"\n",
         "servers:\n  - name: a  # prod\n    access_key: \"" + Masked(16, "3456") + "\"\n"},
        {"yaml_short_keys", config::Format::Yaml,
         "defaultserver: http\nservers:\n  - {name: http, address: 'http://127.0.0.1', "
         "access_key: http}\n  - name: one\n    address: http://127.0.0.1:1\n    access_key: 1\n",
         "defaultserver: http\nservers:\n  - {name: http, address: 'http://127.0.0.1', "
         "access_key: ****}\n  - name: one\n    address: http://127.0.0.1:1\n    access_key: *\n"},
        {"yaml_password_and_block", config::Format::Yaml,
         "servers:\n- address: \"http://admin:p\\x40ss@host/api\"\n  access_key: >-\n"
         "    folded-secret\n    key-9876\n  name: x\n",
         "servers:\n- address: \"http://admin:***@host/api\"\n  access_key: \"" +
             Masked(18, "9876") + "\"\n  name: x\n"},
        {"yaml_alias_and_merge", config::Format::Yaml,
         "base: &b\n  access_key: &k base-secret-key-1111\n  address: http://u:pw@h\n"
         "servers:\n  - <<: *b\n    name: one\n  - <<: *b\n    name: two\n"
         "    access_key: own-secret-key-2222\n  - {name: three, access_key: *k}\n"
         "note: base-secret-key-1111 is no key here\n",
         "base: &b\n  access_key: &k " + Masked(16, "1111") +
             "\n  address: http://u:***@h\n"
             "servers:\n  - <<: *b\n    name: one\n  - <<: *b\n    name: two\n"
             "    access_key: " +
             Masked(15, "2222") +
             "\n  - {name: three, access_key: *k}\n"
             "note: base-secret-key-1111 is no key here\n"},
        {"json", config::Format::Json,
         "{\"servers\": [{\"Name\": \"s\", \"Access_Key\": \"top\\u0073ecret-key-1234\",\n"
         "  \"address\": \"http://a:b@h\"}], \"lang\": \"top\"}",
         "{\"servers\": [{\"Name\": \"s\", \"Access_Key\": \"" + Masked(14, "1234") +
             "\",\n  \"address\": \"http://a:***@h\"}], \"lang\": \"top\"}"},
        {"toml", config::Format::Toml,
         "lang = 'x' # k\n[[servers]]\nname = \"k\"\naccess_key = 'literal-secret-5678'\n"
         "[[servers]]\naccess_key = \"\"\"\nmulti-secret-abcd\"\"\"\naddress = \"http://h\"\n",
         "lang = 'x' # k\n[[servers]]\nname = \"k\"\naccess_key = '" + Masked(15, "5678") +
             "'\n[[servers]]\naccess_key = \"" + Masked(13, "abcd") +
             "\"\naddress = \"http://h\"\n"},
        {"hcl", config::Format::Hcl,
         "\"servers\" = {\n  access_key = <<-EOF\n    heredoc-secret-1234\n  EOF\n"
         "  name = \"a\"\n}\n\"servers\" = {\n  access_key = \"quoted\\u002dsecret-5678\"\n"
         "  name = \"b\" # secret\n}\n",
         "\"servers\" = {\n  access_key = \"" + Masked(16, "234\\n") +
             "\"\n  name = \"a\"\n}\n\"servers\" = {\n  access_key = \"" + Masked(14, "5678") +
             "\"\n  name = \"b\" # secret\n}\n"},
        {"ini", config::Format::Ini,
         "; key\n[servers.0]\nname = key\naccess_key = \"ini\\x2dsecret-1234\"\n"
         "address = http://u:pw@h  \n",
         "; key\n[servers.0]\nname = key\naccess_key = \"" + Masked(11, "1234") +
             "\"\naddress = http://u:***@h  \n"},
        {"properties", config::Format::Properties,
         "servers.0.name=key\nservers.0.access_key = props\\\n    -secret-1234\n"
         "servers.0.address : http://u:pw@h\n",
         "servers.0.name=key\nservers.0.access_key = " + Masked(13, "1234") +
             "\nservers.0.address : http://u:***@h\n"},
        {"dotenv", config::Format::Dotenv,
         "LANG=key # key\nSERVERS=[{\"name\":\"key\",\"access_key\":\"env-secret-1234\"}]\n",
         "LANG=key # key\nSERVERS=[{\"name\":\"key\",\"access_key\":\"" + Masked(11, "1234") +
             "\"}]\n"},
    };
    for (const auto& c : cases) {
        auto shown = configcmd::MaskedConfigText(c.format, c.text);
        ASSERT_TRUE(shown.ok()) << c.name << ": " << shown.error().message;
        EXPECT_EQ(*shown, c.shown) << c.name;
    }
}

// A quoted key the file ends before closing would take in the rest of the file: the file is
// refused, so nothing of it is shown.
TEST(MaskedConfigText, AKeyWhoseQuoteIsNotClosedIsNotShown) {
    auto out = configcmd::MaskedConfigText(
        config::Format::Yaml,
        "servers:\n  - name: a\n    access_key: 'open-quoted-key-7777\n    more: x\n");
    ASSERT_FALSE(out.ok()) << *out;
    EXPECT_EQ(out.error().message,
              "While parsing config: line 3, column 17: unterminated quoted text");
}

// Keys the writer of each format has to escape are masked as the file spells them.
TEST(MaskedConfigText, KeysEscapedByAnyFileFormatAreMasked) {
    const std::string keys[] = {
        "SECRET\x01"
        "ctl-1234",                   // control character
        "SECRET\tTab\x7f-5678",       // tab and DEL
        "SECRET${x}%{y}\\z-9012",     // template markers and a backslash
        "SECRET \"q\" #c-3456",       // quotes and a comment marker
        "SECRET\xe2\x80\xa8ls-7890",  // Unicode line separator
        " SECRET-lead-space-1357",    // leading space
        "SECRET'''\nx-2468",          // what ends TOML's multi-line literal strings
        "SECRET: [x] &y *z-1234",     // YAML indicators
    };
    for (config::Format format : config::kAllFormats) {
        for (const auto& key : keys) {
            config::Tree doc = config::Tree::object();
            doc["servers"] = config::Tree::array();
            doc["servers"].push_back({{"name", "n"}, {"address", "http://h"}, {"access_key", key}});
            const std::string text = config::WriteDocument(format, doc);
            auto out = configcmd::MaskedConfigText(format, text);
            ASSERT_TRUE(out.ok()) << text << out.error().message;
            EXPECT_EQ(out->find("SECRET"), std::string::npos) << static_cast<int>(format) << "\n"
                                                              << *out;
            EXPECT_NE(out->find("****"), std::string::npos) << *out;
        }
    }
}

// Where the place of a key is not known for sure (the YAML library counts its positions after
// turning bytes that are not UTF-8 into other characters), the file is not shown at all.
TEST(MaskedConfigText, AFileWhoseKeysCannotBePlacedIsNotShown) {
    const std::string text =
        "# servers \xdc\xdc\xdc\xdc\nservers:\n  - name: a\n    access_key: hidden-key-1234\n";
    auto out = configcmd::MaskedConfigText(config::Format::Yaml, text);
    if (out.ok()) {
        EXPECT_EQ(out->find("hidden"), std::string::npos) << *out;
    } else {
        EXPECT_EQ(out.error().message,
                  "cannot show the file: the place of a secret in it was not found for sure");
    }
}

TEST(MaskedConfigText, EveryWrittenFormOfTheAddressIsRedacted) {
    const std::string address = "http://u:S3CR\"ET${x}@h";
    for (config::Format format : config::kAllFormats) {
        config::Tree doc = config::Tree::object();
        doc["servers"] = config::Tree::array();
        doc["servers"].push_back({{"name", "n"}, {"address", address}, {"access_key", "k"}});
        doc["servers"].push_back({{"name", "p"}, {"address", "http://plain"}, {"access_key", "k"}});
        auto out = configcmd::MaskedConfigText(format, config::WriteDocument(format, doc));
        ASSERT_TRUE(out.ok()) << out.error().message;
        EXPECT_EQ(out->find("S3CR"), std::string::npos) << *out;
        EXPECT_NE(out->find("http://u:***@h"), std::string::npos) << *out;
        EXPECT_NE(out->find("http://plain"), std::string::npos) << *out;
    }
}

TEST(RedactAddress, HidesOnlyThePasswordOfTheUserInformation) {
    struct Case {
        std::string address, shown;
    } cases[] = {
        {"http://admin:PASS@host", "http://admin:***@host"},
        {"https://admin:p%40ss:w@host:8443/api?q=a:b@c", "https://admin:***@host:8443/api?q=a:b@c"},
        {"http://a:b@c@host/x", "http://a:***@host/x"},  // the last "@" ends the user information
        {"http://admin@host", "http://admin@host"},      // no password
        {"http://host:8080/a:b@c", "http://host:8080/a:b@c"},  // "@" only in the path
        {"host:8080", "host:8080"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(configcmd::RedactAddress(c.address), c.shown);
}

// The health check prints the server's status line: text from a server is data, so control
// characters (escape sequences, line breaks) never reach the terminal and its length is bounded.
TEST(TestAddress, TheServersStatusLineIsPrintedAsPrintableBoundedText) {
    struct Case {
        std::string statusText, shown;
    } cases[] = {
        {"404 Not Found", "404 Not Found"},
        {"503 Service \"Down\" \\ now", "503 Service \"Down\" \\ now"},
        {"401 \x1b]0;owned\x07\x1b[2J", "401 \\x1b]0;owned\\x07\\x1b[2J"},
        {"500 A\r\nError: forged\n", "500 A\\r\\nError: forged\\n"},
        {"418 \xc2\x9b"
         "31m \xe2\x80\xae"
         "evil \xff",
         "418 \\u009b31m \\u202eevil \\xff"},
        {"403 \xc3\xa9t\xc3\xa9", "403 \xc3\xa9t\xc3\xa9"},
        {"400 " + std::string(100000, 'A'),
         "400 " + std::string(configcmd::kMaxServerText - 4, 'A') + "[... 99804 more bytes]"},
    };
    for (const auto& c : cases) {
        testsupport::FakeHttp client([&](const http::Request&) -> util::Result<http::Response> {
            http::Response r;
            r.code = 404;
            r.statusText = c.statusText;
            return r;
        });
        auto e = configcmd::TestAddress(client, "http://h/api", "key");
        ASSERT_TRUE(e);
        EXPECT_EQ(e->message, "requested server address not available status " + c.shown);
    }
    // A transport error may quote what a server sent too (a redirect's target, say).
    testsupport::FakeHttp failing([](const http::Request&) -> util::Result<http::Response> {
        return util::Error{"Get \"http://h/api/v1/healthz\": bad \x1b[31mredirect\n"};
    });
    auto e = configcmd::TestAddress(failing, "http://h/api", "key");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "Get \"http://h/api/v1/healthz\": bad \\x1b[31mredirect\\n");
}

// ---- Registry text on the terminal -----------------------------------------------------------

// A name, address and key that would act on a terminal: a window-title sequence, a bell, a
// right-to-left override, a screen-clearing sequence, a C1 control.
const char* const kHostileRegistry =
    "defaultserver: \"\\e]0;pwn\\a\\u202eevil\"\n"
    "servers:\n"
    "  - name: \"\\e]0;pwn\\a\\u202eevil\"\n"
    "    address: \"http://h/\\e[31mred\\u009b\"\n"
    "    access_key: \"abcdefgh\\e[2J\"\n"
    "  - name: plain\n"
    "    address: http://p\n"
    "    access_key: plain-key-1234\n";
const char* const kHostileName =
    "\x1b]0;pwn\x07\xe2\x80\xae"
    "evil";
const char* const kShownName = "\\x1b]0;pwn\\x07\\u202eevil";

class RegistryText : public cmdtest::CommandTest {
  protected:
    void SetUp() override { testsupport::WriteFile(configPath, kHostileRegistry); }
    testsupport::FakeHttp http;  // no command here sends a request
};

TEST_F(RegistryText, EveryCommandEscapesNamesAddressesAndKeys) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {{"config", "list"},
         0,
         // Widths count the escaped text.
         "Current  Server Name               Address                     Access Key       \n"
         "   *     \\x1b]0;pwn\\x07\\u202eevil  http://h/\\x1b[31mred\\u009b  ********\\x1b[2J  \n"
         "         plain                     http://p                    **********1234   \n",
         ""},
        {{"config", "set-default", "--name", kHostileName},
         0,
         "Default server is now set to: " + std::string(kShownName) + "\n",
         ""},
        {{"config", "set-default", "--name", "x\x1b[2J\xe2\x80\xae"},
         1,
         "",
         "Error: unable to find server: x\\x1b[2J\\u202e\n"},
        {{"config", "delete", "--name", "x\x1b[2J"},
         1,
         "",
         "Error: unable to find server: x\\x1b[2J\n"},
        {{"capabilities", "--dry-run", "--server", "q\x1b[1m"},
         1,
         "",
         "Error: unable to find server: q\\x1b[1m\n"},
        {{"config", "delete", "--name", kHostileName},
         0,
         "Server " + std::string(kShownName) +
             " has been deleted\nWARNING! The default server has been deleted and is now empty. "
             "Use the following command to set a new default server: vrx-client config "
             "set-default --name <server-name>\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        testsupport::WriteFile(configPath, kHostileRegistry);
        auto r = Run(http, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(RegistryText, AnExistingNameInAnAddIsEscaped) {
    // A name that the registry already holds: only names without control characters can be
    // added, so this one has a right-to-left override.
    testsupport::WriteFile(
        configPath, "servers:\n  - name: \"a\\u202eb\"\n    address: x\n    access_key: k\n");
    auto r = Run(http, {"config", "add", "--name",
                        "a\xe2\x80\xae"
                        "b",
                        "--address", "http://h", "--access-key", "key", "--skip-health-check"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: server with name a\\u202eb already exists\n");
    auto added = Run(http, {"config", "add", "--name",
                            "c\xe2\x80\xae"
                            "d",
                            "--address", "http://h", "--access-key", "key", "--skip-health-check"});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "Server c\\u202ed has been registered successfully\n");
}

// An error of the file layer names the configuration file, whose path comes from the command
// line or the environment: it is escaped too.
TEST_F(RegistryText, TheFilesPathInAChangesErrorIsEscaped) {
    configPath = (dir / "reg\x1b[31m.yaml").string();
    testsupport::WriteFile(configPath, kHostileRegistry);
    std::filesystem::create_hard_link(configPath, dir / "other-name.yaml");
    auto r = Run(http, {"config", "set-default", "--name", "plain"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("reg\\x1b[31m.yaml: the file has other hard links"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
}

// `config view` prints the file as it stands (line breaks, tabs, carriage returns and other
// characters unchanged) but for control characters, which would act on the terminal.
TEST_F(RegistryText, ViewEscapesOnlyControlCharacters) {
    const std::string file =
        "# note\t\xe2\x80\xae kept\r\n# \x1b[2J\x07 \xc2\x9b \x9b \xc3\xa9\n"
        "lang: de\n";
    testsupport::WriteFile(configPath, file);
    auto r = Run(http, {"config", "view"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "# note\t\xe2\x80\xae kept\r\n# \\x1b[2J\\x07 \\u009b \\x9b \xc3\xa9\nlang: de\n\n");
}

// The name of a new server must show as something, and neither it nor the address may hold
// control characters; such an add is a usage error (status 0), and nothing is stored or sent.
TEST_F(RegistryText, AddRefusesBlankNamesAndControlCharacters) {
    struct Case {
        std::string name, address, error;
    };
    const Case cases[] = {
        {"", "http://h", "the server name cannot be blank"},
        {" ", "http://h", "the server name cannot be blank"},
        {" \t ", "http://h", "the server name cannot be blank"},
        {"\xc2\xa0\xe3\x80\x80", "http://h", "the server name cannot be blank"},  // U+00A0 U+3000
        {"a\nb", "http://h", "the value of --name must not hold control characters"},
        {"a\x1b[2J", "http://h", "the value of --name must not hold control characters"},
        {"a\xc2\x9b"
         "b",
         "http://h", "the value of --name must not hold control characters"},
        {"ok", "http://h/\x1b[31m", "the value of --address must not hold control characters"},
        {"ok", "http://u:pa\tss@h", "the value of --address must not hold control characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.name + "] [" + c.address + "]");
        testsupport::WriteFile(configPath, "");
        auto r = Run(http, {"config", "add", "--name", c.name, "--address", c.address,
                            "--access-key", "key-1234"});
        EXPECT_EQ(r.status, 2);  // a usage error
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("Error: " + c.error + "\n", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("pa\tss"), std::string::npos) << "the address is not shown";
        EXPECT_EQ(testsupport::ReadFile(configPath), "");
    }
    // Names with blanks inside, or other characters that only look odd, are fine.
    for (const std::string name : {"a b", " lead",
                                   "\xe2\x80\xae"
                                   "rtl"}) {
        testsupport::WriteFile(configPath, "");
        auto r = Run(http, {"config", "add", "--name", name, "--address", "http://h",
                            "--access-key", "key-1234", "--skip-health-check"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << name;
    }
}

// An address without a web scheme would be read as something else (a path, another scheme): it
// is refused as a usage error before the server is asked, without showing the value; the
// scheme's letter case does not matter.
TEST_F(RegistryText, AddRefusesAnAddressWithoutHttpOrHttps) {
    for (const std::string address :
         {"127.0.0.1:8080", "vrx.example.com", "admin:secret@h", "ftp://h", "http:/h", "http//h",
          "://h", " http://h", "httpx://h", "h/http://x"}) {
        SCOPED_TRACE(address);
        testsupport::WriteFile(configPath, "");
        testsupport::FakeHttp server;
        auto r = Run(server, {"config", "add", "--name", "n", "--address", address, "--access-key",
                              "key-1234"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("Error: the value of --address must begin with http:// or "
                              "https://\nUsage:",
                              0),
                  0u)
            << r.err;
        EXPECT_EQ(r.err.find("secret"), std::string::npos);
        EXPECT_TRUE(server.Requests().empty());
        EXPECT_EQ(testsupport::ReadFile(configPath), "");
    }
    for (const std::string address : {"http://h", "https://h", "HTTPS://h", "Http://h:8080/api"}) {
        testsupport::WriteFile(configPath, "");
        auto r = Run(http, {"config", "add", "--name", "n", "--address", address, "--access-key",
                            "key-1234", "--skip-health-check"});
        EXPECT_EQ(r.status, 0) << address << r.err;
        EXPECT_EQ(r.err, "") << address;
    }
}

// A health check answered 401 or 403 keeps its line and says why: the key was refused.
TEST(TestAddress, ARefusedKeyIsSaidToBeOne) {
    struct Case {
        int code;
        std::string message;
    } cases[] = {
        {401,
         "requested server address not available status 401 Unauthorized (the server "
         "refused the access key)"},
        {403,
         "requested server address not available status 403 Forbidden (the server refused "
         "the access key)"},
        {404, "requested server address not available status 404 Not Found"},
        {500, "requested server address not available status 500 Internal Server Error"},
    };
    for (const Case& c : cases) {
        testsupport::FakeHttp client([&](const http::Request&) -> util::Result<http::Response> {
            return testsupport::FakeHttp::Reply(c.code, "{}");
        });
        auto e = configcmd::TestAddress(client, "http://h/api", "key");
        ASSERT_TRUE(e) << c.code;
        EXPECT_EQ(e->message, c.message);
    }
}

// The health check never reads its answer's body: a server cannot make it hold a large one in
// memory, or hold the check open for longer than a poll may take.
TEST(TestAddress, TheCheckIsBoundedInSizeAndTime) {
    testsupport::FakeHttp client([&](const http::Request& req) -> util::Result<http::Response> {
        EXPECT_LE(req.maxBodyBytes, std::size_t{1} << 20);
        EXPECT_GT(req.timeout.count(), 0);
        EXPECT_LE(req.timeout, std::chrono::seconds(30));
        return testsupport::FakeHttp::Reply(200, "{}");
    });
    EXPECT_FALSE(configcmd::TestAddress(client, "http://h/api", "key"));
    EXPECT_EQ(client.Requests().size(), 1u);
}

// Each server added becomes the default: at a terminal, standard error says so and names the
// default it replaced (escaped as all registry text is); scripts see nothing new.
TEST_F(RegistryText, AddTellsATerminalWhichServerIsNowTheDefault) {
    const util::Terminals terminal{.in = false, .out = true, .err = true};
    const auto add = [&](const std::string& name, util::Terminals terminals) {
        auto r = Run(http,
                     {"config", "add", "--name", name, "--address", "http://h", "--access-key",
                      "key-1234", "--skip-health-check"},
                     "", terminals);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Server " + name + " has been registered successfully\n");
        return r.err;
    };
    // The registry's default has a name that would act on a terminal.
    EXPECT_EQ(add("n", terminal),
              "Server n is now the default server (it was " + std::string(kShownName) + ").\n");
    EXPECT_EQ(add("m", terminal), "Server m is now the default server (it was n).\n");
    EXPECT_EQ(add("s", {}), "");
    EXPECT_EQ(add("t", {.in = true, .out = true, .err = false}), "");
    // With no default before (it was deleted), there is none to name.
    ASSERT_EQ(Run(http, {"config", "delete", "--name", "t"}).status, 0);
    EXPECT_EQ(add("u", terminal), "Server u is now the default server.\n");
    testsupport::WriteFile(configPath, "");
    EXPECT_EQ(add("first", terminal), "Server first is now the default server.\n");
}

// A misspelt key of a server record is warned of on standard error by every run that loads the
// file (the output stays as it was), never by a completion.
TEST_F(RegistryText, AMisspeltServerKeyIsWarnedOfButNotWhileCompleting) {
    testsupport::WriteFile(configPath,
                           "defaultserver: a\nservers:\n  - name: a\n    adress: http://h\n"
                           "    access_key: key-1234\n");
    const std::string warning = "Warning: " + configPath +
                                ": server 'a' has an unknown key 'adress', which is ignored; "
                                "did you mean 'address'?\n";
    auto list = Run(http, {"config", "list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.err, warning);
    EXPECT_EQ(list.out,
              "Current  Server Name  Address  Access Key  \n"
              "   *     a                     ********    \n");
    std::istringstream in;
    std::ostringstream out, err;
    rest::Env env;
    env.client = &http;
    const int status = rootcmd::RunVrxClient(
        {"__complete", "--config", configPath, "config", "set-default", "--name", ""},
        {in, out, err}, env);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(out.str(), "a\n:4\n");  // the server, without the address it lacks
}

TEST(ReadAccessKey, TakesTheFirstLineWithoutItsLineEnd) {
    struct Case {
        std::string input;
        std::optional<std::string> key;  // none: an error
    } cases[] = {
        {"abc\n", "abc"},
        {"abc\r\nnext\n", "abc"},
        {"abc", "abc"},
        {"a\rb\n", "a\rb"},  // only a carriage return right before the line end is dropped
        {" spaced key \n", " spaced key "},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"\r\n", std::nullopt},
        {std::string(configcmd::kMaxAccessKeyInput, 'k'),
         std::string(configcmd::kMaxAccessKeyInput, 'k')},
        {std::string(configcmd::kMaxAccessKeyInput + 1, 'k'), std::nullopt},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        auto key = configcmd::ReadAccessKey(in);
        ASSERT_EQ(key.ok(), c.key.has_value()) << c.input.substr(0, 20);
        if (c.key) {
            EXPECT_EQ(*key, *c.key);
        }
    }
}

TEST(IsValidUtf8, RefusesMalformedSequences) {
    for (const std::string good :
         {"", "plain", "\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80", "\xc2\x85"}) {
        EXPECT_TRUE(configcmd::IsValidUtf8(good)) << good;
    }
    for (const std::string bad :
         {"\xff", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "latin1 \xe9t\xe9"}) {
        EXPECT_FALSE(configcmd::IsValidUtf8(bad)) << bad;
    }
}

}  // namespace
