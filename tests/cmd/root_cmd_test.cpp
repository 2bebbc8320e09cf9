// The root of the tool's command tree: the groups it lists before they are built.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cmd/root.hpp"
#include "fake_http.hpp"
#include "i18n/i18n.hpp"
#include "process.hpp"
#include "util/clock.hpp"

namespace {

struct Summary {
    std::string use, shortDesc;
    std::vector<std::string> aliases;
    bool hidden = false, listed = false;
    bool operator==(const Summary&) const = default;
};

Summary SummaryOf(const cli::Command& c) {
    return {c.use, c.shortDesc, c.aliases, c.hidden, c.IsListed()};
}

// The summary a group is listed with before it is built (help, completion, suggestions) must be
// what the built group says of itself.
TEST(RootCommand, GroupSummariesMatchTheBuiltGroups) {
    testsupport::FakeHttp http;
    util::ManualClock clock;
    rest::Env env{&http, &clock};
    auto root = rootcmd::NewVRXClientCommand(env);
    std::vector<Summary> before;
    for (const auto& c : root->Summaries()) before.push_back(SummaryOf(*c));
    std::vector<Summary> after;
    for (const auto& c : root->Commands()) after.push_back(SummaryOf(*c));
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].use, after[i].use);
        EXPECT_EQ(before[i], after[i]) << after[i].use;
    }
    std::vector<std::string> names;
    for (const auto& c : root->Commands()) names.push_back(c->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"config", "capabilities", "application", "version",
                                               "quickdeploy", "__manpages"}));
}

// Runs in one process (the tests, the fuzzer) each read their own configuration file, and the
// language one of them selects ends with it.
TEST(RootCommand, EachRunHasItsOwnRegistryAndLanguage) {
    testsupport::TempDir dir;
    const std::string first = (dir / "first.yaml").string(),
                      second = (dir / "second.yaml").string();
    testsupport::WriteFile(first,
                           "defaultserver: one\nlang: fr-CA\nservers:\n"
                           "    - name: one\n      address: http://one.test\n"
                           "      access_key: key-of-one\n");
    testsupport::WriteFile(second,
                           "defaultserver: two\nservers:\n"
                           "    - name: two\n      address: http://two.test\n"
                           "      access_key: key-of-two\n");
    testsupport::FakeHttp http;
    util::ManualClock clock;
    const rest::Env env{&http, &clock};
    const std::string before = i18n::Selected();

    auto run = [&](const std::string& config) {
        std::istringstream in;
        std::ostringstream out, err;
        EXPECT_EQ(
            rootcmd::RunVrxClient({"config", "list", "--config", config}, {in, out, err}, env), 0)
            << err.str();
        return out.str();
    };
    const std::string listed = run(first);
    EXPECT_NE(listed.find("one.test"), std::string::npos) << listed;
    EXPECT_EQ(i18n::Selected(), before);
    const std::string other = run(second);
    EXPECT_NE(other.find("two.test"), std::string::npos) << other;
    EXPECT_EQ(other.find("one.test"), std::string::npos) << other;
    EXPECT_EQ(i18n::Selected(), before);
}

}  // namespace
