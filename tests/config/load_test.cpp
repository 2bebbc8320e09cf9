// Loading: the default location (found through XDG_CONFIG_HOME or HOME), the first run that
// creates the file, the lookup of existing files, and the failures of a given path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "process.hpp"

namespace config {
namespace {

using testsupport::FileMode;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The exact text a first run is expected to write: an empty default server, the language en-AU and
// an empty server list, which are also the values an empty file reads as.
const std::string kNewFile = "defaultserver: \"\"\nlang: en-AU\nservers: []\n";

// Sets HOME and XDG_CONFIG_HOME for one test and puts back what was there.
class Env : public ::testing::Test {
  protected:
    // Both variables are saved before anything is changed, so that TearDown can put them back even
    // though the tests change them again.
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* v = std::getenv(name);
            // A variable that was not set is recorded as nullopt, so that TearDown unsets it again
            // instead of setting it to an empty string.
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        // HOME points into the temporary directory and XDG_CONFIG_HOME is removed, so the default
        // location falls back to HOME and every file a test creates stays inside `dir`.
        Set("HOME", (dir / "home").string());
        Set("XDG_CONFIG_HOME", std::nullopt);
        ::umask(022);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) Set(name, value);
    }
    // Passing nullopt removes the variable, while an empty string keeps it defined but empty;
    // NoHomeDirectoryKnown needs both cases.
    static void Set(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    // Loads from the default location into `loaded`; the error, if any.
    util::Status LoadDefault(std::string& printed) {
        // An empty path asks Load for the default location, and `out` collects what it would
        // print, so tests can check the notice about a created file.
        std::ostringstream out;
        auto cfg = Load("", out);
        printed = out.str();
        // On failure `loaded` keeps whatever an earlier call put there.
        if (!cfg) return cfg.error();
        loaded = std::move(cfg).value();
        return std::nullopt;
    }
    Configuration loaded;

    TempDir dir;
    // This is where the configuration is expected when only HOME is set:
    // `$HOME/.config/vrx-client`.
    std::filesystem::path appDir = dir / "home" / ".config" / "vrx-client";

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// None of the directories exist yet, so Load has to create the whole chain, the file and the
// notice.
TEST_F(Env, FirstRunCreatesAPrivateDirectoryAndFile) {
    std::string printed;
    auto e = LoadDefault(printed);
    ASSERT_FALSE(e) << e->message;
    const auto file = appDir / "config.yaml";
    EXPECT_EQ(printed, "Configuration file '" + file.string() + "' not found and was created\n");
    EXPECT_EQ(ReadFile(file), kNewFile);
    // The application directory and the file get fixed private modes whatever the umask is. The
    // intermediate `.config` follows the umask that SetUp fixed at 022.
    EXPECT_EQ(FileMode(appDir), 0700u);
    EXPECT_EQ(FileMode(file), 0600u);
    EXPECT_EQ(FileMode(dir / "home" / ".config"), 0755u);  // 0777 less the umask
    EXPECT_EQ(loaded.FilePath(), file.string());
    EXPECT_EQ(loaded.Language, "en-AU");
    EXPECT_TRUE(loaded.Servers.empty());

    // The second run finds the file and prints nothing.
    ASSERT_FALSE(LoadDefault(printed));
    // On the second run the file exists, so nothing is created and nothing is printed.
    EXPECT_EQ(printed, "");
}

TEST_F(Env, XdgConfigHomeWhenSetAndAbsolute) {
    // Neither `xdg` nor `deeper` exists here, so the missing parents below XDG_CONFIG_HOME are
    // created as well.
    Set("XDG_CONFIG_HOME", (dir / "xdg" / "deeper").string());
    std::string printed;
    ASSERT_FALSE(LoadDefault(printed));
    EXPECT_EQ(ReadFile(dir / "xdg" / "deeper" / "vrx-client" / "config.yaml"), kNewFile);

    // A relative value is rejected before anything is created; the check on `relative` confirms
    // that nothing appeared in the working directory.
    Set("XDG_CONFIG_HOME", "relative/dir");
    auto e = LoadDefault(printed);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "path in $XDG_CONFIG_HOME is relative");
    EXPECT_FALSE(std::filesystem::exists("relative"));
}

// SetUp has already removed XDG_CONFIG_HOME. An unset HOME and an empty HOME must both fail in the
// same way.
TEST_F(Env, NoHomeDirectoryKnown) {
    for (const std::optional<std::string>& home :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        Set("HOME", home);
        std::string printed;
        auto e = LoadDefault(printed);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->message, "neither $XDG_CONFIG_HOME nor $HOME are defined");
    }
}

// All four names exist at once. Each pass removes the file that was found, so the next pass shows
// which name comes next in the lookup: toml, yaml, ini, then the name without an extension.
// Finding an existing file prints nothing.
TEST_F(Env, ExistingFilesAreFoundInOrderAndReadInTheirFormat) {
    std::filesystem::create_directories(appDir);
    WriteFile(appDir / "config", "lang: plain\n");
    WriteFile(appDir / "config.ini", "lang = ini\n");
    WriteFile(appDir / "config.yaml", "lang: yaml\n");
    WriteFile(appDir / "config.toml", "lang = \"toml\"\n");
    std::string printed;
    const std::pair<const char*, const char*> order[] = {{"config.toml", "toml"},
                                                         {"config.yaml", "yaml"},
                                                         {"config.ini", "ini"},
                                                         {"config", "plain"}};
    for (const auto& [name, lang] : order) {
        auto e = LoadDefault(printed);
        ASSERT_FALSE(e) << e->message;
        EXPECT_EQ(printed, "");
        EXPECT_EQ(loaded.FilePath(), (appDir / name).string());
        EXPECT_EQ(loaded.Language, lang);
        std::filesystem::remove(appDir / name);
    }
}

// An empty file gives the same values as kNewFile, but the file is left empty on disk.
TEST_F(Env, AnEmptyFileReadsAsDefaultsAndIsNotRewritten) {
    std::filesystem::create_directories(appDir);
    WriteFile(appDir / "config.yaml", "");
    std::string printed;
    ASSERT_FALSE(LoadDefault(printed));
    EXPECT_EQ(printed, "");
    EXPECT_EQ(loaded.Language, "en-AU");
    EXPECT_EQ(loaded.DefaultServer, "");
    EXPECT_TRUE(loaded.Servers.empty());
    EXPECT_EQ(ReadFile(appDir / "config.yaml"), "");
}

// A regular file sits where the application directory should be. `rfind(prefix, 0) == 0` tests
// only that the message starts with the prefix, because the rest comes from the system.
TEST_F(Env, AFileInTheWayOfTheDirectoryFailsTheCreation) {
    std::filesystem::create_directories(appDir.parent_path());
    WriteFile(appDir, "not a directory");
    std::string printed;
    auto e = LoadDefault(printed);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message.rfind("unable to create configuration: ", 0), 0u) << e->message;
    EXPECT_EQ(printed, "");
}

class GivenPath : public ::testing::Test {
  protected:
    // Loads `path` into `loaded`; the error, if any.
    util::Status LoadPath(const std::string& path) {
        std::ostringstream out;
        auto cfg = Load(path, out);
        // Every load from a given path is expected to print nothing, so this check runs for each
        // call in the GivenPath tests.
        EXPECT_EQ(out.str(), "");
        if (!cfg) return cfg.error();
        loaded = std::move(cfg).value();
        return std::nullopt;
    }
    Configuration loaded;
    TempDir dir;
};

TEST_F(GivenPath, LanguageIsTrimmedAndDefaulted) {
    // The cases cover these rules: a value of only spaces or a missing key falls back to en-AU;
    // spaces and tabs around the value are trimmed; the key matches regardless of letter case; and
    // a number is kept as its text.
    const std::pair<const char*, const char*> cases[] = {
        {"lang: '   '\n", "en-AU"},
        {"servers: []\n", "en-AU"},
        {"lang: \"  fr-CA \\t\"\n", "fr-CA"},
        {"LANG: de\n", "de"},
        {"lang: 12\n", "12"},
    };
    for (const auto& [text, lang] : cases) {
        WriteFile(dir / "c.yaml", text);
        auto e = LoadPath((dir / "c.yaml").string());
        ASSERT_FALSE(e) << e->message;
        EXPECT_EQ(loaded.Language, lang) << text;
        EXPECT_EQ(ReadFile(dir / "c.yaml"), text);  // loading never rewrites
    }
}

TEST_F(GivenPath, Failures) {
    // The extension is compared with its letter case, so `.YAML` is refused. A name without an
    // extension reports an empty type.
    WriteFile(dir / "c.YAML", kNewFile);
    WriteFile(dir / "noext", kNewFile);
    WriteFile(dir / "bad.yaml", "servers: [unclosed\n");
    WriteFile(dir / "bad.json", "{\"servers\": }");
    WriteFile(dir / "undecodable.yaml", "servers: some text\n");
    WriteFile(dir / "two-spellings.yaml", "lang: en\nLang: de\n");
    // Whatever is wrong inside the file is said after its path; the parser's place follows.
    const auto in = [&](const std::string& name) { return (dir / name).string() + ": "; };
    const std::pair<std::string, std::string> cases[] = {
        {"c.YAML", "Unsupported Config Type \"YAML\""},
        {"noext", "Unsupported Config Type \"\""},
        {"missing.yaml", "open " + (dir / "missing.yaml").string() + ": no such file or directory"},
        {"bad.yaml", "While parsing config: " + in("bad.yaml") + "line 2, column 1: "},
        {"bad.json", "While parsing config: " + in("bad.json") + "line 1, column 13: "},
        {"undecodable.yaml", "decoding configuration: " + in("undecodable.yaml") +
                                 "'servers' expects a list of servers, not text"},
        {"two-spellings.yaml",
         "While parsing config: " + in("two-spellings.yaml") +
             "the setting 'lang' is given more than once (keys differ only in letter case)"},
    };
    for (const auto& [name, text] : cases) {
        auto e = LoadPath((dir / name).string());
        ASSERT_TRUE(e) << name;
        // Only the start of each message is compared, so the parser's own wording after the
        // position can change without breaking the test.
        EXPECT_EQ(e->message.substr(0, text.size()), text) << name << ": " << e->message;
    }
    // A missing given path is reported as an error and is not created.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.yaml"));
}

// A key of a server record that nothing reads leaves its server without what it was meant to
// set: each is warned of, with the known key it most likely stands for. Keys the tool does not
// know outside the server records are kept silently.
TEST_F(GivenPath, UnknownKeysOfServerRecordsAreWarnedOf) {
    // The load must succeed in every case, because warnings never turn into errors; only the
    // printed notices are returned.
    const auto warned = [&](const std::string& name, const std::string& text) {
        WriteFile(dir / name, text);
        std::ostringstream notices;
        auto cfg = Load((dir / name).string(), notices);
        EXPECT_TRUE(cfg.ok()) << name << ": " << cfg.error().message;
        return notices.str();
    };
    const auto line = [&](const std::string& name, const std::string& what) {
        return "Warning: " + (dir / name).string() + ": " + what + "\n";
    };
    const std::string ignored = ", which is ignored; did you mean ";
    const std::string unknown =
        ", which is ignored (the keys of a server are name, address and access_key)";
    // The expected warnings are in byte order of the key, not the order in the file. In the
    // spellings case `Access-Key` sorts first because of its capital letter, and the escape
    // character is printed as `\x1b`.
    struct Case {
        std::string name, text;
        std::vector<std::string> warnings;  // after "Warning: <path>: "
    } cases[] = {
        {"typo.yaml",
         "defaultserver: a\nservers:\n  - name: a\n    adress: http://x\n    access_key: k\n",
         {"server 'a' has an unknown key 'adress'" + ignored + "'address'?"}},
        {"spellings.yaml",
         "servers:\n  - name: a\n    Access-Key: k\n    acess_key: k\n    addr: x\n"
         "    comment: hi\n    \"ad\\eress\": x\n",
         {"server 'a' has an unknown key 'Access-Key'" + ignored + "'access_key'?",
          "server 'a' has an unknown key 'acess_key'" + ignored + "'access_key'?",
          "server 'a' has an unknown key 'ad\\x1bress'" + ignored + "'address'?",
          "server 'a' has an unknown key 'addr'" + ignored + "'address'?",
          "server 'a' has an unknown key 'comment'" + unknown}},
        {"unnamed.yaml",
         "servers:\n  - name: a\n    address: x\n  - adress: y\n",
         {"the server record 2 has an unknown key 'adress'" + ignored + "'address'?"}},
        {"capitalised.json",
         R"({"Servers": [{"Name": "a", "Adress": "x", "Access_Key": "k"}]})",
         {"server 'a' has an unknown key 'Adress'" + ignored + "'address'?"}},
        {"known.yaml",
         "theme: dark\nSERVERS:\n  - NAME: a\n    Address: x\n    ACCESS_KEY: k\n"
         "    name2: {nested: 1}\n",
         {"server 'a' has an unknown key 'name2'" + ignored + "'name'?"}},
        {"silent.yaml", "theme: dark\nextra: {adress: x}\nservers:\n  - name: a\n", {}},
    };
    for (const Case& c : cases) {
        std::string want;
        for (const std::string& w : c.warnings) want += line(c.name, w);
        EXPECT_EQ(warned(c.name, c.text), want) << c.name;
    }
    // A file full of them gets a few lines and a count of the rest.
    std::string many = "servers:\n  - name: a\n";
    // Thirteen unknown keys give 11 lines: ten single warnings and one summary line for the
    // remaining three.
    for (int i = 0; i < 13; ++i) many += "    x" + std::to_string(i) + ": v\n";
    const std::string printed = warned("many.yaml", many);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 11) << printed;
    EXPECT_TRUE(printed.ends_with(line("many.yaml", "3 more unknown keys in server records")))
        << printed;
    // Reading a file without loading it for a run (as completion does) says nothing.
    EXPECT_TRUE(ReadExisting((dir / "typo.yaml").string()).ok());
}

// A registry is a few kilobytes: a file beyond the limit is refused before it is parsed, however
// it would parse.
TEST_F(GivenPath, FilesAboveTheSizeLimitAreRefused) {
    const std::size_t limit = 16 * 1024 * 1024;
    // The line is 2 + 1021 + 1 = 1024 bytes, so 16384 of them fill the limit of 16777216 bytes
    // exactly.
    const std::string line = "# " + std::string(1021, 'x') + "\n";  // 1 KiB
    std::string text;
    text.reserve(limit + 1);
    while (text.size() < limit) text += line;
    ASSERT_EQ(text.size(), limit);
    WriteFile(dir / "at.yaml", text);
    auto at = LoadPath((dir / "at.yaml").string());
    // A file of exactly the limit is accepted; it holds only comments, so it parses to the
    // defaults.
    EXPECT_FALSE(at) << at->message;

    // One more byte than the limit is refused with a read error, before any parsing.
    WriteFile(dir / "above.yaml", text + "\n");
    auto above = LoadPath((dir / "above.yaml").string());
    ASSERT_TRUE(above);
    EXPECT_EQ(above->message,
              "read " + (dir / "above.yaml").string() + ": the file is larger than 16 MiB");
}

}  // namespace
}  // namespace config
