// The registry's text as the built tool shows it and writes it: names, addresses and keys that
// would act on a terminal come out escaped, blank names are refused, and the files it writes
// read back unchanged in other programs' readers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_env.hpp"
#include "foreign_readers.hpp"

namespace {

// Whether `s` holds a byte that can drive a terminal: a C0 control other than the line break,
// DEL, or a C1 control (as UTF-8 or as a stray byte).
bool HasTerminalControl(const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7f) return true;
        if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
            return true;
        }
        if (c >= 0x80 && c <= 0x9f && (i == 0 || static_cast<unsigned char>(s[i - 1]) < 0xc0)) {
            return true;
        }
    }
    return false;
}

class ConfigText : public e2e::ClientTest {};

TEST_F(ConfigText, RegistryTextNeverReachesTheTerminalAsItIs) {
    WriteConfig(
        "defaultserver: \"\\e]0;owned\\a\"\n"
        "servers:\n"
        "  - name: \"\\e]0;owned\\a\"\n"
        "    address: \"http://h/\\e[2J\\u009b\\u202e\"\n"
        "    access_key: \"key-\\e[31m-1234\\e[0m\"\n"
        "# \x1b[2J\x9b in a comment\n");
    const std::vector<std::vector<std::string>> commands = {
        {"config", "list"},
        {"config", "view"},
        {"config", "set-default", "--name", "\x1b]0;owned\x07"},
        {"config", "set-default", "--name", "\x1b[2Jmissing"},
        {"capabilities", "--dry-run", "--server", "\x1b[2Jmissing"},
        {"config", "delete", "--name", "\x1b]0;owned\x07"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        auto r = Run(args);
        EXPECT_FALSE(HasTerminalControl(r.out)) << r.out;
        EXPECT_FALSE(HasTerminalControl(r.err)) << r.err;
        EXPECT_NE(r.out + r.err, "");
    }
}

// Paths and setting names that reach the terminal from outside the registry's values: the folder
// of a first run, a --config path that does not load, a setting named twice.
TEST_F(ConfigText, PathsAndSettingNamesInNoticesAndLoadErrorsAreEscaped) {
    const std::string odd = "odd\x1b]0;owned\x07\xc2\x9b";
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string file, text;  // a file to write first (relative to the home), and its text
    };
    const std::vector<Case> cases = {
        {"a --config file that does not parse",
         {"config", "list", "--config", ""},
         odd + ".yaml",
         "servers: [\n"},
        {"a --config file that does not exist", {"config", "list", "--config", ""}, "", ""},
        {"a setting named twice",
         {"config", "list", "--config", ""},
         "twice.yaml",
         "k" + odd + ": 1\nK" + odd + ": 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto args = c.args;
        const std::string file = (home / (c.file.empty() ? odd + ".yaml" : c.file)).string();
        if (!c.file.empty()) testsupport::WriteFile(file, c.text);
        args.back() = file;
        auto r = Run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Failed to load config: "), std::string::npos) << r.err;
        EXPECT_FALSE(HasTerminalControl(r.err)) << r.err;
    }

    // The notice of a first run names the file it created, in a folder of an odd name.
    testsupport::ProcOptions o = Options();
    o.env["XDG_CONFIG_HOME"] = (home / odd).string();
    auto r = testsupport::RunProcess({VRX_CLIENT_PATH, "config", "list"}, o);
    EXPECT_NE(r.err.find("not found and was created"), std::string::npos) << r.err;
    EXPECT_FALSE(HasTerminalControl(r.err)) << r.err;
}

TEST_F(ConfigText, BlankNamesAreRefusedBeforeAnythingIsStored) {
    WriteConfig("");
    for (const std::string name : {"", " ", "\t", "a\x1b[2J"}) {
        auto r = Run({"config", "add", "--name", name, "--address", "http://127.0.0.1:1",
                      "--access-key", "key-1234"});
        EXPECT_EQ(r.status, 2) << "a usage error";
        EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
        EXPECT_FALSE(HasTerminalControl(r.err)) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(ReadConfig(), "") << "nothing was written";
}

// What `config add` writes (through the tool's whole write path: the store, the file's
// replacement and its read-back check) reads back unchanged in Python's configparser and PyYAML.
TEST_F(ConfigText, FilesWrittenByAddReadBackInPythonReaders) {
    auto python = testsupport::PythonWith("configparser, yaml");
    if (!python) GTEST_SKIP() << "python3 with configparser and PyYAML (python3-yaml) not found";
    struct Server {
        std::string name, address, key;
    };
    const std::vector<Server> servers = {
        {"tick`tock ;semi #hash \"q\" 'q'", "https://h.example/a;b#c", "key\nwith\n\nbreaks`;#"},
        {"ls\xe2\x80\xa8sep", "http://h/\xe2\x80\xa8x", "key \"quoted\" ; # 1234"},
    };
    for (const char* kind : {"ini", "yaml"}) {
        SCOPED_TRACE(kind);
        const std::string file = (home / (std::string("registry.") + kind)).string();
        testsupport::WriteFile(file, "");
        for (const auto& s : servers) {
            RunOk({"--config", file, "config", "add", "--name", s.name, "--address", s.address,
                   "--access-key", s.key, "--skip-health-check"});
        }
        RunOk({"--config", file, "config", "set-default", "--name", servers[0].name});
        auto r = testsupport::RunProcess(
            {*python, "-c", testsupport::kPythonRegistryReader, kind, file});
        ASSERT_EQ(r.status, 0) << r.err << testsupport::ReadFile(file);
        const auto read = nlohmann::json::parse(r.out);
        SCOPED_TRACE(testsupport::ReadFile(file));
        EXPECT_EQ(read["defaultserver"], servers[0].name);
        ASSERT_EQ(read["servers"].size(), servers.size());
        for (std::size_t i = 0; i < servers.size(); ++i) {
            EXPECT_EQ(read["servers"][i]["name"], servers[i].name);
            EXPECT_EQ(read["servers"][i]["address"], servers[i].address);
            EXPECT_EQ(read["servers"][i]["access_key"], servers[i].key);
        }
    }
}

}  // namespace
