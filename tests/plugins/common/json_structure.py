#!/usr/bin/env python3
"""Random JSON documents and the tokens they must give, for the differential
test of the plug-ins' JSON tokenizer.

Usage: json_structure.py SEED COUNT

Each document is written by a small serializer that records the byte offsets
of every token (scalars through json.dumps, random blanks between tokens);
Python's json module then parses the document, and the structure it finds
(types, child counts, parents, and the decoded strings and numbers at the
recorded offsets) must agree with the serializer's, or the script fails.
Output, one document per block:
  D <document as hex>
  T <type> <start> <end> <size> <parent>     one line per token, in order
  P <length>                                 a strict prefix: cut off (-3)
  S <offset>                                 swap this closing bracket: -2
  L <path as hex> <start> <end>              a lookup by path ('/' between
                                             member names and array indexes)
                                             and the value token it reaches,
                                             or -1 -1 when a step is missing
  E
Types: 1 object, 2 array, 3 string, 4 primitive.
"""
import json
import random
import sys

BLANKS = [b"", b"", b" ", b"  ", b"\t", b"\r\n", b"\n "]
WORDS = ["a", "id", "price", "bids", "time", "c", "o", "error", "x y",
         "quote\"d", "back\\slash", "tab\t", "\u00e9t\u00e9", "\u20ac", "\U0001F600", ""]


def random_scalar(rng):
    kind = rng.randrange(7)
    if kind == 0:
        return rng.randint(-10**12, 10**12)
    if kind == 1:
        return round(rng.uniform(-1e6, 1e6), rng.randrange(8))
    if kind == 2:
        return rng.choice([True, False, None])
    if kind == 3:
        return rng.uniform(-1, 1) * 10 ** rng.randint(-30, 30)
    return rng.choice(WORDS) + "".join(rng.choice("ab/\\\"\n\u0001") for _ in range(rng.randrange(3)))


def random_value(rng, depth):
    roll = rng.random()
    if depth > 5 or roll < 0.35:
        return random_scalar(rng)
    n = rng.randrange(6)
    if roll < 0.7:
        return ("obj", [(rng.choice(WORDS), random_value(rng, depth + 1)) for _ in range(n)])
    return [random_value(rng, depth + 1) for _ in range(n)]


class Writer:
    def __init__(self, rng):
        self.rng = rng
        self.out = bytearray()
        self.tokens = []   # [type, start, end, size, parent]
        self.ascii = rng.random() < 0.5

    def blank(self):
        self.out += self.rng.choice(BLANKS)

    def token(self, kind, parent):
        self.tokens.append([kind, len(self.out), -1, 0, parent])
        if parent >= 0:
            self.tokens[parent][3] += 1
        return len(self.tokens) - 1

    def scalar(self, value, parent):
        text = json.dumps(value, ensure_ascii=self.ascii).encode("utf-8")
        if isinstance(value, str):
            self.out += b'"'
            index = self.token(3, parent)
            self.out += text[1:-1]
            self.tokens[index][2] = len(self.out)
            self.out += b'"'
        else:
            index = self.token(4, parent)
            self.out += text
            self.tokens[index][2] = len(self.out)

    def value(self, value, parent):
        self.blank()
        if isinstance(value, tuple):
            index = self.token(1, parent)
            self.out += b"{"
            for i, (key, item) in enumerate(value[1]):
                if i:
                    self.out += b","
                self.blank()
                self.scalar(key, index)
                self.blank()
                self.out += b":"
                self.value(item, len(self.tokens) - 1)
            self.blank()
            self.out += b"}"
            self.tokens[index][2] = len(self.out)
        elif isinstance(value, list):
            index = self.token(2, parent)
            self.out += b"["
            for i, item in enumerate(value):
                if i:
                    self.out += b","
                self.value(item, index)
            self.blank()
            self.out += b"]"
            self.tokens[index][2] = len(self.out)
        else:
            self.scalar(value, parent)
        self.blank()


def parsed_tokens(value, parent, tokens):
    """The token table of a value as Python's json module parsed it."""
    if isinstance(value, tuple):
        index = len(tokens)
        tokens.append((1, len(value[1]), parent, None))
        for key, item in value[1]:
            key_index = len(tokens)
            tokens.append((3, 1, index, key))
            parsed_tokens(item, key_index, tokens)
    elif isinstance(value, list):
        index = len(tokens)
        tokens.append((2, len(value), parent, None))
        for item in value:
            parsed_tokens(item, index, tokens)
    else:
        tokens.append((3 if isinstance(value, str) else 4, 0, parent, value))


def check(writer):
    text = bytes(writer.out)
    parsed = json.loads(text.decode("utf-8"), object_pairs_hook=lambda pairs: ("obj", pairs))
    expected = []
    parsed_tokens(parsed, -1, expected)
    assert len(expected) == len(writer.tokens), "token counts differ"
    for (kind, size, parent, value), (wkind, start, end, wsize, wparent) in zip(expected, writer.tokens):
        assert (kind, size, parent) == (wkind, wsize, wparent), (kind, size, parent, wkind, wsize, wparent)
        piece = text[start:end].decode("utf-8")
        if kind == 3:
            assert json.loads('"' + piece + '"') == value
        elif kind == 4:
            assert json.loads(piece) == value or (value != value)
        else:
            assert text[start:start + 1] == (b"{" if kind == 1 else b"[")
            assert text[end - 1:end] == (b"}" if kind == 1 else b"]")


def lookups(writer, rng):
    """Up to four paths from the top token down (the first key of a name
    wins, as in a lookup), and one with a name no object has."""
    text = bytes(writer.out)
    tokens = writer.tokens
    children = {}
    for index, t in enumerate(tokens):
        children.setdefault(t[4], []).append(index)
    out = []
    for _ in range(4):
        token, path = 0, []
        while tokens[token][0] in (1, 2) and children.get(token) and rng.random() < 0.8:
            if tokens[token][0] == 2:
                i = rng.randrange(len(children[token]))
                path.append(str(i).encode())
                token = children[token][i]
                continue
            key = rng.choice(children[token])
            name = text[tokens[key][1]:tokens[key][2]]
            if not name or b"/" in name:
                break
            first = next(k for k in children[token] if text[tokens[k][1]:tokens[k][2]] == name)
            path.append(name)
            token = first + 1
        if path:
            t = tokens[token]
            out.append("L %s %d %d" % (b"/".join(path).hex(), t[1], t[2]))
    if tokens[0][0] == 1:
        out.append("L %s -1 -1" % b"no-such-key".hex())
    return out


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    lookup_rng = random.Random(seed + 1)  # the documents stay those of the seed
    lines = []
    for _ in range(count):
        top = ("obj", []) if rng.random() < 0.1 else None
        while top is None or not isinstance(top, (tuple, list)):
            top = random_value(rng, 0)
        writer = Writer(rng)
        writer.value(top, -1)
        check(writer)
        text = bytes(writer.out)
        lines.append("D " + text.hex())
        lines.extend("T %d %d %d %d %d" % tuple(t) for t in writer.tokens)
        first = len(text) - len(text.lstrip())
        for _ in range(3):
            cut = rng.randrange(first + 1, len(text.rstrip()))
            try:
                json.loads(text[:cut].decode("utf-8", "replace"))
                raise AssertionError("a strict prefix parsed")
            except ValueError:
                pass
            lines.append("P %d" % cut)
        containers = [t for t in writer.tokens if t[0] in (1, 2)]
        inner = [t for t in containers if t[4] >= 0]
        if inner:
            swap = rng.choice(inner)
            swapped = bytearray(text)
            swapped[swap[2] - 1] = ord("]") if swap[0] == 1 else ord("}")
            try:
                json.loads(bytes(swapped).decode("utf-8"))
                raise AssertionError("a swapped closer parsed")
            except ValueError:
                pass
            lines.append("S %d" % (swap[2] - 1))
        lines.extend(lookups(writer, lookup_rng))
        lines.append("E")
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
