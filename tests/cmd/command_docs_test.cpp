// What the tool's own help and man pages tell a user about its commands: the limits a flag's help
// names are those the command uses, and the example command lines can be copied as they stand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cmd_fixture.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::FakeHttp;

class CommandDocs : public cmdtest::CommandTest {
  protected:
    FakeHttp http;

    // The text of the man page of `page` as the tool writes it.
    std::string ManPage(const std::string& page) {
        const std::string folder = (dir / "man").string();
        cmdtest::RunResult r = Run(http, {"__manpages", folder});
        EXPECT_EQ(r.status, 0) << r.err;
        return testsupport::ReadFile(folder + "/" + page + ".1");
    }
};

// Without --timeout, version create waits up to 600 seconds and quickdeploy's three waits up to
// 600, 7,200 and 180 seconds (the wait tests hold them to that); help and man page say so, not
// the flag's declared default of 1.
TEST_F(CommandDocs, TimeoutHelpNamesTheLimitsTheWaitsUse) {
    const std::string what =
        "The number of seconds to wait for the request to complete. If set to 0 the request will "
        "wait forever ";
    struct Case {
        std::vector<std::string> command;
        std::string page;
        std::string note;
    };
    const Case cases[] = {
        {{"version", "create"},
         "vrx-client-version-create",
         "(default 600; 0 waits without limit)"},
        {{"quickdeploy"},
         "vrx-client-quickdeploy",
         "(defaults: 600 for the build, 7200 for Running, 180 for the endpoints; 0 waits "
         "without limit)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.command;
        args.push_back("--help");
        cmdtest::RunResult help = Run(http, args);
        ASSERT_EQ(help.status, 0) << help.err;
        EXPECT_THAT(help.out, HasSubstr("      --timeout int  "));
        EXPECT_THAT(help.out, HasSubstr("   " + what + c.note + "\n")) << help.out;
        EXPECT_THAT(help.out, Not(HasSubstr("(default 1)"))) << help.out;

        const std::string page = ManPage(c.page);
        EXPECT_THAT(page,
                    HasSubstr(".TP\n\\fB\\-\\-timeout\\fR \\fIint\\fR\n" + what + c.note + "\n"))
            << page;
        EXPECT_THAT(page, Not(HasSubstr("(default 1)"))) << page;
    }
}

// Double and single quotes pair up in every example command of every command's help, so that an
// example pasted into a shell runs instead of waiting for a closing quote.
TEST_F(CommandDocs, ExampleCommandLinesHaveNoStrayQuote) {
    auto root = rootcmd::NewVRXClientCommand(rest::Env{&http, &clock});
    int examples = 0;
    std::function<void(cli::Command&)> visit = [&](cli::Command& cmd) {
        std::size_t start = 0;
        const std::string& text = cmd.longDesc;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            const std::size_t at = line.find("vrx-client ");
            if (at == std::string::npos || line.find_first_not_of(" \t") != at) continue;
            ++examples;
            EXPECT_EQ(std::count(line.begin(), line.end(), '"') % 2, 0)
                << cmd.CommandPath() << ": " << line;
            EXPECT_EQ(std::count(line.begin(), line.end(), '\'') % 2, 0)
                << cmd.CommandPath() << ": " << line;
        }
        for (const auto& child : cmd.Commands()) visit(*child);
    };
    visit(*root);
    EXPECT_GE(examples, 20);

    // The line that had one.
    cmdtest::RunResult help = Run(http, {"version", "create", "--help"});
    EXPECT_THAT(help.out, HasSubstr("\n\tvrx-client version create --name <version-name> "
                                    "--application <application-name> --tag "
                                    "<registry/repo:tag>\n"));
}

}  // namespace
