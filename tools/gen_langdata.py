#!/usr/bin/env python3
"""Generates src/i18n/langdata.cpp: the language-tag registry data in compact form.

Inputs (Debian packages, needed only to regenerate, not to build):
  iso-codes          /usr/share/iso-codes/json/    ISO 639-2/-3/-5, ISO 15924, ISO 3166-1
  unicode-cldr-core  /usr/share/unicode/cldr/common/supplemental/
                     supplementalData.xml (parentLocales, numeric area codes of
                     territoryContainment) and likelySubtags.xml (default scripts)

Language codes are stored as one bitset over all two- and three-letter codes (bit a*26+b for
"ab", 676 + (a*26+b)*26+c for "abc"); a second bitset of the same shape marks the languages whose
likely script is Latin, and the others with a known likely script are listed with it.

Usage: gen_langdata.py [--iso DIR] [--cldr DIR] [--out FILE]
"""

import argparse
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def code_bit(code):
    v = 0
    for ch in code:
        v = v * 26 + (ord(ch) - ord("a"))
    return v if len(code) == 2 else 676 + v


LANG_BITS = 676 + 26 * 26 * 26


def bitset(codes, nbits, bit_of):
    words = [0] * ((nbits + 63) // 64)
    for c in codes:
        b = bit_of(c)
        words[b // 64] |= 1 << (b % 64)
    return words


def words_cpp(words):
    items = ["0x%016xu" % w for w in words]
    lines = []
    for i in range(0, len(items), 4):
        lines.append("    " + ", ".join(items[i:i + 4]) + ",")
    return "\n".join(lines)


def load_languages(iso):
    langs = set()
    with open(os.path.join(iso, "iso_639-3.json"), encoding="utf-8") as f:
        for e in json.load(f)["639-3"]:
            langs.add(e["alpha_3"])
            if "alpha_2" in e:
                langs.add(e["alpha_2"])
    with open(os.path.join(iso, "iso_639-2.json"), encoding="utf-8") as f:
        for e in json.load(f)["639-2"]:
            a3 = e["alpha_3"]
            m = re.fullmatch(r"([a-z]{3})-([a-z]{3})", a3)
            if m:  # a range reserved for local use, such as qaa-qtz
                lo, hi = m.group(1), m.group(2)
                for b in range(code_bit(lo), code_bit(hi) + 1):
                    v = b - 676
                    langs.add(chr(97 + v // 676) + chr(97 + v // 26 % 26) + chr(97 + v % 26))
            else:
                langs.add(a3)
            for k in ("alpha_2", "bibliographic"):
                if k in e:
                    langs.add(e[k])
    with open(os.path.join(iso, "iso_639-5.json"), encoding="utf-8") as f:
        for e in json.load(f)["639-5"]:
            langs.add(e["alpha_3"])
    for c in langs:
        assert re.fullmatch(r"[a-z]{2,3}", c), c
    return langs


def load_scripts(iso):
    with open(os.path.join(iso, "iso_15924.json"), encoding="utf-8") as f:
        return sorted(e["alpha_4"] for e in json.load(f)["15924"])


def load_regions(iso):
    with open(os.path.join(iso, "iso_3166-1.json"), encoding="utf-8") as f:
        return sorted(e["alpha_2"] for e in json.load(f)["3166-1"])


def split_locale(loc):
    """'zh_Hant_MO' -> ('zh', 'Hant', 'MO'); 'root' -> ('', '', '')."""
    if loc == "root":
        return "", "", ""
    parts = loc.split("_")
    lang, script, region = parts[0], "", ""
    for p in parts[1:]:
        if len(p) == 4:
            script = p
        else:
            region = p
    return lang, script, region


def join_locale(lang, script, region):
    if not lang:
        return "und"
    return "-".join(p for p in (lang, script, region) if p)


def package_version(name):
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", name], capture_output=True,
                              text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "(unknown version)"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--iso", default="/usr/share/iso-codes/json")
    ap.add_argument("--cldr", default="/usr/share/unicode/cldr/common/supplemental")
    ap.add_argument("--out", default=os.path.join(ROOT, "src", "i18n", "langdata.cpp"))
    args = ap.parse_args()

    langs = load_languages(args.iso)
    scripts = load_scripts(args.iso)
    regions = load_regions(args.iso)

    supp = ET.parse(os.path.join(args.cldr, "supplementalData.xml")).getroot()
    areas = sorted({g.get("type") for g in supp.iter("group")
                    if re.fullmatch(r"[0-9]{3}", g.get("type", ""))})

    likely = ET.parse(os.path.join(args.cldr, "likelySubtags.xml")).getroot()
    default_script = {}
    region_script = {}
    for ls in likely.iter("likelySubtag"):
        frm, to = ls.get("from"), ls.get("to")
        _, to_script, _ = split_locale(to)
        if re.fullmatch(r"[a-z]{2,3}", frm):
            default_script[frm] = to_script
    for ls in likely.iter("likelySubtag"):
        frm, to = ls.get("from"), ls.get("to")
        m = re.fullmatch(r"([a-z]{2,3})_([A-Z]{2}|[0-9]{3})", frm)
        if m:
            _, to_script, _ = split_locale(to)
            if to_script != default_script.get(m.group(1)):
                region_script[(m.group(1), m.group(2))] = to_script
    latn = sorted(l for l, s in default_script.items() if s == "Latn" and l in langs)
    other = sorted((l, s) for l, s in default_script.items() if s != "Latn" and l in langs)

    def max_script(lang, script, region):
        if script:
            return script
        return region_script.get((lang, region), default_script.get(lang, ""))

    parents = []
    for pl in supp.iter("parentLocale"):
        parent = join_locale(*split_locale(pl.get("parent")))
        for loc in pl.get("locales").split():
            lang, script, region = split_locale(loc)
            if region:  # matched by language, likely script and region
                script = max_script(lang, script, region)
            parents.append((lang, script, region, parent))
    parents.sort()

    out = []
    out.append("// Generated by tools/gen_langdata.py from iso-codes %s (ISO 639, ISO 15924, ISO 3166-1)"
               % package_version("iso-codes"))
    out.append("// and unicode-cldr-core %s (parent locales, likely scripts, area codes); do not edit."
               % package_version("unicode-cldr-core"))
    out.append("// clang-format off")
    out.append('#include "i18n/langdata.hpp"')
    out.append("")
    out.append("namespace i18n::langdata {")
    out.append("namespace {")
    out.append("")
    out.append("constexpr std::uint64_t kLanguages[] = {")
    out.append(words_cpp(bitset(langs, LANG_BITS, code_bit)))
    out.append("};")
    out.append("")
    out.append("constexpr std::uint64_t kLatinLanguages[] = {")
    out.append(words_cpp(bitset(latn, LANG_BITS, code_bit)))
    out.append("};")
    out.append("")
    out.append("constexpr LanguageScript kOtherScripts[] = {")
    for l, s in other:
        out.append('    {"%s", "%s"},' % (l, s))
    out.append("};")
    out.append("")
    out.append("constexpr RegionScript kRegionScripts[] = {")
    for (l, r), s in sorted(region_script.items()):
        out.append('    {"%s", "%s", "%s"},' % (l, r, s))
    out.append("};")
    out.append("")
    out.append("constexpr Code kScripts[] = {")
    for i in range(0, len(scripts), 10):
        out.append("    " + " ".join('"%s",' % s for s in scripts[i:i + 10]))
    out.append("};")
    out.append("")
    out.append("constexpr std::uint64_t kRegions[] = {")
    out.append(words_cpp(bitset([r.lower() for r in regions], 676, code_bit)))
    out.append("};")
    out.append("")
    out.append("constexpr Code kAreas[] = {")
    for i in range(0, len(areas), 10):
        out.append("    " + " ".join('"%s",' % a for a in areas[i:i + 10]))
    out.append("};")
    out.append("")
    out.append("constexpr ParentLocale kParents[] = {")
    for l, s, r, p in parents:
        out.append('    {"%s", "%s", "%s", "%s"},' % (l, s, r, p))
    out.append("};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("constinit const std::span<const std::uint64_t> languages{kLanguages};")
    out.append("constinit const std::span<const std::uint64_t> latinLanguages{kLatinLanguages};")
    out.append("constinit const std::span<const LanguageScript> otherScripts{kOtherScripts};")
    out.append("constinit const std::span<const RegionScript> regionScripts{kRegionScripts};")
    out.append("constinit const std::span<const Code> scripts{kScripts};")
    out.append("constinit const std::span<const std::uint64_t> regions{kRegions};")
    out.append("constinit const std::span<const Code> areas{kAreas};")
    out.append("constinit const std::span<const ParentLocale> parents{kParents};")
    out.append("")
    out.append("}  // namespace i18n::langdata")
    with open(args.out, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    print("wrote %s: %d languages, %d scripts, %d regions, %d areas, %d parents" %
          (args.out, len(langs), len(scripts), len(regions), len(areas), len(parents)),
          file=sys.stderr)


if __name__ == "__main__":
    main()
