#include "cmd/deploy_report.hpp"

#include "cmd/request_inputs.hpp"
#include "i18n/i18n.hpp"
#include "util/fd_stream.hpp"
#include "util/printable.hpp"
#include "util/shell_quote.hpp"

namespace cmdcommon {

using i18n::T;

namespace {

// The most bytes of a server name or path shown in a suggested command.
constexpr std::size_t kShownArgumentBytes = 4096;

}  // namespace

std::string TargetArguments(const cli::FlagSet& flags) {
    std::string args;
    for (const char* name : {"server", "config"}) {
        const std::string value = GivenText(flags, name).value_or("");
        if (value.empty()) continue;
        args += std::string(" --") + name + " " +
                util::ShellQuote(util::Printable(value, kShownArgumentBytes));
    }
    return args;
}

DeployReport::DeployReport(bool active) {
    if (active) signals_.emplace();
}

void DeployReport::Update(const std::string& what, const std::string& removeCommand) {
    what_ = what;
    remove_ = removeCommand;
    if (signals_) signals_->Set(text(T("Interrupted.")));
}

std::string DeployReport::text(const std::string& lead) const {
    if (what_.empty()) return "";
    return lead + " " + what_ + "\n" + T("To remove it, run:\n\t %s\n", remove_);
}

void DeployReport::Finish(std::ostream& out, std::ostream& err) const {
    if (!signals_ || !util::OutputFailed(out)) return;
    err << text(T("Standard output failed during the run, which went on to its end."));
}

}  // namespace cmdcommon
