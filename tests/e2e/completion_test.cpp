// Shell completion end to end: the scripts printed by `vrx-client completion <shell>` are loaded
// into real bash, zsh and fish, and the test reads what each shell would offer through its own
// completion entry point (bash: COMP_WORDS/COMP_CWORD and the completion function; zsh: the
// completion function with compadd and _files recorded; fish: complete -C).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "e2e_env.hpp"
#include "raw_server.hpp"
#include "sim_server.hpp"

namespace {

using e2e::ClientTest;

std::string FindShell(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        std::filesystem::path p = std::filesystem::path(dir) / name;
        if (std::filesystem::exists(p)) return p.string();
    }
    return "";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The parts of `text` between NUL bytes (each part ends with one).
std::vector<std::string> NulSeparated(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, '\0');) out.push_back(part);
    return out;
}

// Whether `s` holds a byte that can drive a terminal: a C0 control other than the line break
// ending a line, DEL, or a C1 control (as UTF-8 or as a stray byte).
bool HasControlBytes(const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20 || b == 0x7F) return true;
        if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
            return true;
        }
        if (b >= 0x80 && b <= 0x9F && (i == 0 || static_cast<unsigned char>(s[i - 1]) < 0xC0)) {
            return true;
        }
    }
    return false;
}

class ShellCompletion : public ClientTest {
  protected:
    void SetUp() override {
        for (const auto& [name, address] :
             {std::pair{"prod", "http://127.0.0.1:1"}, {"staging", "http://127.0.0.1:2"}}) {
            auto r = Run({"config", "add", "--name", name, "--address", address, "--access-key",
                          "k", "--skip-health-check"});
            ASSERT_EQ(r.status, 0) << r.err;
        }
        std::filesystem::create_directories(home / "files");
        testsupport::WriteFile(home / "files" / "conf-one.yaml", "");
        testsupport::WriteFile(home / "files" / "other.txt", "");
    }

    // Writes the script for `shell` and returns its path.
    std::string Script(const std::string& shell) {
        auto r = Run({"completion", shell});
        EXPECT_EQ(r.status, 0) << r.err;
        auto path = home / ("script." + shell);
        testsupport::WriteFile(path, r.out);
        return path.string();
    }

    // Runs `program` with the tool's folder first on PATH, so that "vrx-client" is the built one.
    testsupport::ProcResult Shell(const std::vector<std::string>& argv) {
        auto opts = Options();
        const char* path = std::getenv("PATH");
        opts.env["PATH"] = std::filesystem::path(VRX_CLIENT_PATH).parent_path().string() + ":" +
                           (path ? path : "/usr/bin:/bin");
        opts.cwd = home.str();
        return testsupport::RunProcess(argv, opts);
    }

    // What bash completes for the words as typed (the last is under the cursor): the texts it
    // would put in place of that word.
    std::vector<std::string> Bash(const std::vector<std::string>& words) {
        std::vector<std::string> argv{FindShell("bash"),
                                      "--norc",
                                      "--noprofile",
                                      "-c",
                                      "source \"$1\"; shift; COMP_WORDS=(\"$@\"); "
                                      "COMP_CWORD=$(($# - 1)); __vrx_client_complete; "
                                      "printf '%s\\0' \"${COMPREPLY[@]}\"",
                                      "bash",
                                      Script("bash")};
        argv.insert(argv.end(), words.begin(), words.end());
        auto r = Shell(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        auto replies = NulSeparated(r.out);
        if (replies.size() == 1 && replies[0].empty()) replies.clear();
        return replies;
    }

    // What bash makes of each text as a command-line word: the words it reads from it, one per
    // text when all is well.
    std::vector<std::vector<std::string>> BashReads(const std::vector<std::string>& texts) {
        std::vector<std::string> argv{
            FindShell("bash"),
            "--norc",
            "--noprofile",
            "-c",
            "for t; do eval \"set -- $t\"; printf '%s\\0' \"$#\" \"$@\"; done",
            "bash"};
        argv.insert(argv.end(), texts.begin(), texts.end());
        auto r = Shell(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::vector<std::string>> out;
        auto parts = NulSeparated(r.out);
        for (std::size_t i = 0; i < parts.size();) {
            const std::size_t n = std::stoul(parts[i++]);
            out.emplace_back(parts.begin() + static_cast<long>(i),
                             parts.begin() + static_cast<long>(std::min(i + n, parts.size())));
            i += n;
        }
        return out;
    }

    // What zsh completes: compadd prints the values and their display lines, _files prints
    // "<files ARGS>".
    // (With `separator` "\0", every value and display line ends with a NUL instead.) PREFIX is
    // the word under the cursor as zsh gives it: without an opening quote.
    std::vector<std::string> Zsh(const std::vector<std::string>& words, bool nul = false) {
        const std::string print = nul ? "print -rN --" : "print -rl --";
        const std::string stubs =
            "compdef() { :; }; "
            "compadd() { local d=${@[${@[(i)-d]}+1]} a=${@[-1]}; " +
            print + " ${(P)a}; " + print +
            " \"${(@P)d/#/D:}\"; }; "
            "_files() { print -r -- \"<files $*>\"; }; "
            "compset() { :; }; ";
        std::vector<std::string> argv{FindShell("zsh"),
                                      "-f",
                                      "-c",
                                      stubs +
                                          "source \"$1\"; shift; words=(\"$@\"); CURRENT=$#; "
                                          "PREFIX=${words[CURRENT]#[\\'\\\"]}; "
                                          "__vrx_client_complete",
                                      "zsh",
                                      Script("zsh")};
        argv.insert(argv.end(), words.begin(), words.end());
        auto r = Shell(argv);
        EXPECT_EQ(r.err, "");
        return nul ? NulSeparated(r.out) : Lines(r.out);
    }

    // What fish completes for the command line: "value<TAB>description" lines.
    std::vector<std::string> Fish(const std::string& line) {
        auto r = Shell({FindShell("fish"), "--no-config", "-c",
                        "source $argv[1]; complete -C $argv[2]", Script("fish"), line});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return Lines(r.out);
    }

    bool Have(const std::string& shell) { return !FindShell(shell).empty(); }
};

using V = std::vector<std::string>;

TEST_F(ShellCompletion, Bash) {
    if (!Have("bash"))
        GTEST_SKIP() << "bash is not installed (scripts/install-deps.sh installs it)";
    const std::string tool = "vrx-client";
    EXPECT_EQ(Bash({tool, "conf"}), V{"config"});
    EXPECT_EQ(Bash({tool, "config", "add", "--na"}), V{"--name"});
    EXPECT_EQ(Bash({tool, "capabilities", "--server", ""}), (V{"prod", "staging"}));
    EXPECT_EQ(Bash({tool, "capabilities", "--server", "st"}), V{"staging"});
    // bash splits "--server=st" at "=".
    EXPECT_EQ(Bash({tool, "capabilities", "--server", "=", "st"}), V{"staging"});
    EXPECT_EQ(Bash({tool, "capabilities", "--server", "="}), (V{"prod", "staging"}));
    // --config completes file names; a flag value without candidates completes nothing.
    EXPECT_EQ(Bash({tool, "--config", "files/con"}), V{"files/conf-one.yaml"});
    EXPECT_EQ(Bash({tool, "config", "add", "--name", ""}), V{});
}

TEST_F(ShellCompletion, Zsh) {
    if (!Have("zsh")) GTEST_SKIP() << "zsh is not installed (scripts/install-deps.sh installs it)";
    const std::string tool = "vrx-client";
    auto commands = Zsh({tool, "conf"});
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], "config");
    EXPECT_EQ(commands[1].rfind("D:config  -- Configures", 0), 0u) << commands[1];
    auto servers = Zsh({tool, "capabilities", "--server", ""});
    EXPECT_EQ(servers, (V{"prod", "staging", "D:prod     -- http://127.0.0.1:1",
                          "D:staging  -- http://127.0.0.1:2"}));
    EXPECT_EQ(Zsh({tool, "config", "add", "--name", "x", "--na"}), V{});
    EXPECT_EQ(Zsh({tool, "--config", "fi"}), V{"<files >"});
}

TEST_F(ShellCompletion, Fish) {
    if (!Have("fish"))
        GTEST_SKIP() << "fish is not installed (scripts/install-deps.sh installs it)";
    auto commands = Fish("vrx-client conf");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].rfind("config\tConfigures", 0), 0u) << commands[0];
    EXPECT_EQ(Fish("vrx-client capabilities --server "),
              (V{"prod\thttp://127.0.0.1:1", "staging\thttp://127.0.0.1:2"}));
    EXPECT_EQ(Fish("vrx-client config add --acc"),
              V{"--access-key\tAccess key generated by the REST API server (\"-\" reads it from "
                "standard input)"});
    EXPECT_EQ(Fish("vrx-client --config files/con"), V{"files/conf-one.yaml"});
    EXPECT_EQ(Fish("vrx-client config add --name "), V{});
}

TEST_F(ShellCompletion, ApplicationAndVersionNamesComeFromTheTargetServer) {
    testsupport::SimServer sim;
    // Registered last, the emulator becomes the default server.
    auto add = Run(
        {"config", "add", "--name", "local", "--address", sim.Url(), "--access-key", sim.Key()});
    ASSERT_EQ(add.status, 0) << add.err;
    for (const char* name : {"demo-one", "demo-two"}) {
        auto r = Run({"application", "create", "--name", name});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    auto v = Run({"version", "create", "-a", "demo-one", "--name", "v7", "--tag", "u/r:1"});
    ASSERT_EQ(v.status, 0) << v.err;

    if (!Have("bash")) GTEST_SKIP() << "bash is not installed";
    EXPECT_EQ(Bash({"vrx-client", "application", "read", "--name", "demo-"}),
              (std::vector<std::string>{"demo-one", "demo-two"}));
    EXPECT_EQ(Bash({"vrx-client", "version", "list", "--application", "demo-t"}),
              std::vector<std::string>{"demo-two"});
    EXPECT_EQ(Bash({"vrx-client", "version", "read", "-a", "demo-one", "--name", ""}),
              std::vector<std::string>{"v7"});
    // Another target that cannot be reached: nothing, and nothing on the terminal.
    EXPECT_EQ(Bash({"vrx-client", "application", "read", "--server", "prod", "--name", ""}),
              std::vector<std::string>{});
}

// Names a server may send: blanks, quotes, shell syntax, backslashes, line breaks, escape
// sequences, a C1 control. (A name with a tab cannot be told from its description.)
const std::vector<std::string> kAwkwardNames = {
    "a b; rm -rf ~", "it's",  "$(touch pwned)", "`touch pwned`", "back\\slash", "dq\"x",
    "k:v=w",         "nl\nx", "esc\x1b[31mred", "c1\xc2\x9bx",   "tab\tname",
};

class AwkwardNames : public ShellCompletion {
  protected:
    testhttp::RawServer server{[](const testhttp::RawRequest& req) {
        if (req.target != "/api/v1/application") {
            return testhttp::RawServer::Reply("404 Not Found", "{}");
        }
        std::string body = "[";
        for (const auto& name : kAwkwardNames) {
            std::string quoted;
            for (char c : name) {
                if (c == '"' || c == '\\') quoted += '\\';
                if (static_cast<unsigned char>(c) < 0x20) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
                    quoted += hex;
                } else {
                    quoted += c;
                }
            }
            body += std::string(body.size() > 1 ? "," : "") + "{\"name\":\"" + quoted +
                    "\",\"status\":\"Run\\u001b[2J\\u001b]0;t\\u0007\"}";
        }
        return testhttp::RawServer::Reply("200 OK", body + "]", {"Content-Type: application/json"});
    }};

    void SetUp() override {
        ShellCompletion::SetUp();
        // Registered last, this server becomes the default.
        auto r = Run({"config", "add", "--name", "awkward", "--address", server.base(),
                      "--access-key", "k", "--skip-health-check"});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    bool Pwned() const { return std::filesystem::exists(home / "pwned"); }
};

TEST_F(AwkwardNames, BashInsertsEachNameAsOneWordOfTheSameName) {
    if (!Have("bash")) GTEST_SKIP() << "bash is not installed";
    auto texts = Bash({"vrx-client", "application", "read", "--name", ""});
    // Everything but the name with a tab, each read back by bash as that one name.
    std::vector<std::vector<std::string>> expected;
    for (const auto& name : kAwkwardNames) {
        if (name.find('\t') == std::string::npos) expected.push_back({name});
    }
    std::sort(expected.begin(), expected.end());
    auto read = BashReads(texts);
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, expected);
    for (const auto& t : texts) EXPECT_FALSE(HasControlBytes(t)) << t;

    // What is typed is read as bash reads it; after an opened quote bash puts the text after
    // the quote and closes it.
    EXPECT_EQ(Bash({"vrx-client", "application", "read", "--name", "a\\ b"}),
              std::vector<std::string>{"a\\ b\\;\\ rm\\ -rf\\ \\~"});
    auto quoted = Bash({"vrx-client", "application", "read", "--name", "'it"});
    ASSERT_EQ(quoted.size(), 1u);
    EXPECT_EQ(BashReads({"'" + quoted[0] + "'"}),
              (std::vector<std::vector<std::string>>{{"it's"}}));
    auto dq = Bash({"vrx-client", "application", "read", "--name", "\"$("});
    ASSERT_EQ(dq.size(), 1u);
    EXPECT_EQ(BashReads({"\"" + dq[0] + "\""}),
              (std::vector<std::vector<std::string>>{{"$(touch pwned)"}}));
    EXPECT_FALSE(Pwned());
}

TEST_F(ShellCompletion, BashNamesWithBlanksReachTheToolAsOneWord) {
    if (!Have("bash")) GTEST_SKIP() << "bash is not installed";
    auto r = Run({"config", "add", "--name", "my server", "--address", "http://127.0.0.1:3",
                  "--access-key", "k", "--skip-health-check"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto texts = Bash({"vrx-client", "capabilities", "--server", "my"});
    ASSERT_EQ(texts, std::vector<std::string>{"my\\ server"});
    auto run = Shell({FindShell("bash"), "--norc", "--noprofile", "-c",
                      "vrx-client capabilities --dry-run --server " + texts[0]});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"server\": \"my server\""), std::string::npos) << run.out;
    EXPECT_EQ(Bash({"vrx-client", "capabilities", "--server", "my\\ s"}), texts);
}

TEST_F(AwkwardNames, ZshIsGivenTheNamesAndShowsNoControlCharacter) {
    if (!Have("zsh")) GTEST_SKIP() << "zsh is not installed";
    // compadd receives the names themselves (it quotes them), then the lines it lists.
    auto out = Zsh({"vrx-client", "application", "read", "--name", ""}, true);
    std::vector<std::string> values, displays;
    for (const auto& part : out) {
        (part.rfind("D:", 0) == 0 ? displays : values).push_back(part);
    }
    std::vector<std::string> expected;
    for (const auto& name : kAwkwardNames) {
        if (name.find('\t') == std::string::npos) expected.push_back(name);
    }
    EXPECT_EQ(values, expected);
    ASSERT_EQ(displays.size(), expected.size());
    for (const auto& d : displays) EXPECT_FALSE(HasControlBytes(d)) << d;
    EXPECT_EQ(displays[0], "D:a b; rm -rf ~   -- Run\\x1b[2J\\x1b]0;t\\x07");
    EXPECT_EQ(displays[7], "D:nl\\nx           -- Run\\x1b[2J\\x1b]0;t\\x07");
    // The word under the cursor counts without its quotes.
    auto typed = Zsh({"vrx-client", "application", "read", "--name", "'a b"}, true);
    ASSERT_FALSE(typed.empty());
    EXPECT_EQ(typed[0], "a b; rm -rf ~");
    EXPECT_FALSE(Pwned());
}

TEST_F(AwkwardNames, FishIsGivenTheNamesItCanInsertAndShowsNoControlCharacter) {
    if (!Have("fish")) GTEST_SKIP() << "fish is not installed";
    auto lines = Fish("vrx-client application read --name ");
    std::vector<std::string> names;
    for (const auto& line : lines) {
        names.push_back(line.substr(0, line.find('\t')));
        EXPECT_EQ(line.substr(line.find('\t')), "\tRun\\x1b[2J\\x1b]0;t\\x07") << line;
    }
    // fish escapes what it inserts but leaves C1 controls as they are, and reads the
    // candidates line by line.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"$(touch pwned)", "`touch pwned`", "a b; rm -rf ~",
                                               "back\\slash", "dq\"x", "esc\x1b[31mred", "it's",
                                               "k:v=w"}));
    auto typed = Fish("vrx-client application read --name 'a b");
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].substr(0, typed[0].find('\t')), "a b; rm -rf ~");
    EXPECT_FALSE(Pwned());
}

TEST_F(ShellCompletion, ServerNamesAfterSetDefaultAndDeleteAndNoPasswords) {
    auto pw = Run({"config", "add", "--name", "pw", "--address", "http://admin:s3cret@127.0.0.1:9",
                   "--access-key", "k", "--skip-health-check"});
    ASSERT_EQ(pw.status, 0) << pw.err;
    const std::string all =
        "prod\thttp://127.0.0.1:1\nstaging\thttp://127.0.0.1:2\npw\thttp://admin:***@127.0.0.1:9\n"
        ":4\n";
    struct Case {
        std::vector<std::string> words;
        std::string out;
    };
    for (const auto& c : std::vector<Case>{
             {{"capabilities", "--server", ""}, all},
             {{"config", "set-default", "--name", ""}, all},
             {{"config", "set-default", "-n", "st"}, "staging\thttp://127.0.0.1:2\n:4\n"},
             {{"config", "delete", "--name", "p"},
              "prod\thttp://127.0.0.1:1\npw\thttp://admin:***@127.0.0.1:9\n:4\n"},
             {{"config", "delete", "--name=pr"}, "--name=prod\thttp://127.0.0.1:1\n:4\n"},
             // A new name is the user's to choose.
             {{"config", "add", "--name", ""}, ":4\n"},
         }) {
        std::vector<std::string> line{"__complete"};
        line.insert(line.end(), c.words.begin(), c.words.end());
        auto r = Run(line);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out) << c.words[1];
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(ShellCompletion, CompletingNeverCreatesTheConfiguration) {
    std::filesystem::remove_all(ConfigDir());
    auto r = Run({"__complete", "capabilities", "--server", ""});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ":4\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(std::filesystem::exists(ConfigDir()));
}

}  // namespace
