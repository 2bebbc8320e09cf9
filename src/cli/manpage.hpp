// Manual pages generated from the command tree: one page in section 1 per command that a user can
// run or list, and per hidden command that asks for one (Command::pageWhenHidden), named after the
// command's path with dashes ("vrx-client-config-add.1"), with its name, synopsis, description,
// options (with their defaults), global options and related pages: the parent's, the
// subcommands', and on the root's page those of the hidden commands that have one.
#pragma once

#include <memory>
#include <string>

#include "cli/command.hpp"
#include "util/error.hpp"

namespace cli {

struct ManHeader {
    std::string source;                    // the footer's left part, e.g. "vrx-client 1.0.1"
    std::string manual = "User Commands";  // the header's centre
    std::string date;                      // the footer's centre; empty for none
};

// The page of `cmd`, in the man(7) macro language.
std::string ManPage(Command& cmd, const ManHeader& header);

// Writes the pages of every command of the tree below `root` (hidden ones left out but for those
// that ask for a page) into the
// folder `dir`, which is created when missing. Returns the first write error.
util::Status WriteManPages(Command& root, const std::string& dir, const ManHeader& header);

// A hidden command "__manpages DIR" that writes the pages of its tree into DIR.
std::unique_ptr<Command> NewManPagesCommand(ManHeader header);

}  // namespace cli
