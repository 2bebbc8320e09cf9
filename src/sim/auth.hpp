// Basic authorisation of the emulated server: user "admin" with the server's access key.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace sim {

// A fresh access key: 24 bytes from the operating system's secure random source, as 48
// lower-case hexadecimal digits.
util::Result<std::string> GenerateAccessKey();

class Credentials {
  public:
    explicit Credentials(std::string_view accessKey);

    // Whether an Authorization header value carries user "admin" and the access key. The
    // comparison takes the same time wherever a wrong credential differs.
    bool Accepts(std::string_view authorization) const;

  private:
    std::array<unsigned char, 32> expected_{};  // SHA-256 of "admin:" + key
};

}  // namespace sim
