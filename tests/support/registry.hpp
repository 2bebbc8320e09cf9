// The registry of a request test: a configuration file loaded as a run loads it, and handed to
// the requests as a run hands it (the `config` of their Env).
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "config/config.hpp"
#include "rest/env.hpp"

namespace testsupport {

// Loads the configuration file at `path` into `registry` and makes it the configuration of
// `env`. A file that does not load fails the test (check with ASSERT_NO_FATAL_FAILURE).
inline void LoadRegistry(const std::string& path, config::Configuration& registry, rest::Env& env) {
    std::ostringstream notices;
    auto loaded = config::Load(path, notices);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    registry = std::move(loaded).value();
    env.config = &registry;
}

}  // namespace testsupport
