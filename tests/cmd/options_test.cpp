// Verbs read their flags once into options and run from them: the flags are tested by reading
// them from the command's own flag set, and the run from options built by hand.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cmd/application/application_cmd.hpp"
#include "cmd/version/version_cmd.hpp"
#include "config/config.hpp"
#include "fake_http.hpp"

namespace {

TEST(Options, DeleteReadsItsFlagsOnce) {
    config::Configuration registry;
    rest::Env env;
    env.config = &registry;
    auto app = applicationcmd::NewCmdApplicationDelete(env);
    ASSERT_TRUE(app->Flags()
                    .Parse({"--delete-all", "--skip-confirmation", "--force", "-n", "X", "-d",
                            "--server", "s"})
                    .ok());
    applicationcmd::DeleteOptions a = applicationcmd::ReadDelete(app->Flags(), env).value();
    EXPECT_TRUE(a.all && a.skipConfirmation && a.force);
    EXPECT_EQ(a.names.name, "X");  // lower-cased only when the request is built
    EXPECT_TRUE(a.target.dryRun);
    EXPECT_EQ(a.target.server, "s");
    EXPECT_EQ(a.target.registry, &registry);

    auto ver = versioncmd::NewCmdVersionDelete(env);
    ASSERT_TRUE(ver->Flags().Parse({"-a", "App", "--delete-all=false", "-f", "v.json"}).ok());
    versioncmd::DeleteOptions v = versioncmd::ReadDelete(ver->Flags(), env).value();
    EXPECT_FALSE(v.all);
    EXPECT_FALSE(v.skipConfirmation);
    EXPECT_EQ(v.named.application, "App");
    EXPECT_EQ(v.named.names.file, "v.json");
    EXPECT_FALSE(v.named.names.name.has_value());
}

// A delete of everything that is not confirmed ends with the fatal check's outcome and sends
// nothing; confirmed, it sends the one request and succeeds.
TEST(Options, DeleteAllRunsFromOptionsAndAsksFirst) {
    config::Configuration registry;
    registry.Servers.push_back({"main", "http://main.test", "key"});
    registry.DefaultServer = "main";
    testsupport::FakeHttp http;
    rest::Env env;
    env.client = &http;
    env.config = &registry;
    versioncmd::DeleteOptions options{
        {rest::Target{std::nullopt, false, false, &registry}, "app", {}}, true, false};
    struct Case {
        std::string answer;
        int status;
        std::string errEnd;
    } cases[] = {{"n\n", 1, "Error: command cancelled\n"}, {"y\n", 0, "\n"}};
    http.Answer("DELETE", "/api/v1/application/app/v1/versionsAll", 200, "{}");
    for (const Case& c : cases) {
        std::istringstream in(c.answer);
        std::ostringstream out, err;
        cli::Outcome o = versioncmd::RunDelete(options, env, {in, out, err});
        EXPECT_EQ(o.status, c.status) << c.answer;
        EXPECT_TRUE((err.str() + o.errText).ends_with(c.errEnd)) << err.str() << o.errText;
    }
    EXPECT_EQ(http.Requests().size(), 1u);
}

}  // namespace
