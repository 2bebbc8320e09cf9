#!/usr/bin/env python3
"""Generates src/i18n/catalog_data.cpp from the T("...") keys used in the sources.

Every call T("key", ...) or Tv("key", ...) in src/**/*.cpp and src/**/*.hpp whose first argument
is a string literal (or adjacent literals, which C++ joins) gives one catalog key. Message numbers
follow the order in which keys first occur: src/cmd/root.cpp first, then the other files in
sorted path order. The en-AU message of a key is the key with its n-th "%s" written "%[n]s"; a
key that begins with a tab or line break, or ends with a line break, is stored as an affix
message with that character as prefix or suffix.

Usage:
  gen_catalog.py            rewrite src/i18n/catalog_data.cpp
  gen_catalog.py --check    exit 1 if a key used in the sources is missing from the tables
  gen_catalog.py --list     print the keys found, in message-number order
"""

import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")
OUT = os.path.join(SRC, "i18n", "catalog_data.cpp")
FIRST = os.path.join("cmd", "root.cpp")
GENERATED = {os.path.join("i18n", "catalog_data.cpp"), os.path.join("i18n", "langdata.cpp")}
# Formatted from the key itself on purpose: the text of a configuration that could not be
# loaded does not depend on any catalog.
EXCLUDED = {b"Failed to load config: %s"}

MSG_RAW = 2
MSG_AFFIX = 4


class ScanError(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# A small C++ tokenizer: enough to find calls and read string literals, skipping comments and
# character literals.

IDENT = re.compile(rb"[A-Za-z_][A-Za-z0-9_]*")
NUMBER = re.compile(rb"\.?[0-9](?:[0-9A-Za-z_.]|'(?=[0-9A-Za-z])|[eEpP][+-])*")
STRING_PREFIXES = {b"", b"u8", b"u", b"U", b"L"}
SIMPLE_ESCAPES = {
    ord("n"): b"\n", ord("t"): b"\t", ord("r"): b"\r", ord("a"): b"\a", ord("b"): b"\b",
    ord("f"): b"\f", ord("v"): b"\v", ord("\\"): b"\\", ord("'"): b"'", ord('"'): b'"',
    ord("?"): b"?",
}


def decode_escapes(body, where):
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != ord("\\"):
            out.append(c)
            i += 1
            continue
        i += 1
        if i >= len(body):
            raise ScanError("%s: backslash at the end of a literal" % where)
        c = body[i]
        if c in SIMPLE_ESCAPES:
            out += SIMPLE_ESCAPES[c]
            i += 1
        elif ord("0") <= c <= ord("7"):
            j = i
            while j < len(body) and j < i + 3 and ord("0") <= body[j] <= ord("7"):
                j += 1
            out.append(int(body[i:j], 8) & 0xFF)
            i = j
        elif c == ord("x"):
            j = i + 1
            while j < len(body) and chr(body[j]) in "0123456789abcdefABCDEF":
                j += 1
            if j == i + 1:
                raise ScanError("%s: \\x without digits" % where)
            out.append(int(body[i + 1:j], 16) & 0xFF)
            i = j
        elif c in (ord("u"), ord("U")):
            n = 4 if c == ord("u") else 8
            out += chr(int(body[i + 1:i + 1 + n], 16)).encode("utf-8")
            i += 1 + n
        else:
            raise ScanError("%s: unknown escape \\%s" % (where, chr(c)))
    return bytes(out)


def tokens(src, path):
    """Yields (kind, value, line): kind is 'id', 'str' (decoded bytes), 'num' or 'punct'."""
    i, n, line = 0, len(src), 1
    while i < n:
        c = src[i]
        if c == ord("\n"):
            line += 1
            i += 1
        elif c in b" \t\r\f\v\\":
            i += 1
        elif src.startswith(b"//", i):
            j = src.find(b"\n", i)
            i = n if j < 0 else j
        elif src.startswith(b"/*", i):
            j = src.find(b"*/", i + 2)
            if j < 0:
                raise ScanError("%s:%d: unterminated comment" % (path, line))
            line += src.count(b"\n", i, j)
            i = j + 2
        elif c == ord('"') or IDENT.match(src, i):
            prefix = b""
            if c != ord('"'):
                m = IDENT.match(src, i)
                word = m.group(0)
                raw = word.endswith(b"R") and word[:-1] in STRING_PREFIXES
                if m.end() < n and src[m.end()] == ord('"') and (raw or word in STRING_PREFIXES):
                    prefix = word
                    i = m.end()
                else:
                    yield ("id", word.decode(), line)
                    i = m.end()
                    continue
            start_line = line
            if prefix.endswith(b"R"):
                open_paren = src.find(b"(", i + 1)
                delim = src[i + 1:open_paren]
                close = src.find(b")" + delim + b'"', open_paren)
                if open_paren < 0 or close < 0:
                    raise ScanError("%s:%d: unterminated raw string" % (path, line))
                value = src[open_paren + 1:close]
                line += value.count(b"\n")
                i = close + len(delim) + 2
            else:
                j = i + 1
                while j < n and src[j] != ord('"'):
                    if src[j] == ord("\n"):
                        raise ScanError("%s:%d: line break in a string literal" % (path, line))
                    j += 2 if src[j] == ord("\\") else 1
                if j >= n:
                    raise ScanError("%s:%d: unterminated string literal" % (path, line))
                value = decode_escapes(src[i + 1:j], "%s:%d" % (path, line))
                i = j + 1
            yield ("str", (prefix, value), start_line)
        elif c == ord("'"):
            j = i + 1
            while j < n and src[j] != ord("'"):
                if src[j] == ord("\n"):
                    raise ScanError("%s:%d: line break in a character literal" % (path, line))
                j += 2 if src[j] == ord("\\") else 1
            i = j + 1
        elif ord("0") <= c <= ord("9") or (c == ord(".") and NUMBER.match(src, i)):
            m = NUMBER.match(src, i)
            yield ("num", m.group(0), line)
            i = m.end()
        else:
            two = src[i:i + 2]
            if two in (b"::", b"->"):
                yield ("punct", two.decode(), line)
                i += 2
            else:
                yield ("punct", chr(c), line)
                i += 1


def keys_in(src, path):
    """The keys of the T/Tv calls in one file, in order, with their line numbers."""
    toks = list(tokens(src, path))
    found = []
    for k, tok in enumerate(toks):
        kind, value, line = tok
        if kind != "id" or value not in ("T", "Tv"):
            continue
        if k > 0 and toks[k - 1][1] in (".", "->"):
            continue
        if k + 2 >= len(toks) or toks[k + 1][1] != "(" or toks[k + 2][0] != "str":
            continue
        key = b""
        j = k + 2
        while j < len(toks) and toks[j][0] == "str":
            prefix, text = toks[j][1]
            if prefix not in (b"", b"u8", b"R", b"u8R"):
                break
            key += text
            j += 1
        if j < len(toks) and toks[j][1] in (",", ")"):
            found.append((key, line))
        else:
            print("%s:%d: warning: the key of this call is not a constant text" % (path, line),
                  file=sys.stderr)
    return found


def source_files():
    files = []
    for dirpath, _, names in os.walk(SRC):
        for name in names:
            if name.endswith((".cpp", ".hpp")):
                rel = os.path.relpath(os.path.join(dirpath, name), SRC)
                if rel not in GENERATED:
                    files.append(rel)
    files.sort(key=lambda p: p.replace(os.sep, "/"))
    if FIRST in files:
        files.remove(FIRST)
        files.insert(0, FIRST)
    return files


def collect_keys():
    """All keys in message-number order."""
    seen = {}
    for rel in source_files():
        with open(os.path.join(SRC, rel), "rb") as f:
            src = f.read()
        for key, _ in keys_in(src, "src/" + rel.replace(os.sep, "/")):
            if key not in EXCLUDED and key not in seen:
                seen[key] = len(seen)
    return list(seen)


# ---------------------------------------------------------------------------------------------
# Encoding

def varint(v):
    out = bytearray()
    while v >= 0x80:
        out.append((v & 0x7F) | 0x80)
        v >>= 7
    out.append(v)
    return bytes(out)


def number_placeholders(key):
    """'a %s b %s' -> 'a %[1]s b %[2]s'."""
    out = bytearray()
    n, i = 0, 0
    while i < len(key):
        if key.startswith(b"%%", i):
            out += b"%%"
            i += 2
        elif key.startswith(b"%s", i):
            n += 1
            out += b"%%[%d]s" % n
            i += 2
        else:
            out.append(key[i])
            i += 1
    return bytes(out)


def encode_message(key):
    text = number_placeholders(key)
    prefix = suffix = b""
    if text[:1] in (b"\t", b"\n"):
        prefix, text = text[:1], text[1:]
    if text.endswith(b"\n"):
        suffix, text = b"\n", text[:-1]
    raw = bytes([MSG_RAW]) + text
    if not prefix and not suffix:
        return raw
    return (bytes([MSG_AFFIX]) + varint(len(prefix)) + prefix + varint(len(suffix)) + suffix +
            varint(len(raw)) + raw)


def cpp_literal(b):
    out = ['"']
    for c in b:
        if c == ord('"'):
            out.append('\\"')
        elif c == ord("\\"):
            out.append("\\\\")
        elif c == ord("\n"):
            out.append("\\n")
        elif c == ord("\t"):
            out.append("\\t")
        elif 0x20 <= c < 0x7F:
            out.append(chr(c))
        else:
            out.append("\\%03o" % c)
    out.append('"')
    return "".join(out)


def render(keys):
    if len(keys) > 0xFFFF:
        raise ScanError("too many keys for 16-bit message numbers")
    messages = [encode_message(k) for k in keys]
    index = [0]
    for m in messages:
        index.append(index[-1] + len(m))
    order = sorted(range(len(keys)), key=lambda i: keys[i])

    out = []
    out.append("// Generated by tools/gen_catalog.py from the T(\"...\") keys of the sources; do not "
               "edit.")
    out.append("// Run `cmake --build <dir> --target catalog` after changing a user-facing text.")
    out.append("// clang-format off")
    out.append('#include "i18n/catalog_data.hpp"')
    out.append("")
    out.append("namespace i18n::catalog_data {")
    out.append("namespace {")
    out.append("")
    out.append("using namespace std::string_view_literals;")
    out.append("")
    out.append("// %d keys in ascending byte order." % len(keys))
    out.append("constexpr std::string_view kKeys[] = {")
    for i in order:
        out.append("    %ssv," % cpp_literal(keys[i]))
    out.append("};")
    out.append("")
    out.append("constexpr std::uint16_t kNumbers[] = {")
    nums = [str(i) for i in order]
    for s in range(0, len(nums), 16):
        out.append("    " + ", ".join(nums[s:s + 16]) + ",")
    out.append("};")
    out.append("")
    out.append("// en-AU: %d messages, %d bytes." % (len(messages), index[-1]))
    out.append("constexpr std::uint32_t kEnAUIndex[] = {")
    offs = [str(o) for o in index]
    for s in range(0, len(offs), 12):
        out.append("    " + ", ".join(offs[s:s + 12]) + ",")
    out.append("};")
    out.append("")
    out.append("constexpr char kEnAUData[] =")
    for i, m in enumerate(messages):
        out.append("    %s  // %d" % (cpp_literal(m), i))
    out.append("    ;")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("constinit const std::span<const std::string_view> keys{kKeys};")
    out.append("constinit const std::span<const std::uint16_t> numbers{kNumbers};")
    out.append("constinit const std::span<const std::uint32_t> enAUIndex{kEnAUIndex};")
    out.append("constinit const std::string_view enAUData{kEnAUData, sizeof kEnAUData - 1};")
    out.append("")
    out.append("}  // namespace i18n::catalog_data")
    return "\n".join(out) + "\n"


def keys_in_tables(path):
    """The keys listed in a generated catalog_data.cpp."""
    with open(path, "rb") as f:
        src = f.read()
    start = src.find(b"kKeys[] = {")
    end = src.find(b"};", start)
    if start < 0 or end < 0:
        return set()
    return {tok[1][1] for tok in tokens(src[start:end], path) if tok[0] == "str"}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--out", default=OUT)
    args = ap.parse_args()
    try:
        keys = collect_keys()
    except ScanError as e:
        print("gen_catalog: %s" % e, file=sys.stderr)
        return 2
    if args.list:
        for i, k in enumerate(keys):
            print("%d\t%r" % (i, k.decode("utf-8", "replace")))
        return 0
    if args.check:
        have = keys_in_tables(args.out) if os.path.exists(args.out) else set()
        missing = [k for k in keys if k not in have]
        stale = sorted(have - set(keys))
        for k in stale:
            print("note: catalog key no longer used: %r" % k.decode("utf-8", "replace"))
        for k in missing:
            print("missing from the catalog: %r" % k.decode("utf-8", "replace"))
        if missing:
            print("%d key(s) missing: run tools/gen_catalog.py (or the `catalog` build target) "
                  "and commit src/i18n/catalog_data.cpp" % len(missing))
            return 1
        print("catalog covers all %d keys of the sources" % len(keys))
        return 0
    text = render(keys)
    old = None
    if os.path.exists(args.out):
        with open(args.out, encoding="utf-8") as f:
            old = f.read()
    if old != text:
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(text)
    print("gen_catalog: %d keys -> %s" % (len(keys), os.path.relpath(args.out, ROOT)),
          file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
