// The completion callback `__complete`: works out what the word under the cursor is (a command
// name, a flag name, a flag's value or a positional argument) and lists its candidates; and the
// `completion` command that prints the shell scripts calling it.
#include "cli/complete.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "cli/shell_words.hpp"

namespace cli {
namespace {

bool StartsWith(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// A description fit for one candidate line: the first line of `text`, tabs made blanks.
std::string OneLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    for (char& c : line) {
        if (c == '\t' || c == '\r') c = ' ';
    }
    return line;
}

std::string Candidate(const std::string& value, const std::string& description) {
    std::string desc = OneLine(description);
    return desc.empty() ? value : value + "\t" + desc;
}

// The value of the environment variable ProgramVariable(root's name, suffix); empty when it is
// not set.
std::string RootVariable(const Command& root, std::string_view suffix) {
    const char* value = std::getenv(ProgramVariable(root.Name(), suffix).c_str());
    return value == nullptr ? std::string() : std::string(value);
}

// Appends `note` and a line break to the debug file, when one is named; never fails the
// completion. The file is created readable by its owner only. A symbolic link, a file that is
// not a regular file (a FIFO would block the Tab press) and a file of another user are left
// alone: a name in a shared folder such as /tmp may have been put there by someone else.
void Debug(Command& root, const std::string& note) {
    const std::string path = RootVariable(root, "COMPLETE_DEBUG_FILE");
    if (path.empty()) return;
    const int fd = ::open(
        path.c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        const std::string line = note + "\n";
        for (std::size_t done = 0; done < line.size();) {
            const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
}

// Whether a flag of this name carries a secret (an access key, a password, a token): judged by
// the last part of the name ("buildOptions.credentials.password" by "password").
bool SecretFlag(std::string_view name) {
    if (auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(dot + 1);
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::string_view word : {"password", "passwd", "secret", "token"}) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return lower.size() >= 3 && lower.compare(lower.size() - 3, 3, "key") == 0;
}

// `word` with the password of every URL in it ("scheme://user:password@host") made "***". The
// search for the next URL starts right after "://", so that one URL following another without
// a path ("http://a:b@h,http://c:d@e") is found too.
std::string MaskURLPasswords(std::string word) {
    for (std::size_t pos = word.find("://"); pos != std::string::npos;
         pos = word.find("://", pos)) {
        const std::size_t start = pos + 3;
        std::size_t end = word.find_first_of("/?#", start);
        if (end == std::string::npos) end = word.size();
        const std::size_t at = word.rfind('@', end - 1);
        const std::size_t colon = word.find(':', start);
        if (at != std::string::npos && at >= start && colon < at) {
            word.replace(colon + 1, at - colon - 1, "***");
        }
        pos = start;
    }
    return word;
}

// The words of a command line as the debug file may record them: the value of every flag that
// carries a secret ("--access-key KEY", "--password=PW") and the passwords inside URLs masked.
std::string MaskedWords(const Args& words) {
    std::string out;
    bool valueIsSecret = false;
    for (const std::string& w : words) {
        std::string shown = MaskURLPasswords(w);
        if (valueIsSecret) {
            shown = "***";
            valueIsSecret = false;
        } else if (StartsWith(w, "--") && w.size() > 2) {
            const std::size_t eq = w.find('=');
            if (SecretFlag(std::string_view(w).substr(2, eq == std::string::npos ? eq : eq - 2))) {
                if (eq == std::string::npos) {
                    valueIsSecret = true;
                } else {
                    shown = w.substr(0, eq + 1) + "***";
                }
            }
        }
        out += " [" + shown + "]";
    }
    return out;
}

// Where the words typed before the one being completed leave the line.
struct LineState {
    Args positional;                // positional arguments typed so far
    bool afterDashes = false;       // a lone "--" came: everything is positional now
    bool valuePending = false;      // the last word is a flag waiting for its value
    const Flag* pending = nullptr;  // that flag, when it is known
};

// The flag a word names when it takes the next word as its value (valuePending), following the
// same rules as the parser: "--name" of a non-boolean or unknown flag, "-x" or a group of short
// booleans ending in "x" for a non-boolean shorthand x.
LineState Scan(const Args& words, const FlagSet& flags) {
    LineState st;
    for (const std::string& w : words) {
        if (st.afterDashes) {
            st.positional.push_back(w);
            continue;
        }
        if (st.valuePending) {
            st.valuePending = false;
            st.pending = nullptr;
            continue;
        }
        if (w == "--") {
            st.afterDashes = true;
            continue;
        }
        if (w.size() < 2 || w[0] != '-') {
            st.positional.push_back(w);
            continue;
        }
        if (w.find('=') != std::string::npos) continue;
        if (StartsWith(w, "--")) {
            const Flag* f = flags.Lookup(w.substr(2));
            st.valuePending = !(f && f->IsBool());
            st.pending = f;
            continue;
        }
        // A group of shorthands: each but the last must be a boolean to leave the last one
        // without a value.
        for (std::size_t i = 1; i < w.size(); ++i) {
            const Flag* f = flags.LookupShorthand(std::string(1, w[i]));
            if (!f) break;
            if (!f->IsBool()) {
                if (i + 1 == w.size()) {
                    st.valuePending = true;
                    st.pending = f;
                }
                break;
            }
        }
    }
    return st;
}

// The names of the subcommands a user can type: hidden ones left out, `help` kept.
void AddSubcommands(const Command& cmd, const std::string& prefix, Completions& out) {
    for (const auto& child : cmd.Summaries()) {
        if (child->hidden) continue;
        if (!child->IsListed() && child->Name() != "help") continue;
        if (StartsWith(child->Name(), prefix)) {
            out.candidates.push_back(Candidate(child->Name(), child->shortDesc));
        }
    }
}

// The flags that may still be given: not hidden, and not given already unless they take a list.
void AddFlags(Command& cmd, const std::string& prefix, Completions& out) {
    const bool shortForm = prefix.size() == 2 && prefix[1] != '-';
    for (const Flag* f : cmd.Flags().Sorted()) {
        if (f->hidden) continue;
        if (f->changed && f->value->Type() != "stringSlice") continue;
        if (shortForm && "-" + f->shorthand == prefix) {
            out.candidates.push_back(Candidate("-" + f->shorthand, f->usage));
        }
        if (StartsWith("--" + f->name, prefix)) {
            out.candidates.push_back(Candidate("--" + f->name, f->usage));
        }
    }
}

// Keeps the candidates whose value starts with `prefix`, unless they are extensions or a folder.
void KeepMatching(Completions& c, const std::string& prefix) {
    if (c.directive & (kDirectiveFilterFileExt | kDirectiveFilterDirs)) return;
    std::vector<std::string> kept;
    for (auto& cand : c.candidates) {
        if (StartsWith(cand.substr(0, cand.find('\t')), prefix)) kept.push_back(std::move(cand));
    }
    c.candidates = std::move(kept);
}

// The values of `flag` on `cmd`: its registered completion, or nothing.
Completions FlagValues(Command& cmd, const Flag* flag, const Args& positional,
                       const std::string& toComplete) {
    if (!flag || flag->IsBool()) return {};
    const CompletionFn* fn = cmd.FlagCompletion(flag->name);
    if (!fn) return {};
    Completions c = (*fn)(cmd, positional, toComplete);
    KeepMatching(c, toComplete);
    return c;
}

Completions CompleteLine(Command& root, const Args& words) {
    if (words.empty()) return {{}, kDirectiveError};
    const Args typed(words.begin(), words.end() - 1);
    const std::string& toComplete = words.back();

    Command::FindResult found = root.Find(typed);
    if (found.error || !found.command) return {{}, kDirectiveError};
    Command& cmd = *found.command;
    if (cmd.disableFlagParsing) return {};

    FlagSet& flags = cmd.Flags();
    // Parsing sets the values and changed marks of the flags typed so far (a completion reads
    // them, and given flags are not offered again). A line that does not parse up to the end is
    // still completed from what was read.
    (void)flags.Parse(found.args);
    LineState st = Scan(found.args, flags);

    if (st.valuePending) return FlagValues(cmd, st.pending, st.positional, toComplete);

    if (!st.afterDashes && StartsWith(toComplete, "-")) {
        auto eq = toComplete.find('=');
        if (StartsWith(toComplete, "--") && eq != std::string::npos) {
            const std::string prefix = toComplete.substr(0, eq + 1);
            Completions c = FlagValues(cmd, flags.Lookup(toComplete.substr(2, eq - 2)),
                                       st.positional, toComplete.substr(eq + 1));
            for (auto& cand : c.candidates) cand = prefix + cand;
            return c;
        }
        Completions c;
        AddFlags(cmd, toComplete, c);
        return c;
    }

    Completions c;
    if (cmd.completeArgs) {
        c = cmd.completeArgs(cmd, st.positional, toComplete);
        KeepMatching(c, toComplete);
    }
    if (st.positional.empty() && cmd.HasSubCommands()) {
        Completions names;
        AddSubcommands(cmd, toComplete, names);
        c.candidates.insert(c.candidates.begin(), names.candidates.begin(), names.candidates.end());
    }
    return c;
}

}  // namespace

std::string ProgramVariable(const std::string& program, std::string_view suffix) {
    std::string name;
    for (char c : program) {
        auto u = static_cast<unsigned char>(c);
        name += std::isalnum(u) ? static_cast<char>(std::toupper(u)) : '_';
    }
    return name + "_" + std::string(suffix);
}

Completions CompleteFiles(Command&, const Args&, const std::string&) {
    return {{}, kDirectiveDefault};
}

Completions CompleteNothing(Command&, const Args&, const std::string&) { return {}; }

Completions Complete(Command& root, const Args& words) {
    Completions c = CompleteLine(root, words);
    Debug(root, "complete:" + MaskedWords(words) + " -> " + std::to_string(c.candidates.size()) +
                    " candidate(s), directive " + std::to_string(c.directive));
    return c;
}

std::string FormatCompletions(const Completions& c, bool descriptions, Shell shell,
                              const TypedWord& cursor) {
    // File extensions and folders are not words to insert: they are only kept from the screen.
    const bool words = !(c.directive & (kDirectiveFilterFileExt | kDirectiveFilterDirs));
    std::string out;
    for (const auto& cand : c.candidates) {
        const std::size_t tab = cand.find('\t');
        const std::string_view value = std::string_view(cand).substr(0, tab);
        auto line = ShellValue(words ? shell : Shell::kUnknown, value, cursor);
        if (!line) continue;
        if (descriptions && tab != std::string::npos) {
            std::string desc = DisplayText(std::string_view(cand).substr(tab + 1));
            if (!desc.empty()) *line += "\t" + desc;
        }
        out += *line + "\n";
    }
    return out + ":" + std::to_string(c.directive) + "\n";
}

std::unique_ptr<Command> NewCompleteCommand() {
    auto cmd = std::make_unique<Command>();
    cmd->use = "__complete [command-line]";
    cmd->aliases = {"__completeNoDesc"};
    cmd->hidden = true;
    cmd->shortDesc = "Request shell completion choices for the specified command-line";
    cmd->longDesc =
        "Request shell completion choices for the specified command-line.\n"
        "The last word is the one being completed (\"\" after a blank). Prints one candidate "
        "per line, then\n\":<directive>\".";
    cmd->disableFlagParsing = true;
    cmd->skipInitHooks = true;
    cmd->run = [](Command& self, const Args& args) {
        const bool descriptions = self.CalledAs() != "__completeNoDesc";
        Command& root = *self.Root();
        // The script names its shell; bash and PowerShell pass the words as typed.
        const Shell shell = ShellNamed(RootVariable(root, "COMPLETE_SHELL"));
        Args words = args;
        TypedWord cursor;
        if (!words.empty()) cursor = ReadTypedWord(shell, words.back());
        if (PassesTypedWords(shell)) {
            for (auto& w : words) w = ReadTypedWord(shell, w).value;
        }
        self.Out() << FormatCompletions(Complete(root, words), descriptions, shell, cursor);
    };
    return cmd;
}

}  // namespace cli
