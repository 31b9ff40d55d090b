#!/usr/bin/env python3
"""Writes a catalog file (IFF FORM CTLG) from a text list.

The list has one string a line, "<number><TAB><text>" (further tab-separated columns are
ignored), in UTF-8 (written to the catalog in its code set), with the escapes \\n (line feed), \\t (tab), \\33 (escape), \\0 (NUL, as in menu
strings "N\\0New"), and \\\\ (backslash). Lines starting with "#" are comments, except:

    ## version $VER: Quillax.catalog 1.0 (01.02.2012)
    ## language deutsch
    ## codeset ISO-8859-15         (an IANA number or one of the names below)

Usage: mkcatalog.py LIST OUTPUT
"""
import struct
import sys

CODESETS = {
    "US-ASCII": 3, "ISO-8859-1": 4, "ISO-8859-2": 5, "ISO-8859-3": 6, "ISO-8859-4": 7,
    "ISO-8859-5": 8, "ISO-8859-6": 9, "ISO-8859-7": 10, "ISO-8859-8": 11, "ISO-8859-9": 12,
    "ISO-8859-10": 13, "ISO-8859-13": 109, "ISO-8859-14": 110, "ISO-8859-15": 111,
    "ISO-8859-16": 112, "UTF-8": 106, "Amiga-1251": 2104, "ISO-8859-11": 2259,
}


PYTHON_CODECS = {3: "ascii", 4: "latin_1", 5: "iso8859_2", 6: "iso8859_3", 7: "iso8859_4",
                 8: "iso8859_5", 9: "iso8859_6", 10: "iso8859_7", 11: "iso8859_8", 12: "iso8859_9",
                 13: "iso8859_10", 109: "iso8859_13", 110: "iso8859_14", 111: "iso8859_15",
                 112: "iso8859_16", 2259: "iso8859_11", 106: "utf-8", 0: "utf-8"}
AMIGA_1251 = {0x20AC: 0xA4, 0x0401: 0xA8, 0x2116: 0xAA, 0x0451: 0xB8}


def encode(text, codeset, where):
    """The list is UTF-8; the catalog holds its texts in the catalog's code set."""
    try:
        if codeset == 2104:
            out = bytearray()
            for ch in text:
                cp = ord(ch)
                if 0x410 <= cp <= 0x44F:
                    out.append(cp - 0x410 + 0xC0)
                elif cp in AMIGA_1251:
                    out.append(AMIGA_1251[cp])
                elif cp < 0xC0 and cp not in AMIGA_1251.values():
                    out.append(cp)
                else:
                    raise UnicodeError(ch)
            return bytes(out)
        return text.encode(PYTHON_CODECS[codeset])
    except (UnicodeError, KeyError) as e:
        sys.exit(f"{where}: cannot write this text in code set {codeset}: {e}")


def unescape(text, where, codeset=0):
    out = bytearray()
    raw = encode(text, codeset, where)
    i = 0
    while i < len(raw):
        c = raw[i]
        if c != 0x5C:
            out.append(c)
            i += 1
            continue
        rest = raw[i + 1:i + 3]
        if rest.startswith(b"33"):
            out.append(27)
            i += 3
        elif rest.startswith(b"0"):
            out.append(0)
            i += 2
        elif rest.startswith(b"n"):
            out.append(10)
            i += 2
        elif rest.startswith(b"t"):
            out.append(9)
            i += 2
        elif rest.startswith(b"\\"):
            out.append(0x5C)
            i += 2
        else:
            sys.exit(f"{where}: unknown escape \\{rest[:1].decode(errors='replace')}")
    return bytes(out)


def chunk(cid, data):
    body = cid + struct.pack(">I", len(data)) + data
    return body + (b"\0" if len(data) & 1 else b"")


def build(lines, name):
    version = None
    language = None
    codeset = 0
    texts = {}
    for n, line in enumerate(lines, 1):
        where = f"{name}:{n}"
        line = line.rstrip("\r\n")
        if line.startswith("## "):
            key, _, value = line[3:].partition(" ")
            value = value.strip()
            if key == "version":
                version = value
            elif key == "language":
                language = value
            elif key == "codeset":
                codeset = int(value) if value.isdigit() else CODESETS.get(value)
                if codeset is None:
                    sys.exit(f"{where}: unknown code set {value}")
            else:
                sys.exit(f"{where}: unknown directive {key}")
            continue
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) < 2 or not fields[0].isdigit():
            sys.exit(f"{where}: expected <number><TAB><text>")
        number = int(fields[0])
        if number in texts:
            sys.exit(f"{where}: number {number} given twice")
        texts[number] = (fields[1], where)
    if version is None:
        sys.exit(f"{name}: no '## version' line")
    strings = {number: unescape(text, where, codeset) for number, (text, where) in texts.items()}

    form = b"CTLG"
    form += chunk(b"FVER", version.encode("utf-8") + b"\0")
    if language:
        form += chunk(b"LANG", language.encode("utf-8") + b"\0")
    form += chunk(b"CSET", struct.pack(">I", codeset) + bytes(28))
    strs = bytearray()
    for number in sorted(strings):
        text = strings[number]
        strs += struct.pack(">iI", number, len(text)) + text
        strs += bytes(-len(text) % 4)
    form += chunk(b"STRS", bytes(strs))
    return b"FORM" + struct.pack(">I", len(form)) + form


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        data = build(f.readlines(), sys.argv[1])
    with open(sys.argv[2], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
