// The `completion` command and the scripts it prints. Every script does the same four things:
// collect the words typed before the cursor and the word under it, run
// "<program> __complete <words> <word>" (or __completeNoDesc), read the directive from the last
// line, and hand the candidates to the shell (or let the shell complete file or folder names).
// The directive bits are those of cli/command.hpp: 1 error, 2 no space, 4 no file names,
// 8 file extensions, 16 folders only, 32 keep order.
#include <cctype>

#include "cli/complete.hpp"

namespace cli {
namespace {

// "vrx-client" -> "vrx_client": a name every shell accepts in a function name.
std::string Identifier(const std::string& program) {
    // Each byte that is not a letter or digit becomes "_", so the result is exactly as long as the
    // name: "vrx-client" gives "vrx_client", and "my.app 2" gives "my_app_2".
    std::string id;
    for (char c : program) {
        // std::isalnum must get a value that fits in unsigned char; a byte of 0x80 or more held in
        // a signed char would be negative and undefined behaviour. In the default C locale such
        // bytes are not letters, so each byte of a UTF-8 name becomes its own "_".
        auto u = static_cast<unsigned char>(c);
        id += std::isalnum(u) ? c : '_';
    }
    return id;
}

// Replaces every "@KEY@" of `text` by its value.
std::string Fill(std::string text, const std::vector<std::pair<std::string, std::string>>& vars) {
    // Keys are replaced in the order given, each across the whole text before the next key. A
    // value may therefore hold a marker of a later key, and that marker gets replaced in turn.
    for (const auto& [key, value] : vars) {
        const std::string marker = "@" + key + "@";
        // The next search starts after the inserted value, so a value that contains its own marker
        // is not expanded again and the loop ends. For example, "@PROG@ x @PROG@" with PROG=vrx
        // becomes "vrx x @PROG@", the search resumes at index 3 and finds the second marker at 6,
        // giving "vrx x vrx".
        for (auto pos = text.find(marker); pos != std::string::npos;
             pos = text.find(marker, pos + value.size())) {
            text.replace(pos, marker.size(), value);
        }
    }
    return text;
}

// Fills the four markers the scripts use. For "vrx-client" with descriptions on, "__@ID@_complete"
// becomes "__vrx_client_complete", "@SHELLVAR@=bash" becomes "VRX_CLIENT_COMPLETE_SHELL=bash", and
// "@CALL@" becomes "__complete". With descriptions off, "@CALL@" becomes "__completeNoDesc".
std::string Render(const char* script, const std::string& program, bool descriptions) {
    return Fill(script, {{"PROG", program},
                         {"ID", Identifier(program)},
                         {"SHELLVAR", ProgramVariable(program, "COMPLETE_SHELL")},
                         {"CALL", descriptions ? "__complete" : "__completeNoDesc"}});
}

// bash breaks words at "=", so the loop joins "--flag", "=", "value" back into "--flag=value"
// before calling the program. When the word under the cursor is the "=" itself, it is sent as ""
// after the flag, so the flag's values are completed. Output whose last line is not ":N" gives no
// completion at all. With bit 8, the candidate lines are file extensions, and each one adds
// matching files on top of all folders.
constexpr const char* kBash =
    R"SCRIPT(# bash completion for @PROG@, printed by "@PROG@ completion bash".
# Every Tab press asks @PROG@ itself: "@PROG@ @CALL@ <words> <word under the cursor>" prints one
# candidate per line, then ":<directive>" (bits: 1 error, 2 no space, 4 no file names,
# 8 file extensions, 16 folders only, 32 keep order). bash shows no descriptions.
# The words go as typed, quotes and backslashes included; @SHELLVAR@=bash asks @PROG@ to
# read them as bash does and to write every candidate as the text bash inserts, quoted or
# escaped as one word. Nothing typed is expanded or run.

__@ID@_complete() {
    COMPREPLY=()
    local cword=$COMP_CWORD cur=${COMP_WORDS[COMP_CWORD]}
    local -a args=()
    local i w glue=0
    # bash splits "--flag=value" at "="; put such words back together.
    for ((i = 1; i < cword; i++)); do
        w=${COMP_WORDS[i]}
        if ((glue)); then
            args[-1]+=$w
            glue=0
        elif [[ $w == "=" && ${#args[@]} -gt 0 && ${args[-1]} == -* ]]; then
            args[-1]+="="
            glue=1
        else
            args+=("$w")
        fi
    done
    # A value after "--flag=" is completed as the value of "--flag"; bash replaces only the
    # text after the "=".
    if [[ $cur == "=" && ${#args[@]} -gt 0 && ${args[-1]} == -* && $glue == 0 ]]; then
        cur=""
    elif ((glue)); then
        args[-1]=${args[-1]%=}
    fi

    local out
    out=$(@SHELLVAR@=bash "${COMP_WORDS[0]}" @CALL@ "${args[@]}" "$cur" 2>/dev/null) || return 0
    local -a lines
    mapfile -t lines <<<"$out"
    local last=${lines[-1]}
    [[ $last =~ ^:[0-9]+$ ]] || return 0
    local directive=${last#:}
    unset 'lines[-1]'
    ((directive & 1)) && return 0

    local line value
    if ((directive & 8)); then
        compopt -o filenames 2>/dev/null
        for value in "${lines[@]}"; do
            mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -X "!*.$value" -- "$cur")
        done
        mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -d -- "$cur")
        return 0
    fi
    if ((directive & 16)); then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return 0
    fi
    for line in "${lines[@]}"; do
        value=${line%%$'\t'*}
        [[ -n $value ]] && COMPREPLY+=("$value")
    done
    if ((${#COMPREPLY[@]})); then
        ((directive & 2)) && compopt -o nospace 2>/dev/null
        ((directive & 32)) && compopt -o nosort 2>/dev/null
        return 0
    fi
    if ! ((directive & 4)); then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
    return 0
}

complete -F __@ID@_complete @PROG@
)SCRIPT";

// (Q) strips the quotes zsh keeps in words and PREFIX, and printf %b turns the program's "\\" and
// "\xHH" back into bytes. ${(V)} makes control bytes visible, and the widest visible value sets
// the padding so the descriptions line up. -V keeps the program's order, while -J lets zsh sort.
// The funcstack test runs the completion at once when the file is autoloaded as _@PROG@ from
// $fpath, and registers it with compdef when it is sourced.
constexpr const char* kZsh = R"SCRIPT(#compdef @PROG@
# zsh completion for @PROG@, printed by "@PROG@ completion zsh".
# Every Tab press asks @PROG@ itself: "@PROG@ @CALL@ <words> <word under the cursor>" prints one
# candidate per line ("value<TAB>description"), then ":<directive>" (bits: 1 error, 2 no space,
# 4 no file names, 8 file extensions, 16 folders only, 32 keep order).
# The words go with their quotes removed; @SHELLVAR@=zsh asks @PROG@ to write a backslash in a
# value as "\\" and control bytes as "\xHH", which printf %b turns back. compadd quotes each
# value as one word; the lists show control characters as ^X.

__@ID@_complete() {
    local cur=${(Q)PREFIX}
    local -a args lines values descs displays
    args=("${(@Q)words[2,CURRENT-1]}")
    local out
    out=$(@SHELLVAR@=zsh ${words[1]} @CALL@ "${args[@]}" "$cur" 2>/dev/null) || return 1
    lines=("${(@f)out}")
    local last=${lines[-1]}
    [[ $last == :<-> ]] || return 1
    local directive=${last#:}
    lines=("${(@)lines[1,-2]}")
    (( directive & 1 )) && return 1

    if (( directive & 8 )); then
        _files -g "*.(${(j:|:)lines})"
        return
    fi
    if (( directive & 16 )); then
        _files -/
        return
    fi

    local line value desc shown width=0 i
    for line in "${lines[@]}"; do
        value=${line%%$'\t'*}
        [[ -n $value ]] || continue
        desc=""
        [[ $line == *$'\t'* ]] && desc=${line#*$'\t'}
        [[ $value == *\\* ]] && printf -v value '%b' "$value"
        values+=("$value")
        descs+=("$desc")
        shown=${(V)value}
        (( ${#shown} > width )) && width=${#shown}
    done
    if (( ${#values} )); then
        for (( i = 1; i <= ${#values}; i++ )); do
            shown=${(V)values[i]}
            if [[ -n ${descs[i]} ]]; then
                displays+=("${(r:width:)shown}  -- ${descs[i]}")
            else
                displays+=("$shown")
            fi
        done
        local -a opts=(-l -d displays)
        (( directive & 2 )) && opts+=(-S '')
        if (( directive & 32 )); then opts+=(-V @ID@); else opts+=(-J @ID@); fi
        compadd "${opts[@]}" -a values
        return
    fi
    (( directive & 4 )) && return 1
    [[ $cur == --*=* ]] && compset -P '*='
    _files
}

if [[ ${funcstack[1]} == _@PROG@ ]]; then
    __@ID@_complete "$@"
else
    compdef __@ID@_complete @PROG@
fi
)SCRIPT";

// __@ID@_bit tests one bit arithmetically: with directive 10 and bit 8, floor(10/8)=1 and 1%2=1,
// so the bit is set; with bit 4, floor(10/4)=2 and 2%2=0, so it is not. "complete -e" erases
// completions already registered for the program, and -f turns off fish's own file names, so only
// the function's output is offered. With bit 8, one folder may be printed once per extension,
// which is why the output goes through sort -u.
constexpr const char* kFish =
    R"SCRIPT(# fish completion for @PROG@, printed by "@PROG@ completion fish".
# Every Tab press asks @PROG@ itself: "@PROG@ @CALL@ <words> <word under the cursor>" prints one
# candidate per line ("value<TAB>description"), then ":<directive>" (bits: 1 error, 2 no space,
# 4 no file names, 8 file extensions, 16 folders only, 32 keep order). fish decides spacing and
# order itself. The words go with their quotes removed; fish escapes each value it inserts.

function __@ID@_bit --argument-names directive bit
    test (math "floor($directive / $bit) % 2") -eq 1
end

function __@ID@_complete
    set -l words (commandline -opc)
    set -l cur (commandline -ct | string unescape | string collect)
    set -l out (@SHELLVAR@=fish $words[1] @CALL@ $words[2..-1] "$cur" 2>/dev/null)
    or return
    set -q out[1]; or return
    string match -qr '^:[0-9]+$' -- $out[-1]; or return
    set -l directive (string sub -s 2 -- $out[-1])
    set -e out[-1]
    __@ID@_bit $directive 1; and return

    # File and folder names complete the value after "--flag=".
    set -l prefix (string match -r -- '^--[^=]*=' $cur)
    set -l path (string replace -r -- '^--[^=]*=' '' $cur)
    if __@ID@_bit $directive 8
        for ext in $out
            for f in $path*
                if test -d $f
                    echo "$prefix$f/"
                else if string match -q -- "*.$ext" $f
                    echo "$prefix$f"
                end
            end
        end | sort -u
        return
    end
    if __@ID@_bit $directive 16
        for f in (__fish_complete_directories $path)
            echo "$prefix$f"
        end
        return
    end
    if set -q out[1]
        printf '%s\n' $out
        return
    end
    __@ID@_bit $directive 4; and return
    for f in (__fish_complete_path $path)
        echo "$prefix$f"
    end
end

complete -c @PROG@ -e
complete -c @PROG@ -f -a '(__@ID@_complete)'
)SCRIPT";

// CommandAst elements that start before the cursor are the typed words. When WordToComplete is not
// empty, the last of them is that word, so it is dropped from the preceding words and passed
// separately. The shell variable is set only for the call and restored in finally, even when the
// call fails. Bits 8 and 16 together are 24, and either one returns nothing.
constexpr const char* kPowerShell =
    R"SCRIPT(# powershell completion for @PROG@, printed by "@PROG@ completion powershell".
# Every Tab press asks @PROG@ itself: "@PROG@ @CALL@ <words> <word under the cursor>" prints one
# candidate per line ("value<TAB>description"), then ":<directive>" (bits: 1 error, 2 no space,
# 4 no file names, 8 file extensions, 16 folders only, 32 keep order).
# The words go as typed; @SHELLVAR@=powershell asks @PROG@ to read them as PowerShell does and
# to write every candidate as the text to insert, in single quotes where it needs them.

Register-ArgumentCompleter -Native -CommandName '@PROG@' -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)

    # The words before the cursor, the program first; the one being completed comes last.
    $words = @($CommandAst.CommandElements |
        Where-Object { $_.Extent.StartOffset -lt $CursorPosition } |
        ForEach-Object { $_.Extent.Text })
    $program = $words[0]
    $typed = @($words | Select-Object -Skip 1)
    if ($WordToComplete -ne '') { $typed = @($typed | Select-Object -SkipLast 1) }
    # Before PowerShell 7.3 an empty argument does not reach a native program unless quoted.
    $cur = $WordToComplete
    if ($cur -eq '' -and $PSVersionTable.PSVersion -lt [version]'7.3') { $cur = '""' }

    $saved = $env:@SHELLVAR@
    $env:@SHELLVAR@ = 'powershell'
    try {
        $out = @(& $program @CALL@ @typed $cur 2>$null)
    } finally {
        $env:@SHELLVAR@ = $saved
    }
    if ($out.Count -eq 0 -or $out[-1] -notmatch '^:(\d+)$') { return }
    $directive = [int]$Matches[1]
    $lines = @($out | Select-Object -SkipLast 1)
    if ($directive -band 1) { return }
    # 8 and 16 (file extensions, folders): PowerShell's own path completion takes over.
    if ($directive -band 24) { return }

    $results = @(foreach ($line in $lines) {
        $value, $desc = $line -split "`t", 2
        if (-not $value) { continue }
        if (-not $desc) { $desc = $value }
        [System.Management.Automation.CompletionResult]::new($value, $value, 'ParameterValue', $desc)
    })
    if ($results.Count -gt 0) { return $results }
    # With nothing to offer, an empty result keeps PowerShell from completing file names.
    if ($directive -band 4) { return '' }
}
)SCRIPT";

// Ties a `completion` subcommand name to its script template and its help text.
struct ScriptOf {
    const char* name;
    const char* script;
    // Only @PROG@ is filled in this text, by Fill when the subcommand is built; any other marker
    // would stay literal.
    const char* help;  // the long description; @PROG@ stands for the program's name
};

// Tabs indent the commands in these texts as they are shown in help.
constexpr const char* kBashHelp = R"(Generate the autocompletion script for bash.

Turn completion on in the running shell:

	source <(@PROG@ completion bash)

Turn it on in every new shell, either by adding the line above to ~/.bashrc, or by saving
the script where the bash-completion package loads it on the first Tab press (the Debian
package of @PROG@ installs it in /usr/share/bash-completion/completions already):

	mkdir -p ~/.local/share/bash-completion/completions
	@PROG@ completion bash > ~/.local/share/bash-completion/completions/@PROG@

Then start a new shell. bash shows no descriptions, so --no-descriptions changes nothing
that is visible.
)";

constexpr const char* kZshHelp = R"(Generate the autocompletion script for zsh.

The zsh completion system must be on; if it is not yet, add this line to ~/.zshrc once:

	autoload -U compinit && compinit

Turn completion on in the running shell:

	source <(@PROG@ completion zsh)

Turn it on in every new shell by saving the script as _@PROG@ in a folder of $fpath (the
Debian package of @PROG@ installs it in /usr/share/zsh/vendor-completions already):

	mkdir -p ~/.zfunc
	@PROG@ completion zsh > ~/.zfunc/_@PROG@
	# and in ~/.zshrc, before compinit:  fpath=(~/.zfunc $fpath)

Then start a new shell. Use --no-descriptions to list the candidates without descriptions.
)";

constexpr const char* kFishHelp = R"(Generate the autocompletion script for fish.

Turn completion on in the running shell:

	@PROG@ completion fish | source

Turn it on in every new shell by saving the script where fish looks for completions (the
Debian package of @PROG@ installs it in /usr/share/fish/vendor_completions.d already):

	mkdir -p ~/.config/fish/completions
	@PROG@ completion fish > ~/.config/fish/completions/@PROG@.fish

Then start a new shell. Use --no-descriptions to list the candidates without descriptions.
)";

constexpr const char* kPowerShellHelp = R"(Generate the autocompletion script for powershell.

Turn completion on in the running shell:

	@PROG@ completion powershell | Out-String | Invoke-Expression

Turn it on in every new shell by adding the output of the command above to your PowerShell
profile (the file named by $PROFILE), then start a new shell. Use --no-descriptions to list
the candidates without descriptions.
)";

// One subcommand is created per entry, in this order.
constexpr ScriptOf kShells[] = {
    {"bash", kBash, kBashHelp},
    {"zsh", kZsh, kZshHelp},
    {"fish", kFish, kFishHelp},
    {"powershell", kPowerShell, kPowerShellHelp},
};

}  // namespace

// Each returns the same text that `completion <shell>` prints for the same program name and
// descriptions setting.
std::string BashScript(const std::string& program, bool descriptions) {
    return Render(kBash, program, descriptions);
}
std::string ZshScript(const std::string& program, bool descriptions) {
    return Render(kZsh, program, descriptions);
}
std::string FishScript(const std::string& program, bool descriptions) {
    return Render(kFish, program, descriptions);
}
std::string PowerShellScript(const std::string& program, bool descriptions) {
    return Render(kPowerShell, program, descriptions);
}

std::unique_ptr<Command> NewCompletionCommand(Command& root) {
    // The name is read once here and copied into every subcommand's run function, so the scripts
    // always use the root's name as it was when the command was built.
    const std::string program = root.Name();
    auto completion = std::make_unique<Command>();
    completion->use = "completion";
    completion->shortDesc = "Generate the autocompletion script for the specified shell";
    completion->longDesc = "Generate the autocompletion script for " + program +
                           " for the specified shell.\n"
                           "See each sub-command's help for details on how to use the generated "
                           "script.\n";
    for (const ScriptOf& shell : kShells) {
        auto sub = std::make_unique<Command>();
        sub->use = shell.name;
        sub->shortDesc = std::string("Generate the autocompletion script for ") + shell.name;
        sub->longDesc = Fill(shell.help, {{"PROG", program}});
        // Any positional argument is a usage error, reported by the dispatcher before run is
        // called.
        sub->args = NoArgs;
        // The script is the whole output: a first run's note that the configuration file was
        // created would end up inside it (and be run by the shell that loads it), and a
        // damaged configuration would stop the script. Printing a script needs neither.
        sub->skipInitHooks = true;
        // Flag "no-descriptions": no shorthand, default false.
        sub->Flags().Bool("no-descriptions", "", false, "disable completion descriptions");
        const char* script = shell.script;
        // script points at a static string literal, so capturing the bare pointer outlives every
        // call.
        sub->run = [program, script](Command& self, const Args&) {
            auto noDesc = self.Flags().GetBool("no-descriptions");
            // Descriptions are turned off only when the flag reads back as true. A failed lookup
            // leaves them on.
            self.Out() << Render(script, program, !(noDesc.ok() && *noDesc));
        };
        // AddCommand takes ownership of the subcommand. sub is moved, so it must not be used after
        // this line.
        completion->AddCommand(std::move(sub));
    }
    // The caller adds this command below the root; Dispatcher::Prepare does so once per tree,
    // together with `help` and `__complete`.
    return completion;
}

}  // namespace cli
