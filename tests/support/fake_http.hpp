// Test support: the one HTTP client of the tests that answers instead of the network (from rules
// or a handler) and records every request it was given. Hand it to the request layer through
// rest::Env.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/http.hpp"
#include "util/reason_phrase.hpp"

namespace testsupport {

// Answers from rules, from a handler, or both: the last rule (Answer, Fail) whose method and URL
// suffix match a request, and that has not answered yet, answers it. A rule answers once unless
// it was given to repeat (AnswerEach): a request that matches only rules that have answered is a
// duplicated request and fails the test (answered with 404). A request that no rule matches goes
// to the handler. Without a handler, every request gets "200 OK" with an empty body while no rule
// was given; once rules are given, a request that matches none fails the test (it was not
// expected) and gets 404.
class FakeHttp : public http::Client {
  public:
    // Answers one request: a response, or a transport error.
    using Handler = std::function<util::Result<http::Response>(const http::Request&)>;

    FakeHttp() = default;
    explicit FakeHttp(Handler handler) : handler_(std::move(handler)) {}
    FakeHttp(const FakeHttp&) = delete;
    FakeHttp& operator=(const FakeHttp&) = delete;

    // A rule (other than Allow's) that no request used was an expectation the code under test did
    // not meet.
    ~FakeHttp() override {
        for (const Rule& rule : rules_) {
            if (!rule.used && !rule.mayGoUnused) {
                ADD_FAILURE() << "no request used the rule for " << rule.method << " ..."
                              << rule.urlSuffix;
            }
        }
    }

    // Answers the next `method` request whose URL ends with `urlSuffix` ("" matches every URL)
    // with `code` and `body`, once; the status text is `statusText`, or the code alone when empty.
    void Answer(std::string method, std::string urlSuffix, int code, std::string body,
                std::string statusText = "") {
        if (statusText.empty()) statusText = std::to_string(code);
        std::lock_guard<std::mutex> lock(mu_);
        rules_.push_back(Rule{std::move(method),
                              std::move(urlSuffix),
                              code,
                              std::move(statusText),
                              std::move(body),
                              {}});
    }
    // Like Answer, for every such request however many are sent (a poll, a fan-out, a handler's
    // duty): sending it again is expected.
    void AnswerEach(std::string method, std::string urlSuffix, int code, std::string body,
                    std::string statusText = "") {
        Answer(std::move(method), std::move(urlSuffix), code, std::move(body),
               std::move(statusText));
        std::lock_guard<std::mutex> lock(mu_);
        rules_.back().repeat = true;
    }
    // Like Answer, for a request the code under test may or may not send (a fixture's default);
    // it still answers once.
    void Allow(std::string method, std::string urlSuffix, int code, std::string body) {
        Answer(std::move(method), std::move(urlSuffix), code, std::move(body));
        std::lock_guard<std::mutex> lock(mu_);
        rules_.back().mayGoUnused = true;
    }
    // Fails such a request without an answer, with the transport error `error` (once).
    void Fail(std::string method, std::string urlSuffix, std::string error) {
        std::lock_guard<std::mutex> lock(mu_);
        rules_.push_back(
            Rule{std::move(method), std::move(urlSuffix), 0, {}, {}, std::move(error)});
    }

    util::Result<http::Response> Send(const http::Request& req) override {
        http::Request copy = req;
        std::string streamed;
        if (copy.stream) {
            // Read a streamed body to its end, as the network client would.
            char buf[4096];
            for (;;) {
                auto n = copy.stream(buf, sizeof buf);
                if (!n) return n.error();
                if (*n == 0) break;
                streamed.append(buf, *n);
            }
            copy.stream = nullptr;
            copy.body = streamed;
        }
        std::optional<Rule> rule;
        bool haveRules = false;
        bool duplicated = false;
        {
            std::lock_guard<std::mutex> lock(mu_);
            requests_.push_back(copy);
            haveRules = !rules_.empty();
            for (auto it = rules_.rbegin(); it != rules_.rend() && !rule; ++it) {
                if (it->method != req.method || !req.url.ends_with(it->urlSuffix)) continue;
                if (it->used && !it->repeat) {
                    duplicated = true;
                    continue;
                }
                it->used = true;
                rule = *it;
            }
        }
        if (!rule && duplicated) {
            ADD_FAILURE() << "duplicated request: " << req.method << " " << req.url
                          << " (its rule answers once)";
            return http::Response{404, "404 Not Found", R"({"error":"answered already"})", {}};
        }
        if (rule) {
            if (!rule->transportError.empty()) return util::Error{rule->transportError};
            return http::Response{rule->code, rule->statusText, rule->body, {}};
        }
        if (handler_) return handler_(copy);
        if (!haveRules) return Reply(200, "");
        ADD_FAILURE() << "unexpected request: " << req.method << " " << req.url;
        return http::Response{404, "404 Not Found", R"({"error":"no canned answer"})", {}};
    }

    // Every request sent, in order (a streamed body read into `body`).
    std::vector<http::Request> Requests() const {
        std::lock_guard<std::mutex> lock(mu_);
        return requests_;
    }
    void ClearRequests() {
        std::lock_guard<std::mutex> lock(mu_);
        requests_.clear();
    }

    // A reply with the standard reason phrase of its code.
    static http::Response Reply(int code, std::string body) {
        http::Response r;
        r.code = code;
        r.statusText = std::to_string(code) + " " + std::string(util::ReasonPhrase(code));
        r.body = std::move(body);
        return r;
    }

  private:
    struct Rule {
        std::string method;
        std::string urlSuffix;
        int code = 200;
        std::string statusText;
        std::string body;
        std::string transportError;  // when set, the call fails with this text instead
        bool mayGoUnused = false;
        bool repeat = false;  // answers every matching request, not only the first
        bool used = false;
    };

    Handler handler_;
    mutable std::mutex mu_;
    std::vector<Rule> rules_;
    std::vector<http::Request> requests_;
};

}  // namespace testsupport
