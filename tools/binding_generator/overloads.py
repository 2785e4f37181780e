"""Candidate forms of an overloaded wrapper and the position-by-position narrowing between them."""

from dataclasses import dataclass


@dataclass
class Slot:
    """What one script argument of a form must be."""

    arg: object  # model.Arg
    check: object  # model.BoundType the value is tested against (the sequence for a table form)
    word: str  # type word in messages
    name: str  # parameter name in messages


@dataclass
class Form:
    call: object  # the callable the form belongs to
    slots: list  # the script arguments, in order


def _slot(arg, table):
    if table and arg.table_form:
        return Slot(arg, arg.type.sequence, arg.type.sequence.bound, "TableOf_" + arg.name)
    return Slot(arg, arg.type, arg.type.bound, arg.name)


def expand(calls):
    """The forms of calls (each with .args), in the protocol's order: every declaration with each count its
    defaults allow, then the same with plain tables for the declarations that have list parameters."""
    forms = []
    for table in (False, True):
        for call in calls:
            if table and not any(a.table_form for a in call.args):
                continue
            visible = [a for a in call.args if a.direction != "out"]
            optional = 0
            while optional < len(visible) and visible[len(visible) - 1 - optional].default is not None:
                optional += 1
            for count in range(len(visible), len(visible) - optional - 1, -1):
                forms.append(Form(call, [_slot(a, table) for a in visible[:count]]))
    return forms


def alternatives(slots):
    """'float x, int x or Vec3 v': every slot in question at a position, duplicates kept."""
    words = [f"{s.word} {s.name}" for s in slots]
    if len(words) == 1:
        return words[0]
    return ", ".join(words[:-1]) + " or " + words[-1]


def groups(forms, position):
    """The forms grouped by the type of their argument at position, groups in order of first appearance."""
    ordered = []
    for form in forms:
        key = form.slots[position].check
        for g in ordered:
            if g[0] is key:
                g[1].append(form)
                break
        else:
            ordered.append((key, [form]))
    return ordered
