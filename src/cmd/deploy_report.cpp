/*
 * Keeps the deploy's account as an ordered list of keyed entries and renders it as text, with one
 * suggested command or one escaped list of values per entry. Each Set or Remove renders the
 * account again under an "Interrupted." lead and hands it to the signal report, so a signal at any
 * moment prints the latest state. AddTo, FellShort and Finish print the same text under their own
 * leads, and only for an active report. A command is suggested only when every value has a
 * HintWord; otherwise the values are listed for the user to type.
 */
#include "cmd/deploy_report.hpp"

#include <algorithm>

#include "cmd/request_inputs.hpp"
#include "i18n/i18n.hpp"
#include "util/fd_stream.hpp"
#include "util/printable.hpp"
#include "util/quote.hpp"
#include "util/shell_quote.hpp"

namespace cmdcommon {

using i18n::T;

namespace {

// The most bytes of a name or path shown in a suggested command.
constexpr std::size_t kShownArgumentBytes = 4096;

}  // namespace

// The two names are walked in fixed order, so --server always comes before --config; a flag given
// with an empty value counts as absent and adds no words.
FlagWords TargetWords(const cli::FlagSet& flags) {
    FlagWords words;
    for (const char* name : {"server", "config"}) {
        const std::string value = GivenText(flags, name).value_or("");
        if (!value.empty()) words.emplace_back(std::string("--") + name, value);
    }
    return words;
}

// The server comes from the fan-out rather than from the flag, so it is always the first pair even
// when --server was not given.
FlagWords ServerWords(const cli::FlagSet& flags, const std::string& server) {
    FlagWords words{{"--server", server}};
    const std::string config = GivenText(flags, "config").value_or("");
    if (!config.empty()) words.emplace_back("--config", config);
    return words;
}

std::optional<std::string> HintWord(const std::string& value) {
    // Comparing with Printable's output rejects any value that it would alter, so a hint never
    // shows a name other than the real one.
    if (util::Printable(value, kShownArgumentBytes) != value) return std::nullopt;
    return util::PortableShellWord(value);
}

std::optional<std::string> HintFlags(const FlagWords& flags) {
    std::string text;
    for (const auto& [flag, value] : flags) {
        std::optional<std::string> word = HintWord(value);
        if (!word) return std::nullopt;
        text += " " + flag + " " + *word;
    }
    return text;
}

std::string EscapedFlags(const FlagWords& flags) {
    std::string text;
    for (const auto& [flag, value] : flags) {
        if (!text.empty()) text += ", ";
        text += flag + " " + util::Quote(util::Printable(value, kShownArgumentBytes));
    }
    return text;
}

DeployReport::DeployReport(bool active) {
    // The InterruptReport exists only for an active report, and every printing method tests its
    // presence, so an inactive report prints nothing.
    if (active) signals_.emplace();
}

void DeployReport::Set(const std::string& key, Left entry) {
    // A linear search keeps insertion order, which is the order Text prints, and a key set again
    // keeps its first place: Set a, Set b, Set a prints a, then b.
    auto at = std::find_if(entries_.begin(), entries_.end(),
                           [&](const auto& e) { return e.first == key; });
    if (at != entries_.end()) {
        at->second = std::move(entry);
    } else {
        entries_.emplace_back(key, std::move(entry));
    }
    publish();
}

void DeployReport::Remove(const std::string& key) {
    std::erase_if(entries_, [&](const auto& e) { return e.first == key; });
    publish();
}

void DeployReport::publish() {
    if (signals_) signals_->Set(Text(T("Interrupted.")));
}

std::string DeployReport::Text(const std::string& lead) const {
    if (entries_.empty()) return "";
    std::string text = lead;
    bool first = true;
    for (const auto& [key, left] : entries_) {
        // Only the first entry goes on the lead's line after a space; each later entry starts on
        // the line after the previous advice.
        text += (first ? " " : "") + left.what + "\n";
        first = false;
        const bool remove = left.advice == Left::Advice::Remove;
        if (std::optional<std::string> flags = HintFlags(left.flags)) {
            const std::string command = left.command + *flags;
            text += remove ? T("To remove it, run:\n\t %s\n", command)
                           : T("To see whether it exists, run:\n\t %s\n", command);
        } else {
            // Pasted into some shell, any command line with these values would pass other
            // words, or run something: the user types them.
            const std::string values = EscapedFlags(left.flags);
            text += remove ? T("No command line can carry its names safely in every shell: "
                               "remove it by hand (%s).\n",
                               values)
                           : T("No command line can carry its names safely in every shell: "
                               "check by hand whether it exists (%s).\n",
                               values);
        }
    }
    return text;
}

void DeployReport::AddTo(util::ExitRequest& exit) const {
    if (!signals_) return;
    exit.stderrText += Text(T("The deploy did not complete."));
}

void DeployReport::FellShort(std::ostream& err) const {
    if (!signals_) return;
    err << Text(T("The deploy did not complete on every server."));
}

void DeployReport::Finish(std::ostream& out, std::ostream& err) const {
    if (!signals_ || !util::OutputFailed(out)) return;
    err << Text(T("Standard output failed during the run, which went on to its end."));
}

}  // namespace cmdcommon
