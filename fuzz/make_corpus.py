#!/usr/bin/env python3
"""Writes the fuzz target's seed corpus: small boundary cases around the
vector widths (16, 32 and 64 bytes), NUL, bytes from 0x80 up, CR LF and the
far ends of Offset. Each file is named after the case it holds.

Run from anywhere; it replaces the files in fuzz/corpus/."""

import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"
INT_MAX_CODE = 0x7FFF
INT_MIN_CODE = -0x8000
NULL_EMPTY = 1


def case(sub: bytes, text: bytes, offset: int = 1, flags: int = 0) -> bytes:
    """The layout LLVMFuzzerTestOneInput reads: length, flags, int16 Offset."""
    assert len(sub) < 256
    return struct.pack("<BBh", len(sub), flags, offset) + sub + text


def pattern(length: int, alphabet: bytes = b"abcdefgh") -> bytes:
    return bytes(alphabet[i % len(alphabet)] for i in range(length))


DEFAULT_TEXT = (
    b"This is a test sentence about bananas.  The sentence \r\n"
    b"has about 7 words and about 100 characters (a bout), \r\n"
    b"about.\r\n"
)

cases = {
    "empty_input": b"",
    "empty_substring": case(b"", b"abc"),
    "empty_both_null": case(b"", b"", flags=NULL_EMPTY),
    "empty_text_null": case(b"a", b"", flags=NULL_EMPTY),
    "longer_than_text": case(b"abcd", b"abc"),
    "equal_to_text": case(b"abc", b"abc"),
    "restart_inside_partial_match": case(b"aab", b"aaab"),
    "overlapping_aa": case(b"aa", b"aaaa"),
    "banana_from_3": case(b"ana", b"banana", offset=3),
    "tail_run_x": case(b"x", b"abcxxx", offset=5),
    "default_text_about": case(b"about", DEFAULT_TEXT),
    "default_text_about_from_112": case(b"about", DEFAULT_TEXT, offset=112),
    "crlf_in_crlf_text": case(b"\r\n", b"a\r\nb\r\n\r\n"),
    "lone_lf_not_crlf": case(b"\r\n", b"a\n\rb\r"),
    "nul_substring": case(b"\0\0", b"a\0b\0\0c\0"),
    "nul_first_byte": case(b"\0x", b"\0\0\0y\0x"),
    "utf8_umlaut": case("ö".encode(), "größe".encode()),
    "high_bytes": case(b"\xff\x80", bytes(range(0x80, 0x100)) + b"\xff\x80"),
    "high_first_byte_near_miss": case(b"\x80\x7f", b"\x80\x80\x7e\x80\x7f"),
    "offset_int_max": case(b"a", b"aaa", offset=INT_MAX_CODE),
    "offset_int_min": case(b"a", b"aaa", offset=INT_MIN_CODE),
    "offset_zero": case(b"a", b"aaa", offset=0),
    "offset_minus_one": case(b"a", b"aaa", offset=-1),
    "offset_past_last_start": case(b"ab", b"xxab", offset=4),
    "offset_at_last_start": case(b"ab", b"xxab", offset=3),
    # Longer than the offset sweep covers: only the given Offset and the
    # find-all pass run.
    "text_300_match_at_end": case(b"zz", pattern(298) + b"zz", offset=250),
}

# Texts just below, at and above a vector width, with an occurrence ending on
# the last byte, where a load that runs one block too far would go past it.
for length in (15, 16, 17, 31, 32, 33, 63, 64, 65):
    cases[f"text_{length}_match_at_end"] = case(b"xyz", pattern(length - 3) + b"xyz")
    cases[f"text_{length}_one_byte_at_end"] = case(b"x", pattern(length - 1) + b"x")

# Substrings of those lengths, after a near miss that fails on the last byte.
for length in (15, 16, 17, 31, 32, 33, 63, 64, 65):
    sub = pattern(length, b"qrstuvw")
    near_miss = sub[:-1] + b"!"
    cases[f"substring_{length}_after_near_miss"] = case(sub, near_miss + sub)
    cases[f"substring_{length}_equal_to_text"] = case(sub, sub)

CORPUS.mkdir(exist_ok=True)
for old in CORPUS.iterdir():
    old.unlink()
for name, data in sorted(cases.items()):
    (CORPUS / name).write_bytes(data)
print(f"wrote {len(cases)} seeds to {CORPUS}")
