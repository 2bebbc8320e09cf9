// Completion of server, application and version names: what is asked of which server, within
// what time, and that failures stay silent.
#include "cmd/complete_names.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/complete.hpp"
#include "fake_http.hpp"
#include "http/http.hpp"

namespace {

namespace fs = std::filesystem;

// A tree like the tool's: a persistent --config, commands with --server, an application
// command completing --name and a version command completing --name from --application.
struct NamesTree {
    // Every request is answered with `answer`; the client records what was asked.
    util::Result<http::Response> answer = http::Response{200, "200 OK", "[]", {}};
    testsupport::FakeHttp client{[this](const http::Request&) { return answer; }};
    std::unique_ptr<cli::Command> root = std::make_unique<cli::Command>();
    std::string configPath;
    fs::path dir = fs::temp_directory_path() / ("complete_names_" + std::to_string(::getpid()));

    NamesTree() {
        fs::create_directories(dir);
        std::ofstream(dir / "c.yaml")
            << "defaultserver: dev\nservers:\n"
               "  - {name: prod, address: \"https://p.example\", access_key: k1}\n"
               "  - {name: dev, address: \"http://127.0.0.1:9/\", access_key: k2}\n";
        rest::Env env{&client, &util::SystemClock()};
        root->use = "tool";
        root->run = [](cli::Command&, const cli::Args&) {};
        root->PersistentFlags().StringVar(&configPath, "config", "", "", "Config");
        auto app = std::make_unique<cli::Command>();
        app->use = "app";
        app->run = [](cli::Command&, const cli::Args&) {};
        app->Flags().String("server", "", "", "Server");
        app->Flags().String("name", "", "", "Name");
        app->RegisterFlagCompletion("name", completenames::ApplicationNames(env));
        root->AddCommand(std::move(app));
        auto ver = std::make_unique<cli::Command>();
        ver->use = "ver";
        ver->run = [](cli::Command&, const cli::Args&) {};
        ver->Flags().String("server", "", "", "Server");
        ver->Flags().String("application", "", "", "Application");
        ver->Flags().String("name", "", "", "Name");
        ver->RegisterFlagCompletion("name", completenames::VersionNames(env, "application"));
        root->AddCommand(std::move(ver));
        completenames::RegisterRootCompletions(*root);
    }
    ~NamesTree() { fs::remove_all(dir); }

    std::string Complete(std::vector<std::string> words, bool namedConfig = true) {
        std::vector<std::string> line;
        if (namedConfig) line = {"--config", (dir / "c.yaml").string()};
        line.insert(line.end(), words.begin(), words.end());
        std::istringstream in;
        std::ostringstream out, err;
        std::vector<std::string> args{"__complete"};
        args.insert(args.end(), line.begin(), line.end());
        cli::Execute(*root, args, util::Streams{in, out, err});
        EXPECT_EQ(err.str(), "");
        return out.str();
    }
};

TEST(CompleteNames, ServersComeFromTheConfigurationNamedOnTheLine) {
    NamesTree t;
    EXPECT_EQ(t.Complete({"app", "--server", ""}),
              "prod\thttps://p.example\ndev\thttp://127.0.0.1:9/\n:4\n");
    EXPECT_EQ(t.Complete({"app", "--server=p"}), "--server=prod\thttps://p.example\n:4\n");
    EXPECT_TRUE(t.client.Requests().empty()) << "server names need no request";
}

// Without --config, the file in the default location is read, found as every command finds it:
// by extension in a fixed order, else a plain `config` file read as YAML. Nothing is created.
TEST(CompleteNames, ServersComeFromTheDefaultFileInEveryName) {
    NamesTree t;
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", t.dir.c_str(), 1);
    const fs::path folder = t.dir / "vrx-client";
    fs::create_directories(folder);

    EXPECT_EQ(t.Complete({"app", "--server", ""}, false), ":4\n");
    EXPECT_TRUE(fs::is_empty(folder)) << "completion creates no configuration file";

    std::ofstream(folder / "config") << "servers:\n  - {name: plain, address: \"http://h\"}\n";
    EXPECT_EQ(t.Complete({"app", "--server", ""}, false), "plain\thttp://h\n:4\n");
    std::ofstream(folder / "config.ini") << "[servers.0]\nname = ini\naddress = http://i\n";
    std::ofstream(folder / "config.json")
        << R"({"servers": [{"name": "js", "address": "http://j"}]})";
    EXPECT_EQ(t.Complete({"app", "--server", ""}, false), "js\thttp://j\n:4\n");
    fs::remove(folder / "config.json");
    EXPECT_EQ(t.Complete({"app", "--server", ""}, false), "ini\thttp://i\n:4\n");

    if (saved) {
        ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

TEST(CompleteNames, ServerAddressesShowNoPassword) {
    NamesTree t;
    std::ofstream(t.dir / "c.yaml")
        << "servers:\n"
           "  - {name: pw, address: \"http://admin:s3cret@127.0.0.1:9\", access_key: k1}\n"
           "  - {name: at, address: \"https://u:p@ss:w%40rd@h/api?x=a:b@c\", access_key: k2}\n"
           "  - {name: \"tab\\tname\", address: \"http://h\", access_key: k3}\n";
    EXPECT_EQ(t.Complete({"app", "--server", ""}),
              "pw\thttp://admin:***@127.0.0.1:9\nat\thttps://u:***@h/api?x=a:b@c\n:4\n");
}

TEST(CompleteNames, ApplicationsAreListedByTheTargetServerWithinTwoSeconds) {
    NamesTree t;
    t.answer = http::Response{
        200, "200 OK", R"([{"name":"shop","status":"Running"},{"name":"blog"},7,"plain"])", {}};
    EXPECT_EQ(t.Complete({"app", "--name", ""}), "shop\tRunning\nblog\nplain\n:4\n");
    ASSERT_EQ(t.client.Requests().size(), 1u);
    const http::Request req = t.client.Requests()[0];
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.url, "http://127.0.0.1:9/api/v1/application");  // the default server
    EXPECT_EQ(req.timeout, std::chrono::milliseconds(2000));
    ASSERT_NE(req.GetHeader("Authorization"), nullptr);
    EXPECT_EQ(*req.GetHeader("Authorization"), http::BasicAuth("admin", "k2"));

    EXPECT_EQ(t.Complete({"app", "--server", "prod", "--name", "s"}), "shop\tRunning\n:4\n");

    // A name holding a tab cannot be told from its description: it is left out.
    t.answer =
        http::Response{200,
                       "200 OK",
                       R"([{"name":"a\tb","status":"x"},"c\td",{"name":"ok","status":"s\tt"}])",
                       {}};
    EXPECT_EQ(t.Complete({"app", "--name", ""}), "ok\ts\\tt\n:4\n");
    EXPECT_EQ(t.client.Requests().back().url, "https://p.example/api/v1/application");
}

// A Tab press reads at most 4 MiB of a list, and picks the names out of the text instead of
// decoding it: a longer list offers nothing rather than taking gigabytes and minutes.
TEST(CompleteNames, AListLongerThanTheBoundOffersNothing) {
    constexpr std::size_t kBound = std::size_t{4} << 20;
    NamesTree t;
    const std::string head = R"([{"name":"zebra","status":"Ready"})";
    const std::string element = R"(,{"name":"app-00000000","status":"Running","spec":{"x":[1,2]}})";
    std::string list = head;
    while (list.size() + element.size() + 1 <= kBound) list += element;
    list += std::string(kBound - 1 - list.size(), ' ') + "]";
    ASSERT_EQ(list.size(), kBound);

    t.answer = http::Response{200, "200 OK", list, {}};
    EXPECT_EQ(t.Complete({"app", "--name", "z"}), "zebra\tReady\n:4\n");
    ASSERT_EQ(t.client.Requests().size(), 1u);
    EXPECT_EQ(t.client.Requests()[0].maxBodyBytes, kBound) << "the client is told the bound";

    t.answer = http::Response{200, "200 OK", list + " ", {}};
    EXPECT_EQ(t.Complete({"app", "--name", "z"}), ":4\n");
    t.answer = http::Response{200, "200 OK", "[\"zebra\"," + std::string(kBound, ' ') + "]", {}};
    EXPECT_EQ(t.Complete({"ver", "--application", "a", "--name", ""}), ":4\n");
    EXPECT_EQ(t.client.Requests().back().maxBodyBytes, kBound);
}

TEST(CompleteNames, VersionsOfTheApplicationGivenOnTheLine) {
    NamesTree t;
    t.answer = http::Response{200, "200 OK", R"([{"name":"v1","status":"Ready"}])", {}};
    EXPECT_EQ(t.Complete({"ver", "--name", ""}), ":4\n");
    EXPECT_TRUE(t.client.Requests().empty()) << "no application given: nothing to ask";
    EXPECT_EQ(t.Complete({"ver", "--application", "my app/x", "--name", ""}), "v1\tReady\n:4\n");
    ASSERT_EQ(t.client.Requests().size(), 1u);
    EXPECT_EQ(t.client.Requests()[0].url,
              "http://127.0.0.1:9/api/v1/application/my%20app%2Fx/v1/versions");
}

TEST(CompleteNames, FailuresCompleteNothingAndPrintNothing) {
    struct Case {
        const char* what;
        util::Result<http::Response> answer;
    };
    const std::vector<Case> cases = {
        {"unreachable", util::Error{"Get \"http://127.0.0.1:9/api/v1/application\": refused"}},
        {"refused", http::Response{401, "401 Unauthorized", R"({"error":"no"})", {}}},
        {"not a list", http::Response{200, "200 OK", R"({"name":"x"})", {}}},
        {"not JSON", http::Response{200, "200 OK", "<html>", {}}},
        {"a list cut short", http::Response{200, "200 OK", R"([{"name":"a"},{"name":"b")", {}}},
        {"a list with garbage after it", http::Response{200, "200 OK", R"(["a"] ["b"])", {}}},
    };
    for (const auto& c : cases) {
        NamesTree t;
        t.answer = c.answer;
        EXPECT_EQ(t.Complete({"app", "--name", ""}), ":4\n") << c.what;
    }
    NamesTree unknown;
    EXPECT_EQ(unknown.Complete({"app", "--server", "nope", "--name", ""}), ":4\n");
    EXPECT_TRUE(unknown.client.Requests().empty());
}

}  // namespace
