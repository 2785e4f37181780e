"""C++ type spellings: tokens, the canonical spelling, and splitting declarations at top level."""

import re

_TOKEN = re.compile(r"[A-Za-z_][A-Za-z_0-9]*|::|[<>(),*&=]|[0-9][0-9A-Za-z_.']*|\"(?:\\.|[^\"\\])*\"|'(?:\\.|[^'\\])*'|\S")


def tokens(text):
    return _TOKEN.findall(text)


def is_word(token):
    return bool(re.match(r"[A-Za-z_0-9]", token))


def canonical(text):
    """The one spelling of a type that declarations and registries compare: words separated by one blank,
    " *" and " &" after a word, ", " after commas, nothing around "::", "<", ">", "(" and ")"."""
    out = ""
    previous = ""
    for token in tokens(text):
        if token in ("*", "&"):
            out += token if previous in ("*", "&") else " " + token
        elif token == ",":
            out += ", "
        elif token in ("::", "<", ">", "(", ")"):
            out += token
        elif is_word(token) and (is_word(previous) or previous in ("*", "&")):
            out += " " + token
        else:
            out += token
        previous = token
    return out


def split_top_level(text, separator=","):
    """Splits at separators that are not inside <>, () or {} nor inside a string literal."""
    parts, depth, current = [], 0, ""
    quote = None
    for i, c in enumerate(text):
        if quote:
            current += c
            if c == quote and text[i - 1] != "\\":
                quote = None
            continue
        if c in "\"'":
            quote = c
        elif c in "<({[":
            depth += 1
        elif c in ">)}]":
            depth -= 1
        if c == separator and depth == 0:
            parts.append(current)
            current = ""
        else:
            current += c
    if current.strip():
        parts.append(current)
    return [p.strip() for p in parts]


def last_group(text):
    """Splits "head(inner) tail" at the last top-level parenthesis group: returns (head, inner, tail)."""
    depth = 0
    end = None
    for i in range(len(text) - 1, -1, -1):
        c = text[i]
        if c == ")":
            if depth == 0:
                end = i
            depth += 1
        elif c == "(":
            depth -= 1
            if depth == 0 and end is not None:
                return text[:i].strip(), text[i + 1 : end], text[end + 1 :].strip()
    return None
