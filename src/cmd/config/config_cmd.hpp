// The `config` command group: register, delete, list, view servers and choose the default.
#pragma once

#include <memory>
#include <string>

#include "cli/command.hpp"
#include "util/error.hpp"

namespace configcmd {

std::unique_ptr<cli::Command> NewCmdConfig();

}  // namespace configcmd
