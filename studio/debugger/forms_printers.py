# How the studio's debugger shows the runtime's types: a property as its
# value, a control as its name, a value cell as the text or number it holds.
# The studio loads this file itself, from its own installed folder; nothing
# is ever loaded from a learner's folder.

import glob
import struct
import sys

import gdb
import gdb.printing

# The standard library's own printers (std::string as its text, containers
# unfolding), from the system's folder: auto-loading is off.
for folder in sorted(glob.glob("/usr/share/gcc*/python")):
    if folder not in sys.path:
        sys.path.insert(0, folder)
try:
    from libstdcxx.v6.printers import register_libstdcxx_printers

    register_libstdcxx_printers(None)
except Exception:  # an odd system: the raw structures show instead
    pass

# What a property's PropertyType holds, by its enumerator's place.
NUMBER, BOOLEAN, COLOUR, POSITION, TWIPS, TEXT, PICTURE = range(7)


def _base_names(t, seen=None):
    """The names of t and of every class it derives from."""
    t = t.strip_typedefs()
    names = [t.tag or t.name or ""]
    try:
        fields = t.fields()
    except TypeError:
        return names
    for f in fields:
        if f.is_base_class:
            names += _base_names(f.type)
    return names


def _as_float32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def _number_text(x, kind):
    """A number as the program would write it: the shortest text that reads back as its value."""
    if kind == "integer":
        return str(int(x))
    if x != x or x in (float("inf"), float("-inf")):
        return repr(x)
    if kind == "float":
        x = _as_float32(x)
        for digits in range(1, 10):
            shortest = float("%.*g" % (digits, x))
            if _as_float32(shortest) == x:
                break
        text = repr(shortest)
    else:
        text = repr(x)
    if text.endswith(".0"):
        text = text[:-2]
    return text


def _property_value(val):
    """A property's value read through its own accessors, as text."""
    decl = val["decl_"].referenced_value()
    core = val["core_"].referenced_value()
    access = decl["access"]
    ptype = int(decl["type"])
    t = val.type.strip_typedefs().template_argument(0).strip_typedefs()
    if ptype == TEXT:
        text = access["getText"].dereference()(core)
        try:
            return _string_literal(text)
        finally:
            _release(text)
    if ptype == PICTURE:
        return "(图片)"
    x = float(access["getNumber"].dereference()(core))
    if ptype == BOOLEAN or t.code == gdb.TYPE_CODE_BOOL:
        return "True" if x != 0 else "False"
    if ptype == COLOUR:
        return "0x%08X" % (int(x) & 0xFFFFFFFF)
    if t.code == gdb.TYPE_CODE_FLT:
        return _number_text(x, "float" if t.sizeof == 4 else "double")
    return _number_text(x, "integer")


def _release(s):
    """Frees what a string the program made for a call holds outside itself:
    the call's result is never destroyed by the program."""
    try:
        data = s["_M_dataplus"]["_M_p"]
        local = s["_M_local_buf"].address
        if int(data) != int(local.cast(data.type)):
            gdb.parse_and_eval("'operator delete(void*)'")(data.cast(gdb.lookup_type("void").pointer()))
    except gdb.error:
        pass  # no way to free it here: the program keeps a few bytes


def _string_literal(s):
    """A std::string value as a quoted text."""
    try:
        text = s.format_string(raw=False)
        if text.startswith('"'):
            return text
    except gdb.error:
        pass
    data = s["_M_dataplus"]["_M_p"]
    return '"' + data.string(length=int(s["_M_string_length"])).replace('"', '\\"') + '"'


class PropertyPrinter:
    def __init__(self, val):
        self.val = val

    def to_string(self):
        try:
            return _property_value(self.val)
        except gdb.error:
            return "?"


class ControlPrinter:
    """A control by its name (and index): the inspector shows the rest."""

    def __init__(self, val):
        self.val = val

    def to_string(self):
        control = self.val.cast(gdb.lookup_type("forms::Control"))
        return _control_name(control["name_"], int(control["index_"]))


def _control_name(name, index):
    text = name.format_string()
    if len(text) >= 2 and text[0] == '"' and text[-1] == '"':
        text = text[1:-1]
    return text if index < 0 else "%s(%d)" % (text, index)


class ControlArrayPrinter:
    """A control array by its elements' names."""

    SHOWN = 20

    def __init__(self, val):
        self.val = val.cast(gdb.lookup_type("forms::ControlArrayBase"))

    def to_string(self):
        name = self.val["name_"]
        printer = gdb.default_visualizer(self.val["elements_"])
        if printer is None:
            return _control_name(name, -1)
        # A map's children come as key, value, key, value.
        keys = [int(v) for i, (_, v) in enumerate(printer.children()) if i % 2 == 0 and i < 2 * (self.SHOWN + 1)]
        shown = [_control_name(name, k) for k in keys[: self.SHOWN]]
        return ", ".join(shown) + (", …" if len(keys) > self.SHOWN else "")


class ValuePrinter:
    """A value cell: empty, a number or a text."""

    def __init__(self, val):
        self.val = val

    def to_string(self):
        cell = self.val["cell_"]
        index = int(cell["_M_index"])
        storage = cell["_M_u"]
        if index == 1:
            return _number_text(float(storage["_M_rest"]["_M_first"]["_M_storage"]), "double")
        if index == 2:
            # The text is kept in raw storage: read it as the string it holds.
            place = storage["_M_rest"]["_M_rest"]["_M_first"]["_M_storage"].address
            return _string_literal(place.cast(gdb.lookup_type("std::string").pointer()).dereference())
        return "空"


def _lookup(val):
    t = val.type
    if t.code == gdb.TYPE_CODE_REF:
        t = t.target()
    t = t.strip_typedefs()
    if t.code != gdb.TYPE_CODE_STRUCT:
        return None
    tag = t.tag or ""
    if not tag.startswith("forms::"):
        return None
    if tag == "forms::Value":
        return ValuePrinter(val)
    if tag.startswith("forms::Property<"):
        return PropertyPrinter(val)
    if tag.startswith("forms::ControlArray<"):
        return ControlArrayPrinter(val)
    if "forms::Control" in _base_names(t):
        return ControlPrinter(val)
    return None


gdb.pretty_printers.insert(0, _lookup)
