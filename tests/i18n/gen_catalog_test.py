#!/usr/bin/env python3
"""Tests of the catalog generator: finding keys in C++ sources, numbering and encoding them."""

import importlib.util
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "tools", "gen_catalog.py")
module_spec = importlib.util.spec_from_file_location("gen_catalog", TOOL)
gen = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(gen)


def keys(src):
    return [k for k, _ in gen.keys_in(src.encode(), "test.cpp")]


class ScanTest(unittest.TestCase):
    def test_literals_escapes_and_concatenation(self):
        src = r'''
            cmd->shortDesc = T("Sets the default VRX server");
            out << i18n::T("Server %s has been deleted", name) << "\n";
            x = T(
                "first line\n"
                "\tsecond \"quoted\" \\ end"
                "\x41\101", a, b);
            y = Tv("tv key", args);
            z = T(R"(raw %s "text")");
            w = T(u8"utf8 é");
        '''
        self.assertEqual(keys(src), [
            b"Sets the default VRX server",
            b"Server %s has been deleted",
            b"first line\n\tsecond \"quoted\" \\ endAA",
            b"tv key",
            b'raw %s "text"',
            "utf8 é".encode(),
        ])

    def test_ignores_comments_members_and_non_literals(self):
        src = r'''
            // T("in a line comment")
            /* T("in a block
                  comment") */
            obj.T("member"); ptr->T("member too");
            T(variable); T(cond ? "a" : "b");
            char q = '"'; int n = 1'000'000;
            auto s = "T(\"inside a string\")";
            template <class T> T make() { return T("after template"); }
            Tx("other function"); MyT("other");
        '''
        old = sys.stderr
        sys.stderr = open(os.devnull, "w")
        try:
            found = keys(src)
        finally:
            sys.stderr.close()
            sys.stderr = old
        self.assertEqual(found, [b"after template"])

    def test_bad_literal_is_reported(self):
        with self.assertRaises(gen.ScanError):
            keys('T("unterminated);\n')
        with self.assertRaises(gen.ScanError):
            keys(r'T("bad \q escape");')


class EncodeTest(unittest.TestCase):
    def test_messages(self):
        cases = [
            (b"Plain", b"\x02Plain"),
            (b"a %s b %s", b"\x02a %[1]s b %[2]s"),
            (b"100%% %s", b"\x02100%% %[1]s"),
            (b"\tStatus: %s...", b"\x04\x01\t\x00\x11\x02Status: %[1]s..."),
            (b"Done\n", b"\x04\x00\x01\n\x05\x02Done"),
            (b"\nboth\n", b"\x04\x01\n\x01\n\x05\x02both"),
            (b"\n", b"\x04\x01\n\x00\x01\x02"),
        ]
        for key, want in cases:
            self.assertEqual(gen.encode_message(key), want, key)

    def test_long_affix_uses_two_byte_lengths(self):
        key = b"x" * 200 + b"\n"
        msg = gen.encode_message(key)
        self.assertEqual(msg[:5], b"\x04\x00\x01\n\xc9")  # nested length 201 = 0xc9 0x01
        self.assertEqual(msg[5:7], b"\x01\x02")
        self.assertEqual(gen.varint(300), b"\xac\x02")


class CollectTest(unittest.TestCase):
    def test_root_first_then_sorted_paths_and_round_trip(self):
        with tempfile.TemporaryDirectory() as d:
            files = {
                "b/z.cpp": 'T("z"); T("shared");',
                "a.hpp": 'T("a"); T("Failed to load config: %s", e);',
                "cmd/root.cpp": 'T("CLI Client to interact with Corvanta"); T("shared");',
                "cmd/a.cpp": 'T("cmd a");',
                "notes.txt": 'T("not a source");',
            }
            for rel, text in files.items():
                path = os.path.join(d, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)
            old = gen.SRC
            gen.SRC = d
            try:
                found = gen.collect_keys()
            finally:
                gen.SRC = old
            self.assertEqual(found, [b"CLI Client to interact with Corvanta", b"shared", b"a",
                                     b"z", b"cmd a"])
            out = os.path.join(d, "catalog_data.cpp")
            with open(out, "w") as f:
                f.write(gen.render(found))
            self.assertEqual(gen.keys_in_tables(out), set(found))


if __name__ == "__main__":
    unittest.main()
