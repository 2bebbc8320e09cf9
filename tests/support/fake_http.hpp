// Test support: an HTTP client that answers from a script instead of the network, and records
// every request it was given. Hand it to the request layer through rest::Env.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "http/http.hpp"
#include "util/reason_phrase.hpp"

namespace testsupport {

class FakeHttp : public http::Client {
  public:
    // Answers one request: a response, or a transport error.
    using Handler = std::function<util::Result<http::Response>(const http::Request&)>;

    // Every request gets a "200 OK" with an empty body unless a handler says otherwise.
    FakeHttp() = default;
    explicit FakeHttp(Handler handler) : handler_(std::move(handler)) {}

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
        {
            std::lock_guard<std::mutex> lock(mu_);
            requests_.push_back(copy);
        }
        if (!handler_) return Reply(200, "");
        return handler_(copy);
    }

    std::vector<http::Request> Requests() const {
        std::lock_guard<std::mutex> lock(mu_);
        return requests_;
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
    Handler handler_;
    mutable std::mutex mu_;
    std::vector<http::Request> requests_;
};

// A client answering from rules: the last rule whose method and URL suffix match a request
// answers it; a request that matches none gets 404.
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
