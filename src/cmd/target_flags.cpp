/*
 * Registers the target flags on a command's flag set, taking only their help texts from the
 * caller.
 */
#include "cmd/target_flags.hpp"

namespace cmdcommon {

void AddTargetFlags(cli::FlagSet& flags, const TargetFlagTexts& texts) {
    flags.Bool("dry-run", "d", false, texts.dryRun);
    if (!texts.allServers.empty()) flags.Bool("all-servers", "", false, texts.allServers);
    // --server defaults to empty text and has no shorthand, so only --dry-run can be written as a
    // single letter.
    flags.String("server", "", "", texts.server);
}

}  // namespace cmdcommon
