// End-to-end tests of the `config` command group: registering, listing, viewing, choosing the
// default and deleting servers, and what each leaves in the configuration file.
#include <gtest/gtest.h>

#include "e2e_env.hpp"

namespace {

using e2e::ClientTest;

class ConfigCommands : public ClientTest {
  protected:
    void Add(const std::string& name, const std::string& address, const std::string& key) {
        auto r = Run({"config", "add", "--name", name, "--address", address, "--access-key", key,
                      "--skip-health-check"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

TEST_F(ConfigCommands, GroupAlonePrintsHelpAndWithArgumentsNothing) {
    auto alone = Run({"config"});
    EXPECT_EQ(alone.status, 0);
    EXPECT_NE(alone.out.find("Used to configure and display the list of REST API Corvanta"),
              std::string::npos);
    EXPECT_NE(alone.out.find("Available Commands:\n  add         Registers an VRX server\n"),
              std::string::npos)
        << alone.out;

    auto withArg = Run({"config", "extra"});
    EXPECT_EQ(withArg.status, 0);
    EXPECT_EQ(withArg.out, "");
    EXPECT_EQ(withArg.err, "");
}

TEST_F(ConfigCommands, AddWithoutHealthCheckStoresServerAndMakesItDefault) {
    auto r = Run({"config", "add", "--name", "prod", "--address", "http://192.0.2.1:1",
                  "--access-key", "k3y-secret-value", "--skip-health-check"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Configuration file '" + ConfigFile().string() +
                         "' not found and was created\n"
                         "Server prod has been registered successfully\n");
    EXPECT_EQ(ReadConfig(),
              "defaultserver: prod\n"
              "lang: en-AU\n"
              "servers:\n"
              "    - name: prod\n"
              "      address: http://192.0.2.1:1\n"
              "      access_key: k3y-secret-value\n");
    EXPECT_EQ(testsupport::FileMode(ConfigFile()), 0600u);
}

TEST_F(ConfigCommands, AddMissingRequiredFlagsIsAFrameworkError) {
    WriteConfig("");
    auto r = Run({"config", "add", "--name", "a"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Error: required flag(s) \"access-key\", \"address\" not set\nUsage:\n"
                          "  vrx-client config add [flags]\n",
                          0),
              0u)
        << r.err;
}

TEST_F(ConfigCommands, AddDuplicateNameFailsAndKeepsFile) {
    WriteConfig("");
    Add("a", "http://h1", "key-one-123456");
    std::string before = ReadConfig();
    auto r = Run({"config", "add", "--name", "a", "--address", "http://h2", "--access-key", "x",
                  "--skip-health-check"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: server with name a already exists\n");
    EXPECT_EQ(ReadConfig(), before);
    // Names are compared exactly: another letter case is another server.
    Add("A", "http://h3", "key-three-123456");
}

TEST_F(ConfigCommands, ListMarksDefaultAndMasksKeys) {
    WriteConfig("");
    Add("first", "http://one.example", "abcdefghijkl");
    Add("second-server", "https://two.example/api/", "short");
    auto r = Run({"config", "list"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Current  Server Name    Address                   Access Key    \n"
              "         first          http://one.example        ********ijkl  \n"
              "   *     second-server  https://two.example/api/  *****         \n");
}

TEST_F(ConfigCommands, ListOfEmptyRegistryFails) {
    auto r = Run({"config", "list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: no VRX servers have been added to the list. Use this command to "
                         "learn about adding VRX servers: vrx-client config add --help\n"),
              std::string::npos)
        << r.err;
}

TEST_F(ConfigCommands, SetDefaultRewritesRecordsAndRefusesUnknownNames) {
    WriteConfig("");
    Add("a", "http://h1", "key-aaaaaaaa");
    Add("b", "http://h2", "key-bbbbbbbb");

    auto missing = Run({"config", "set-default", "-n", "zzz"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Error: unable to find server: zzz\n");

    auto r = Run({"config", "set-default", "-n", "a"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Default server is now set to: a\n");
    EXPECT_EQ(ReadConfig(),
              "defaultserver: a\n"
              "lang: en-AU\n"
              "servers:\n"
              "    - access_key: key-aaaaaaaa\n"
              "      address: http://h1\n"
              "      name: a\n"
              "    - access_key: key-bbbbbbbb\n"
              "      address: http://h2\n"
              "      name: b\n");
}

TEST_F(ConfigCommands, DeleteDefaultWarnsAndDeleteOtherDoesNot) {
    WriteConfig("");
    Add("a", "http://h1", "key-aaaaaaaa");
    Add("b", "http://h2", "key-bbbbbbbb");
    Add("c", "http://h3", "key-cccccccc");  // default

    auto other = Run({"config", "delete", "--name", "a"});
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(other.out, "Server a has been deleted\n");
    // The last server takes the deleted one's place.
    auto list = RunOk({"config", "list"});
    EXPECT_LT(list.find(" c "), list.find(" b ")) << list;

    auto def = Run({"config", "delete", "--name", "c"});
    ASSERT_EQ(def.status, 0) << def.err;
    EXPECT_EQ(def.out,
              "Server c has been deleted\n"
              "WARNING! The default server has been deleted and is now empty. Use the following "
              "command to set a new default server: vrx-client config set-default --name "
              "<server-name>\n");
    EXPECT_EQ(ReadConfig().rfind("defaultserver: \"\"\n", 0), 0u) << ReadConfig();

    auto unknown = Run({"config", "delete", "--name", "nope"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "Error: unable to find server: nope\n");
}

TEST_F(ConfigCommands, ViewOnFirstRunShowsNewFile) {
    auto r = Run({"config", "view"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Configuration file '" + ConfigFile().string() +
                         "' not found and was created\n"
                         "defaultserver: \"\"\n"
                         "lang: en-AU\n"
                         "servers: []\n"
                         "\n");
}

TEST_F(ConfigCommands, ViewMasksEveryAccessKey) {
    WriteConfig("");
    Add("a", "http://h1", "supersecretkey-1234");
    Add("b", "http://h2", "tiny");
    auto r = Run({"config", "view"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("supersecretkey"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("access_key: ***************1234\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("access_key: ****\n"), std::string::npos) << r.out;
}

TEST_F(ConfigCommands, ViewOfJsonConfigMasksEscapedKeys) {
    testsupport::TempDir dir;
    auto path = (dir / "c.json").string();
    testsupport::WriteFile(path, "{}");
    auto add = Run({"--config", path, "config", "add", "--name", "j", "--address", "http://h",
                    "--access-key", "key<with>&marks", "--skip-health-check"});
    ASSERT_EQ(add.status, 0) << add.err;
    auto r = Run({"config", "view", "--config", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("with"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("u003c"), std::string::npos) << r.out;
}

TEST_F(ConfigCommands, ViewMasksKeysEscapedByTheFileFormat) {
    testsupport::TempDir dir;
    for (const char* ext : {"yaml", "hcl", "toml", "properties", "ini"}) {
        auto path = (dir / (std::string("c.") + ext)).string();
        testsupport::WriteFile(path, "");
        auto add = Run({"--config", path, "config", "add", "--name", "s", "--address", "http://h",
                        "--access-key", "SECRET\\${x}\t-1234", "--skip-health-check"});
        ASSERT_EQ(add.status, 0) << add.err;
        auto r = Run({"--config", path, "config", "view"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("SECRET"), std::string::npos) << ext << "\n" << r.out;
        EXPECT_NE(r.out.find("*************1234"), std::string::npos) << ext << "\n" << r.out;
    }
}

}  // namespace
