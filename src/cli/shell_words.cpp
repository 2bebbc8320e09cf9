// Reading typed words and writing candidates for the completion scripts. Every loop here walks
// its input once, left to right; nothing is expanded or run.
#include "cli/shell_words.hpp"

#include "util/quote.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

namespace cli {
namespace {

// What a value holds that a terminal or a shell may take for more than text.
struct Contents {
    bool nul = false;      // U+0000, which no argument can hold
    bool control = false;  // C0 controls (tab and line breaks included) and DEL
    bool c1 = false;       // C1 controls, U+0080 to U+009F
    bool invalid = false;  // bytes that are not UTF-8
    // A subset of `control`: set only for line feed, carriage return or tab, which the fish branch
    // of ShellValue refuses even though it lets other C0 controls through.
    bool lineBreakOrTab = false;
    // lineBreakOrTab is not tested here because it is only ever set together with `control`.
    bool Unsafe() const { return nul || control || c1 || invalid; }
};

// Decodes `s` once and sets each flag that any character meets; an undecodable byte only sets
// `invalid`, never also a control flag. For example, "a\tb" sets control and lineBreakOrTab, and
// the two bytes C2 85 (U+0085) set c1.
Contents Inspect(std::string_view s) {
    Contents c;
    for (std::size_t i = 0; i < s.size();) {
        const util::Rune r = util::DecodeRune(s, i);
        i += r.size;
        if (!r.valid) {
            c.invalid = true;
        } else if (r.value == 0) {
            c.nul = true;
        } else if (r.value < 0x20 || r.value == 0x7F) {
            c.control = true;
            c.lineBreakOrTab =
                c.lineBreakOrTab || r.value == '\n' || r.value == '\r' || r.value == '\t';
        } else if (r.value >= 0x80 && r.value <= 0x9F) {
            c.c1 = true;
        }
    }
    return c;
}

// Writes every byte as "\x" plus two hex digits, whether or not it belongs to a valid character,
// so a multibyte character becomes several escapes (U+0085 gives \xc2\x85).
void AppendHexEscapes(std::string& out, std::string_view bytes) {
    for (char b : bytes) {
        out += "\\x";
        util::AppendHexByte(out, static_cast<unsigned char>(b));
    }
}

// Whether a character is shown as a visible glyph (or the blank): what the escapes below leave.
bool Shows(const util::Rune& r) { return r.valid && (r.value == ' ' || util::IsPrint(r.value)); }

// ---- bash -----------------------------------------------------------------------------------

// Resolves the escape of $'...' that starts at the backslash s[i]; returns the index after it.
std::size_t AnsiCEscape(std::string_view s, std::size_t i, std::string& out) {
    const std::size_t n = s.size();
    // A backslash that ends the text yields nothing, and reading stops at the end.
    if (i + 1 >= n) return n;
    const char e = s[i + 1];
    std::size_t j = i + 2;
    // Reads up to `most` digits of `base` starting at j and advances j past them. It returns the
    // value and how many digits it took, which is zero when s[j] is not such a digit.
    auto digits = [&](int base, std::size_t most) {
        unsigned long v = 0;
        std::size_t taken = 0;
        while (taken < most && j < n) {
            const int d =
                base == 8 ? (s[j] >= '0' && s[j] <= '7' ? s[j] - '0' : -1) : util::HexDigit(s[j]);
            if (d < 0) break;
            v = v * static_cast<unsigned long>(base) + static_cast<unsigned long>(d);
            ++j;
            ++taken;
        }
        return std::pair{v, taken};
    };
    switch (e) {
        case 'a':
            out += '\a';
            return j;
        case 'b':
            out += '\b';
            return j;
        case 'e':
        case 'E':
            out += '\x1b';
            return j;
        case 'f':
            out += '\f';
            return j;
        case 'n':
            out += '\n';
            return j;
        case 'r':
            out += '\r';
            return j;
        case 't':
            out += '\t';
            return j;
        case 'v':
            out += '\v';
            return j;
        case '\\':
        case '\'':
        case '"':
        case '?':
            out += e;
            return j;
        case 'c':
            // \c keeps the low five bits of the next character, so \cA and \ca both give byte
            // 0x01. A \c at the very end gives nothing.
            if (j < n) out += static_cast<char>(s[j++] & 0x1F);
            return j;
        case 'x': {
            auto [v, taken] = digits(16, 2);
            // \x with no hex digit after it stays as the two characters "\x". One or two digits
            // give one byte, so \x41z gives "Az".
            if (taken == 0) {
                out += "\\x";
            } else {
                out += static_cast<char>(v);
            }
            return j;
        }
        case 'u':
        case 'U': {
            auto [v, taken] = digits(16, e == 'u' ? 4 : 8);
            if (taken == 0) {
                out += '\\';
                out += e;
            } else if (v <= 0x10FFFF) {
                util::AppendUtf8(out, static_cast<char32_t>(v));
            }
            return j;
        }
        default:
            break;
    }
    // An octal escape takes up to three digits, the first being `e` itself, hence j restarts at i
    // + 1. The value is cut to one byte: \101 gives 'A', and \777 (511) gives 0xFF.
    if (e >= '0' && e <= '7') {
        j = i + 1;
        auto [v, taken] = digits(8, 3);
        (void)taken;
        out += static_cast<char>(v & 0xFF);
        return j;
    }
    // Any other escape stays as written, backslash included.
    out += '\\';
    out += e;
    return j;
}

// `quote` is the state: 0 outside quotes, or the quote that opened the current run. Each time a
// quote opens, `kept` records how much of `value` was built before it. For example, ab'c d gives
// value "abc d", open '\'' and kept 2.
TypedWord ReadBashWord(std::string_view s) {
    TypedWord w;
    char quote = 0;
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const char c = s[i];
        if (quote == '\'') {
            if (c == '\'') {
                quote = 0;
            } else {
                w.value += c;
            }
            ++i;
        } else if (quote == '"') {
            if (c == '"') {
                quote = 0;
                ++i;
            } else if (c == '\\' && i + 1 < n &&
                       std::string_view("$`\"\\\n").find(s[i + 1]) != std::string_view::npos) {
                if (s[i + 1] != '\n') w.value += s[i + 1];
                i += 2;
            } else {
                w.value += c;
                ++i;
            }
        } else if (quote == '$') {
            if (c == '\'') {
                quote = 0;
                ++i;
            } else if (c == '\\') {
                i = AnsiCEscape(s, i, w.value);
            } else {
                w.value += c;
                ++i;
            }
        } else if (c == '\\') {
            // A backslash keeps the next character (a line break after it joins the lines).
            if (i + 1 < n && s[i + 1] != '\n') w.value += s[i + 1];
            // A trailing backslash is dropped; i then passes n, which ends the loop.
            i += 2;
        } else if (c == '\'' || c == '"') {
            quote = c;
            w.kept = w.value.size();
            ++i;
        } else if (c == '$' && i + 1 < n && (s[i + 1] == '\'' || s[i + 1] == '"')) {
            // $'...' resolves escapes; $"..." reads as "...".
            quote = s[i + 1] == '\'' ? '$' : '"';
            w.kept = w.value.size();
            i += 2;
        } else {
            w.value += c;
            ++i;
        }
    }
    w.open = quote;
    // kept only means something while a quote is open, so a word that ends unquoted reports 0.
    if (quote == 0) w.kept = 0;
    return w;
}

// Outside quotes these stand for themselves; every other ASCII character is escaped. ":" and "="
// are escaped too: bash splits the words it completes at them unless they are quoted.
bool BashPlain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_./+@%,-").find(c) != std::string_view::npos;
}

// The inside of $'...' for `value`: backslash and single quote escaped, and every byte of a
// character that does not show written as \xHH.
std::string AnsiCBody(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size();) {
        const util::Rune r = util::DecodeRune(value, i);
        const std::string_view bytes = value.substr(i, r.size);
        i += r.size;
        if (!Shows(r)) {
            AppendHexEscapes(out, bytes);
        } else if (r.value == '\\' || r.value == '\'') {
            out += '\\';
            out += static_cast<char>(r.value);
        } else {
            out.append(bytes);
        }
    }
    return out;
}

}  // namespace

Shell ShellNamed(std::string_view name) {
    if (name == "bash") return Shell::kBash;
    if (name == "zsh") return Shell::kZsh;
    if (name == "fish") return Shell::kFish;
    if (name == "powershell") return Shell::kPowerShell;
    return Shell::kUnknown;
}

bool PassesTypedWords(Shell shell) { return shell == Shell::kBash || shell == Shell::kPowerShell; }

std::string BashQuote(std::string_view value, const TypedWord& cursor) {
    std::string_view rest = value;
    // With a quote open, bash replaces only the text after it. So the prefix that matches what the
    // cursor word held before the quote is left off; a candidate without that same prefix is
    // written whole. For example, cursor ab'c (value "abc", kept 2, open '\'') and candidate "abcd
    // ef" give "cd ef".
    if (cursor.open != 0 &&
        value.substr(0, cursor.kept) == std::string_view(cursor.value).substr(0, cursor.kept)) {
        rest = value.substr(cursor.kept);
    }
    std::string out;
    // For an open $'...', the rest gets the same escaping as a full $'...' body, without the
    // quotes.
    if (cursor.open == '$') return AnsiCBody(rest);
    if (cursor.open == 0) {
        bool shows = true;
        for (std::size_t i = 0; i < rest.size() && shows;) {
            const util::Rune r = util::DecodeRune(rest, i);
            shows = Shows(r);
            i += r.size;
        }
        if (!shows) return "$'" + AnsiCBody(rest) + "'";
        for (char c : rest) {
            if (static_cast<unsigned char>(c) < 0x80 && !BashPlain(c)) out += '\\';
            out += c;
        }
        return out;
    }
    // Inside '...' or "...": what cannot stand there is written by closing the quote, writing
    // it in another form and opening the quote again.
    const char q = cursor.open;
    for (std::size_t i = 0; i < rest.size();) {
        const util::Rune r = util::DecodeRune(rest, i);
        const std::string_view bytes = rest.substr(i, r.size);
        i += r.size;
        if (!Shows(r)) {
            // Inside '...', a tab becomes '$'\x09'': the quote closes, the byte is written as
            // $'...', and the quote opens again.
            out += q;
            out += "$'";
            AppendHexEscapes(out, bytes);
            out += '\'';
            out += q;
        } else if (q == '\'' && r.value == '\'') {
            // '\'' closes the single quote, adds an escaped quote, and reopens.
            out += "'\\''";
        } else if (q == '"' &&
                   (r.value == '\\' || r.value == '"' || r.value == '$' || r.value == '`')) {
            out += '\\';
            out += static_cast<char>(r.value);
        } else if (q == '"' && r.value == '!') {
            // History expansion acts on "!" inside double quotes, and a backslash there stays.
            out += "\"\\!\"";
        } else {
            out.append(bytes);
        }
    }
    return out;
}

// ---- PowerShell -----------------------------------------------------------------------------

namespace {

// The curly quotes U+2018 to U+201B and U+201C to U+201E are treated like ' and " both when
// reading and when quoting.
bool IsSingleQuote(char32_t r) { return r == '\'' || (r >= 0x2018 && r <= 0x201B); }
bool IsDoubleQuote(char32_t r) { return r == '"' || (r >= 0x201C && r <= 0x201E); }

// The character a backtick escape stands for inside "..." (`n a line feed, `x for others x).
char32_t BacktickEscape(char32_t r) {
    switch (r) {
        case '0':
            return 0;
        case 'a':
            return '\a';
        case 'e':
            return 0x1B;
        case 'v':
            return '\v';
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            return static_cast<unsigned char>(util::EscapedControl(static_cast<char>(r)));
        default:
            return r;
    }
}

// Only a quote as the first character opens a quoted run. Once it closes, the state stays bare and
// later quotes are kept as text; `open` and `kept` stay 0. For example, 'it''s' gives it's, and
// "a`tb" gives a, tab, b.
TypedWord ReadPowerShellWord(std::string_view s) {
    TypedWord w;
    enum { kBare, kSingle, kDouble } state = kBare;
    std::size_t i = 0;
    if (!s.empty()) {
        const util::Rune first = util::DecodeRune(s, 0);
        if (IsSingleQuote(first.value)) state = kSingle;
        if (IsDoubleQuote(first.value)) state = kDouble;
        if (state != kBare) i = first.size;
    }
    while (i < s.size()) {
        const util::Rune r = util::DecodeRune(s, i);
        const std::string_view bytes = s.substr(i, r.size);
        i += r.size;
        const bool closes = (state == kSingle && IsSingleQuote(r.value)) ||
                            (state == kDouble && IsDoubleQuote(r.value));
        if (closes) {
            // A doubled quote stands for one; a single one ends the quoted text.
            if (i < s.size()) {
                const util::Rune next = util::DecodeRune(s, i);
                // The doubled pair may mix kinds, such as ' followed by a curly quote; the first
                // one's bytes are kept.
                if (state == kSingle ? IsSingleQuote(next.value) : IsDoubleQuote(next.value)) {
                    w.value.append(bytes);
                    i += next.size;
                    continue;
                }
            }
            state = kBare;
            continue;
        }
        // Outside quotes, or before an undecodable byte, a backtick is dropped and the next
        // character is kept as it is, so bare a`b gives ab. A trailing backtick falls through and
        // stays as text.
        if (state != kSingle && r.value == '`' && i < s.size()) {
            const util::Rune next = util::DecodeRune(s, i);
            if (state == kDouble && next.valid) {
                util::AppendUtf8(w.value, BacktickEscape(next.value));
            } else {
                w.value.append(s.substr(i, next.size));
            }
            i += next.size;
            continue;
        }
        w.value.append(bytes);
    }
    return w;
}

}  // namespace

std::string PowerShellQuote(std::string_view value) {
    // An empty value is never plain, so it becomes ''.
    bool plain = !value.empty();
    for (char c : value) {
        plain =
            plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("_./:=+-").find(c) != std::string_view::npos);
    }
    if (plain) return std::string(value);
    std::string out = "'";
    for (std::size_t i = 0; i < value.size();) {
        const util::Rune r = util::DecodeRune(value, i);
        const std::string_view bytes = value.substr(i, r.size);
        i += r.size;
        // A valid single quote of any kind is written twice, which is all the escaping '...' needs
        // here; it's becomes 'it''s'.
        if (r.valid && IsSingleQuote(r.value)) out.append(bytes);
        out.append(bytes);
    }
    return out + "'";
}

// ---- shared ---------------------------------------------------------------------------------

TypedWord ReadTypedWord(Shell shell, std::string_view typed) {
    if (shell == Shell::kBash) return ReadBashWord(typed);
    if (shell == Shell::kPowerShell) return ReadPowerShellWord(typed);
    // For zsh, fish and unknown callers the word is the typed text, with open and kept left at 0.
    return TypedWord{std::string(typed)};
}

std::optional<std::string> ShellValue(Shell shell, std::string_view value,
                                      const TypedWord& cursor) {
    const Contents c = Inspect(value);
    // An empty value, or one holding NUL, gives nothing for every shell.
    if (value.empty() || c.nul) return std::nullopt;
    switch (shell) {
        case Shell::kBash:
            return BashQuote(value, cursor);
        case Shell::kZsh: {
            std::string out;
            for (std::size_t i = 0; i < value.size();) {
                const util::Rune r = util::DecodeRune(value, i);
                const std::string_view bytes = value.substr(i, r.size);
                i += r.size;
                // zsh gets \xHH for undecodable bytes, C0 controls, DEL and C1 controls, and "\\"
                // for a backslash. Quotes and blanks pass unchanged, so a value of "a", backslash
                // and tab is written as a\\\x09.
                if (!r.valid || r.value < 0x20 || (r.value >= 0x7F && r.value <= 0x9F)) {
                    AppendHexEscapes(out, bytes);
                } else if (r.value == '\\') {
                    out += "\\\\";
                } else {
                    out.append(bytes);
                }
            }
            return out;
        }
        case Shell::kFish:
            // fish escapes control characters and stray bytes when it inserts a word, but
            // leaves C1 controls as they are; its script reads the answer line by line.
            if (c.c1 || c.lineBreakOrTab) return std::nullopt;
            return std::string(value);
        case Shell::kPowerShell:
            if (c.Unsafe()) return std::nullopt;
            return PowerShellQuote(value);
        case Shell::kUnknown:
            break;
    }
    // A caller that names no shell gets the raw value, so any control character or undecodable
    // byte makes it refused.
    if (c.Unsafe()) return std::nullopt;
    return std::string(value);
}

std::string DisplayText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const util::Rune r = util::DecodeRune(text, i);
        const std::string_view bytes = text.substr(i, r.size);
        i += r.size;
        if (Shows(r)) {
            out.append(bytes);
        } else if (!r.valid || r.value < 0x20 || r.value == 0x7F) {
            const char* shortForm =
                r.valid ? util::ShortEscape(static_cast<char>(r.value)) : nullptr;
            if (shortForm != nullptr) {
                out += shortForm;
            } else {
                AppendHexEscapes(out, bytes);
            }
        } else {
            const bool wide = r.value > 0xFFFF;
            out += wide ? "\\U" : "\\u";
            for (int shift = wide ? 28 : 12; shift >= 0; shift -= 4) {
                out += util::HexChar(static_cast<unsigned>(r.value >> shift) & 0xF);
            }
        }
    }
    return out;
}

}  // namespace cli
