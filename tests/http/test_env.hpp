// Saves and clears the environment variables that steer the HTTP client, restoring them after
// the test.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace testhttp {

// Construction saves each listed variable and unsets it, so every test starts with none of them
// set; destruction walks the saved map and puts back each value, or unsets the variable again.
class ClientEnv {
  public:
    ClientEnv() {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            // A std::nullopt marks a variable that was unset, which the destructor keeps apart
            // from one set to an empty string so it never restores an unset variable as empty.
            saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
            ::unsetenv(name);
        }
    }
    ~ClientEnv() {
        for (const auto& [name, v] : saved_) {
            if (v) {
                ::setenv(name.c_str(), v->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    ClientEnv(const ClientEnv&) = delete;
    ClientEnv& operator=(const ClientEnv&) = delete;

    // Set overwrites the variable; only names in kNames are restored afterwards, so a test should
    // set only listed variables.
    static void Set(const char* name, const std::string& value) {
        ::setenv(name, value.c_str(), 1);
    }

  private:
    static constexpr const char* kNames[] = {"http_proxy",   "HTTP_PROXY",     "https_proxy",
                                             "HTTPS_PROXY",  "no_proxy",       "NO_PROXY",
                                             "all_proxy",    "ALL_PROXY",      "SSL_CERT_FILE",
                                             "SSL_CERT_DIR", "REQUEST_METHOD", "CURL_CA_BUNDLE"};
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace testhttp
