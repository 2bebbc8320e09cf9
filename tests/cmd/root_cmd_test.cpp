// The root of the tool's command tree: the groups it lists before they are built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/root.hpp"
#include "fake_http.hpp"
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

}  // namespace
