// The registry operations on a configuration file given by path: their semantics, their fixed
// error texts, the exact file they leave behind, and the file-level guarantees (modes, links,
// changes made by other runs in between).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "config/config.hpp"
#include "process.hpp"

namespace config {

// Lets gtest print a Server in failure messages as {name, address, key}; it sits in namespace
// config so that argument-dependent lookup finds it for config::Server.
void PrintTo(const Server& s, std::ostream* os) {
    *os << "{" << s.Name << ", " << s.Address << ", " << s.Access_Key << "}";
}

namespace {

using testsupport::FileMode;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The text of a fresh configuration: no default, language en-AU and an empty list. Tests that
// expect a refused change compare the file against it byte for byte.
const std::string kNewFile = "defaultserver: \"\"\nlang: en-AU\nservers: []\n";

// Loads `path` and returns the loaded configuration.
Configuration LoadOrDie(const std::filesystem::path& path) {
    // Load writes its notices to this stream, so an empty stream shows that loading an existing
    // file printed nothing.
    std::ostringstream out;
    auto cfg = Load(path.string(), out);
    EXPECT_TRUE(cfg.ok()) << (cfg.ok() ? "" : cfg.error().message);
    EXPECT_EQ(out.str(), "");
    // On a failed load the expectation above has already marked the test failed; a default
    // Configuration lets the caller go on and report its own checks.
    return cfg.ok() ? std::move(cfg).value() : Configuration{};
}

// Each test starts from its own temporary directory holding config.yaml with kNewFile, written
// before the test body runs.
class Registry : public ::testing::Test {
  protected:
    void SetUp() override { WriteFile(file, kNewFile); }
    TempDir dir;
    // Declared after dir, so members initialise in that order and dir exists when this path is
    // built from it.
    std::filesystem::path file = dir / "config.yaml";
};

TEST(GetAddress, TurnsAnAddressIntoTheApiBase) {
    struct Case {
        const char* address;
        const char* base;
    };
    const Case cases[] = {
        {"https://h", "https://h/api"},
        {"https://h///", "https://h/api"},
        {"https://h/api", "https://h/api"},
        {"https://h/api/", "https://h/api"},
        {"https://h/myapi", "https://h/myapi"},
        {"https://h:8443/base", "https://h:8443/base/api"},
        {"https://h/api/v2", "https://h/api/v2/api"},
        {"", "/api"},
        {"///", "/api"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((Server{"n", c.address, "k"}.GetAddress()), c.base) << c.address;
    }
}

// Servers added in this run are written with their fields in declaration order (name, address,
// access_key) and four-space indentation. Each AddServer makes its server the default, so after
// prod then dev the default is dev.
TEST_F(Registry, AddWritesRecordsInFieldOrderAndMakesTheNewServerDefault) {
    Configuration cfg = LoadOrDie(file);
    ASSERT_FALSE(cfg.AddServer({"prod", "https://p", "key-1"}));
    ASSERT_FALSE(cfg.AddServer({"dev", "https://d", "key-2"}));
    EXPECT_EQ(cfg.DefaultServer, "dev");
    EXPECT_EQ(ReadFile(file),
              "defaultserver: dev\nlang: en-AU\nservers:\n"
              "    - name: prod\n      address: https://p\n      access_key: key-1\n"
              "    - name: dev\n      address: https://d\n      access_key: key-2\n");
    auto def = cfg.ReadDefaultServer();
    ASSERT_TRUE(def.ok());
    EXPECT_EQ(*def, (Server{"dev", "https://d", "key-2"}));
}

// Unlike the test above, records read from the file are written back with their keys sorted
// (access_key, address, name), since each add here happens after a fresh Load.
TEST_F(Registry, SetDefaultInALaterRunWritesRecordsAsReadWithSortedKeys) {
    ASSERT_FALSE(LoadOrDie(file).AddServer({"prod", "https://p", "key-1"}));
    ASSERT_FALSE(LoadOrDie(file).AddServer({"dev", "https://d", "key-2"}));
    Configuration cfg = LoadOrDie(file);
    ASSERT_FALSE(cfg.SetDefaultServer("prod"));
    EXPECT_EQ(cfg.DefaultServer, "prod");
    EXPECT_EQ(ReadFile(file),
              "defaultserver: prod\nlang: en-AU\nservers:\n"
              "    - access_key: key-1\n      address: https://p\n      name: prod\n"
              "    - access_key: key-2\n      address: https://d\n      name: dev\n");
}

// Deletion moves the last entry into the freed slot instead of shifting, so [first, second, third]
// without first becomes [third, second]. The default is third, the last added, and it survives
// because it was not deleted.
TEST_F(Registry, DeleteMovesTheLastServerIntoTheGap) {
    Configuration cfg = LoadOrDie(file);
    for (const char* n : {"first", "second", "third"}) ASSERT_FALSE(cfg.AddServer({n, "a", "k"}));
    ASSERT_FALSE(cfg.DeleteServer("first"));
    ASSERT_EQ(cfg.Servers.size(), 2u);
    EXPECT_EQ(cfg.Servers[0].Name, "third");
    EXPECT_EQ(cfg.Servers[1].Name, "second");
    EXPECT_EQ(cfg.DefaultServer, "third");  // not the deleted one: kept
    Configuration reread = LoadOrDie(file);
    EXPECT_EQ(reread.Servers, cfg.Servers);
    EXPECT_EQ(reread.DefaultServer, "third");
}

// Deleting b, the current default, leaves DefaultServer empty, written as the quoted empty string.
// ReadDefaultServer then fails with the fixed warning text.
TEST_F(Registry, DeletingTheDefaultClearsIt) {
    Configuration cfg = LoadOrDie(file);
    ASSERT_FALSE(cfg.AddServer({"a", "x", "k"}));
    ASSERT_FALSE(cfg.AddServer({"b", "x", "k"}));
    ASSERT_FALSE(cfg.DeleteServer("b"));
    EXPECT_EQ(cfg.DefaultServer, "");
    EXPECT_EQ(ReadFile(file),
              "defaultserver: \"\"\nlang: en-AU\nservers:\n"
              "    - name: a\n      address: x\n      access_key: k\n");
    auto def = cfg.ReadDefaultServer();
    ASSERT_FALSE(def.ok());
    EXPECT_EQ(def.error().message, "Warning! Default server is not set");
}

// A hand-edited file may hold two records named x. ReadServer takes the first of them, and the
// delete leaves early then other. The default x is cleared although a server named x remains.
TEST_F(Registry, DuplicateNamesInAHandEditedFile) {
    WriteFile(file,
              "defaultserver: x\nservers:\n  - {name: x, address: early, access_key: k}\n"
              "  - {name: y, address: other, access_key: k}\n"
              "  - {name: x, address: late, access_key: k}\n");
    Configuration cfg = LoadOrDie(file);
    EXPECT_EQ(cfg.ReadServer("x")->Address, "early");
    ASSERT_FALSE(cfg.DeleteServer("x"));
    ASSERT_EQ(cfg.Servers.size(), 2u);
    EXPECT_EQ(cfg.Servers[0].Address, "early");
    EXPECT_EQ(cfg.Servers[1].Address, "other");
    EXPECT_EQ(cfg.DefaultServer, "");
}

// Prod and prod are two servers; a lookup with other capitals finds neither.
TEST_F(Registry, NamesAreCaseSensitive) {
    Configuration cfg = LoadOrDie(file);
    ASSERT_FALSE(cfg.AddServer({"Prod", "a", "k"}));
    ASSERT_FALSE(cfg.AddServer({"prod", "b", "k"}));
    EXPECT_EQ(cfg.ReadServer("Prod")->Address, "a");
    EXPECT_EQ(cfg.ReadServer("prod")->Address, "b");
    EXPECT_FALSE(cfg.ReadServer("PROD").ok());
}

// Each refused operation returns its fixed message and writes nothing. The file keeps the bytes it
// had after the one successful add, and the in-memory list keeps its single server.
TEST_F(Registry, RefusedChangesKeepTheFileAndTheirFixedTexts) {
    Configuration cfg = LoadOrDie(file);
    ASSERT_FALSE(cfg.AddServer({"prod", "a", "k"}));
    const std::string before = ReadFile(file);

    auto e = cfg.AddServer({"prod", "other", "k2"});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "server with name prod already exists");
    e = cfg.DeleteServer("nope");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "unable to find server: nope");
    e = cfg.SetDefaultServer("nope");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "unable to find server: nope");
    auto r = cfg.ReadServer("nope");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "unable to find server: nope");

    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(cfg.Servers.size(), 1u);
}

// ClearDefaultServer empties the default both in memory and in the file, as a fresh load shows.
TEST_F(Registry, ClearDefaultServer) {
    Configuration cfg = LoadOrDie(file);
    ASSERT_FALSE(cfg.AddServer({"a", "x", "k"}));
    ASSERT_FALSE(cfg.ClearDefaultServer());
    EXPECT_EQ(cfg.DefaultServer, "");
    EXPECT_EQ(LoadOrDie(file).DefaultServer, "");
}

// The key Lang, in another case, is taken as the language, but its blank value leaves Language at
// en-AU. The write keeps the blank value under lang and keeps unknown keys with nested values,
// re-indented by four spaces. It also sorts the top-level keys and keeps the string true quoted.
TEST_F(Registry, UnknownSettingsAndLanguageSurviveAWrite) {
    WriteFile(file,
              "Lang: '   '\nzeta:\n  nested: [1, two, {k: v}]\nalpha: \"true\"\nservers: []\n");
    Configuration cfg = LoadOrDie(file);
    EXPECT_EQ(cfg.Language, "en-AU");
    ASSERT_FALSE(cfg.AddServer({"a", "x", "k"}));
    EXPECT_EQ(ReadFile(file),
              "alpha: \"true\"\ndefaultserver: a\nlang: \"   \"\nservers:\n"
              "    - name: a\n      address: x\n      access_key: k\n"
              "zeta:\n    nested:\n        - 1\n        - two\n        - k: v\n");
}

// Both configurations were loaded before either wrote. The second add still leaves two servers, so
// each write starts from the file as it is then, not from the state seen at load time.
TEST_F(Registry, ChangesOfOtherRunsInBetweenAreKept) {
    Configuration first = LoadOrDie(file);
    Configuration second = LoadOrDie(file);  // both saw an empty registry
    ASSERT_FALSE(first.AddServer({"a", "x", "k"}));
    ASSERT_FALSE(second.AddServer({"b", "y", "k"}));
    ASSERT_EQ(second.Servers.size(), 2u);
    EXPECT_EQ(LoadOrDie(file).Servers.size(), 2u);

    // The duplicate check runs against the file as it is now.
    auto e = first.AddServer({"b", "z", "k"});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "server with name b already exists");
    EXPECT_EQ(first.Servers.size(), 2u);  // and the configuration shows the file
}

// The source file uses NAME and Lang. The rewritten file names the record fields Access_Key,
// Address and Name in sorted order for every record, the old one too, keeps the top-level keys
// lowercase and indents by two spaces. Loading it again gives the same servers and language.
TEST_F(Registry, JsonFilesCarryTheRunsFieldNamesInSortedOrder) {
    std::filesystem::path json = dir / "servers.json";
    WriteFile(json,
              "{\"Lang\": \"de\", \"servers\": [{\"NAME\": \"old\", \"address\": \"o\", "
              "\"access_key\": \"k\"}]}");
    Configuration cfg = LoadOrDie(json);
    ASSERT_EQ(cfg.Servers.size(), 1u);
    ASSERT_FALSE(cfg.AddServer({"new", "n", "k2"}));
    EXPECT_EQ(ReadFile(json),
              "{\n  \"defaultserver\": \"new\",\n  \"lang\": \"de\",\n  \"servers\": [\n"
              "    {\n      \"Access_Key\": \"k\",\n      \"Address\": \"o\",\n"
              "      \"Name\": \"old\"\n    },\n"
              "    {\n      \"Access_Key\": \"k2\",\n      \"Address\": \"n\",\n"
              "      \"Name\": \"new\"\n    }\n  ]\n}\n");
    Configuration back = LoadOrDie(json);
    EXPECT_EQ(back.Servers, cfg.Servers);
    EXPECT_EQ(back.Language, "de");
}

// For each extension, starting from an empty file, every step is a separate load and write. The
// address and key carry a space and hash, a colon and double quotes, which some of these formats
// could read as a comment, separator or quoting. An empty file loads with language en-AU.
TEST_F(Registry, EveryFormatKeepsTheRegistryAcrossRuns) {
    for (const char* ext : {"yml", "json", "toml", "hcl", "tfvars", "ini", "properties", "props",
                            "prop", "dotenv", "env"}) {
        SCOPED_TRACE(ext);
        std::filesystem::path path = dir / (std::string("c.") + ext);
        WriteFile(path, "");
        ASSERT_FALSE(LoadOrDie(path).AddServer({"one", "https://1 #x", "k: 1"}));
        ASSERT_FALSE(LoadOrDie(path).AddServer({"two", "https://2", "\"k\" 2"}));
        ASSERT_FALSE(LoadOrDie(path).SetDefaultServer("one"));
        Configuration cfg = LoadOrDie(path);
        EXPECT_EQ(cfg.DefaultServer, "one");
        EXPECT_EQ(cfg.Language, "en-AU");
        std::vector<Server> want = {{"one", "https://1 #x", "k: 1"},
                                    {"two", "https://2", "\"k\" 2"}};
        EXPECT_EQ(cfg.Servers, want) << ReadFile(path);
        ASSERT_FALSE(cfg.DeleteServer("one"));
        // Deleting one, the first of two, moves two into the freed first slot, leaving just two.
        EXPECT_EQ(LoadOrDie(path).Servers, std::vector<Server>{want[1]}) << ReadFile(path);
    }
}

// A rewrite gives the new file the 0640 mode of the file it replaced.
TEST_F(Registry, RewriteKeepsTheModeOfTheFile) {
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_FALSE(LoadOrDie(file).AddServer({"a", "x", "k"}));
    EXPECT_EQ(FileMode(file), 0640u);
}

// Loading through link.yaml keeps the link's path as FilePath, yet the write lands in the link's
// target. The link stays a link, and the target gets the new server and keeps its 0600 mode. The
// lock file is made beside the target, and no temporary files are left there.
TEST_F(Registry, WritingThroughASymbolicLinkReplacesItsTarget) {
    std::filesystem::create_directory(dir / "real");
    std::filesystem::path target = dir / "real" / "target.yaml";
    WriteFile(target, kNewFile);
    ::chmod(target.c_str(), 0600);
    std::filesystem::path link = dir / "link.yaml";
    std::filesystem::create_symlink("real/target.yaml", link);

    Configuration cfg = LoadOrDie(link);
    EXPECT_EQ(cfg.FilePath(), link.string());
    ASSERT_FALSE(cfg.AddServer({"a", "x", "k"}));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(ReadFile(target).find("name: a"), std::string::npos);
    EXPECT_EQ(FileMode(target), 0600u);
    // Nothing but the configuration and its lock file is left beside the target.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "real")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"target.yaml", "target.yaml.lock"}));
}

// A new file in the place of one with other hard links would leave the other names with the
// old content: the change is refused, and every name keeps the same file.
TEST_F(Registry, AFileWithOtherHardLinksIsNotSplit) {
    const auto other = dir / "other-name.yaml";
    ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
    Configuration cfg = LoadOrDie(file);
    auto e = cfg.AddServer({"a", "x", "k"});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "cannot change " + file.string() +
                              ": the file has other hard links, which replacing it would separate "
                              "from it; the file is left unchanged (a symbolic link to it can be "
                              "used instead)");
    // The content, the shared identity of both names and the link count of two are all unchanged.
    EXPECT_EQ(ReadFile(file), kNewFile);
    EXPECT_TRUE(std::filesystem::equivalent(file, other));
    EXPECT_EQ(std::filesystem::hard_link_count(file), 2u);
}

// The directory vanishes between load and write, so the write fails and its message carries the
// system's text for a missing path.
TEST_F(Registry, AWriteFailureIsReported) {
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::path path = dir / "sub" / "c.yaml";
    WriteFile(path, kNewFile);
    Configuration cfg = LoadOrDie(path);
    std::filesystem::remove_all(dir / "sub");
    auto e = cfg.AddServer({"a", "x", "k"});
    ASSERT_TRUE(e);
    EXPECT_NE(e->message.find("no such file or directory"), std::string::npos) << e->message;
}

// A change is written only when the new text reads back as the configuration meant: the JSON
// writer turns bytes that are not UTF-8 into replacement characters, which would store another
// name than the one given.
TEST_F(Registry, AWriteThatWouldNotReadBackIsRefused) {
    std::filesystem::path json = dir / "c.json";
    WriteFile(json, "{}");
    Configuration cfg = LoadOrDie(json);
    // A good server first, so the file has content of its own to compare against afterwards.
    ASSERT_FALSE(cfg.AddServer({"good", "https://g", "k"}));
    const std::string before = ReadFile(json);
    auto e = LoadOrDie(json).AddServer({"bad\xff", "https://b", "k"});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "write " + json.string() +
                              ": the new content would not read back as the configuration meant; "
                              "the file is left unchanged");
    EXPECT_EQ(ReadFile(json), before);
}

// Texts with line breaks and quotes are written so that every format reads them back, TOML's
// triple apostrophes and leading line breaks included.
TEST_F(Registry, KeysWithLineBreaksAndQuotesAreStoredInEveryFormat) {
    // The first key holds TOML's triple apostrophe and an inner line break. The second begins with
    // a line break and holds triple double quotes, a CRLF and a lone apostrophe.
    const std::vector<Server> servers = {{"one", "https://1", "a'''\nb"},
                                         {"two", "https://2", "\nlead\"\"\"\r\n'"}};
    for (const char* ext : {"yaml", "json", "toml", "hcl", "ini", "properties", "env"}) {
        SCOPED_TRACE(ext);
        std::filesystem::path path = dir / (std::string("k.") + ext);
        WriteFile(path, "");
        for (const auto& s : servers) ASSERT_FALSE(LoadOrDie(path).AddServer(s));
        EXPECT_EQ(LoadOrDie(path).Servers, servers) << ReadFile(path);
        ASSERT_FALSE(LoadOrDie(path).DeleteServer("one"));
        EXPECT_EQ(LoadOrDie(path).Servers, std::vector<Server>{servers[1]});
    }
}

// A default-constructed Configuration has no file. AddServer and DeleteServer succeed and change
// only its fields, with the same default rules as with a file, and FilePath is empty.
TEST(InMemory, ConfigurationWithoutAFileChangesOnlyItsFields) {
    Configuration cfg;
    ASSERT_FALSE(cfg.AddServer({"a", "x", "k"}));
    ASSERT_FALSE(cfg.AddServer({"b", "y", "k"}));
    EXPECT_EQ(cfg.DefaultServer, "b");
    ASSERT_FALSE(cfg.DeleteServer("b"));
    EXPECT_EQ(cfg.DefaultServer, "");
    EXPECT_EQ(cfg.FilePath(), "");
    ASSERT_EQ(cfg.Servers.size(), 1u);
}

}  // namespace
}  // namespace config
