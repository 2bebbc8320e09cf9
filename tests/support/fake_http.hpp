// Test support: an HTTP client that answers from canned responses without a network and records
// every request it was asked to send, for in-process tests of the request layer and commands.
#pragma once

#include <string>
#include <vector>

#include "http/http.hpp"

namespace testsupport {

class FakeHttpClient : public http::Client {
  public:
    struct Canned {
        std::string method;
        std::string urlSuffix;  // matched against the end of the request URL
        int code = 200;
        std::string statusText;
        std::string body;
        std::string transportError;  // when set, the call fails with this text instead
    };

    // Answers `method` requests whose URL ends with `urlSuffix`. Later rules win over earlier
    // ones. Requests that match no rule get a 404 answer.
    void Answer(std::string method, std::string urlSuffix, int code, std::string body,
                std::string statusText = "") {
        if (statusText.empty()) statusText = std::to_string(code);
        rules_.push_back(Canned{std::move(method),
                                std::move(urlSuffix),
                                code,
                                std::move(statusText),
                                std::move(body),
                                {}});
    }
    void Fail(std::string method, std::string urlSuffix, std::string error) {
        rules_.push_back(
            Canned{std::move(method), std::move(urlSuffix), 0, {}, {}, std::move(error)});
    }

    util::Result<http::Response> Send(const http::Request& req) override {
        http::Request copy = req;
        copy.stream = nullptr;
        requests.push_back(std::move(copy));
        for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
            const bool suffix = req.url.size() >= it->urlSuffix.size() &&
                                req.url.compare(req.url.size() - it->urlSuffix.size(),
                                                it->urlSuffix.size(), it->urlSuffix) == 0;
            if (it->method != req.method || !suffix) continue;
            if (!it->transportError.empty()) return util::Error{it->transportError};
            http::Response resp;
            resp.code = it->code;
            resp.statusText = it->statusText;
            resp.body = it->body;
            return resp;
        }
        http::Response notFound;
        notFound.code = 404;
        notFound.statusText = "404 Not Found";
        notFound.body = R"({"error":"no canned answer"})";
        return notFound;
    }

    // Every request sent, in order (bodies from memory only).
    std::vector<http::Request> requests;

  private:
    std::vector<Canned> rules_;
};

}  // namespace testsupport
