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

# Types by name, looked up once: a lookup costs as much as showing a value.
_types = {}


def _type(name):
    t = _types.get(name)
    if t is None:
        t = _types[name] = gdb.lookup_type(name)
    return t


def _forget_types(_event=None):
    _types.clear()
    _node_types.clear()


gdb.events.new_objfile.connect(_forget_types)
gdb.events.clear_objfiles.connect(_forget_types)


def _text(s):
    """A std::string's bytes, read from the program's memory directly."""
    length = int(s["_M_string_length"])
    if length == 0:
        return ""
    data = s["_M_dataplus"]["_M_p"]
    raw = gdb.selected_inferior().read_memory(int(data), min(length, 4096)).tobytes()
    return raw.decode("utf-8", errors="replace")


# What a property's PropertyType holds, by its enumerator's place.
NUMBER, BOOLEAN, COLOUR, POSITION, TWIPS, TEXT, PICTURE = range(7)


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
            gdb.parse_and_eval("'operator delete(void*)'")(data.cast(_type("void").pointer()))
    except gdb.error:
        pass  # no way to free it here: the program keeps a few bytes


_ESCAPES = {"\\": "\\\\", '"': '\\"', "\n": "\\n", "\t": "\\t", "\r": "\\r"}


def _string_literal(s):
    """A std::string value as a quoted text, its line ends and other control characters written as escapes."""
    out = []
    for ch in _text(s):
        if ch in _ESCAPES:
            out.append(_ESCAPES[ch])
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append("\\x%02x" % ord(ch))
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


class PropertyPrinter:
    def __init__(self, val):
        self.val = val

    def to_string(self):
        try:
            return _property_value(self.val)
        except gdb.error:
            return "?"


# The controls a program names: each derives from forms::Control alone,
# which therefore starts it.
_CONTROL_KINDS = {
    "forms::Control", "forms::PlacedControl", "forms::CommandButton", "forms::Label", "forms::PictureBox",
    "forms::Image", "forms::Line", "forms::ShapeControl", "forms::TimerControl", "forms::Menu",
    "forms::CheckBox", "forms::ComboBox",
}


def _at_start(val, base):
    """The base that starts val, as the complete type looked up once: a cast
    looks the type up again each time, milliseconds a value."""
    place = val.address
    if place is None:
        return val.cast(_type(base))
    return gdb.Value(int(place)).cast(_type(base).pointer()).dereference()


class ControlPrinter:
    """A control by its name (and index): the inspector shows the rest."""

    def __init__(self, val):
        self.val = val

    def to_string(self):
        control = _at_start(self.val, "forms::Control")
        return _control_name(control["name_"], int(control["index_"]))


def _control_name(name, index):
    text = _text(name)
    return text if index < 0 else "%s(%d)" % (text, index)


_node_types = {}


def _map_keys(tree_map, limit):
    """The keys of a std::map in order, at most limit of them, read straight
    from its tree (the node type looked up once per map type)."""
    impl = tree_map["_M_t"]["_M_impl"]
    count = int(impl["_M_node_count"])
    map_type = tree_map.type.strip_typedefs()
    known = _node_types.get(map_type.tag)
    if known is None:
        value_type = map_type.template_argument(0).const()
        pair = _type("std::pair<%s, %s>" % (value_type, map_type.template_argument(1))).strip_typedefs()
        known = _node_types[map_type.tag] = (_type("std::_Rb_tree_node<%s>" % pair).pointer(), pair.pointer())
    node, pair_pointer = known
    header = impl["_M_header"]
    keys = []
    at = header["_M_left"]
    end = header.address
    while int(at) != int(end) and len(keys) < min(count, limit):
        storage = at.cast(node).dereference()["_M_storage"]["_M_storage"].address
        keys.append(int(storage.cast(pair_pointer).dereference()["first"]))
        # The next in order: the leftmost of the right subtree, else up until coming from a left child.
        if int(at["_M_right"]):
            at = at["_M_right"]
            while int(at["_M_left"]):
                at = at["_M_left"]
        else:
            parent = at["_M_parent"]
            while int(parent) != int(end) and int(at) == int(parent["_M_right"]):
                at = parent
                parent = at["_M_parent"]
            at = parent
    return keys, count


class ControlArrayPrinter:
    """A control array by its elements' names."""

    SHOWN = 20

    def __init__(self, val):
        self.val = _at_start(val, "forms::ControlArrayBase")

    def to_string(self):
        name = self.val["name_"]
        try:
            keys, count = _map_keys(self.val["elements_"], self.SHOWN)
        except gdb.error:
            return _control_name(name, -1)
        shown = [_control_name(name, k) for k in keys]
        return ", ".join(shown) + (", …" if count > len(keys) else "")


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
            return _string_literal(place.cast(_type("std::string").pointer()).dereference())
        return "空"


def _lookup(val):
    t = val.type
    if t.code == gdb.TYPE_CODE_REF:
        t = t.target()
    # Only a typedef is stripped: stripping a class looks for its whole type.
    if t.code == gdb.TYPE_CODE_TYPEDEF:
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
    if tag in _CONTROL_KINDS:
        return ControlPrinter(val)
    return None


gdb.pretty_printers.insert(0, _lookup)


# ---- a stop's variables in one answer each ----
#
# A variable object per value costs GDB milliseconds each; these commands
# read a frame's variables, or the form's members, as the printers show
# them, in one answer. Each entry: name, value, type, children ("1" when it
# unfolds), editable ("1" for a number, a truth value or an enumeration),
# expression (what to make a variable object of, to unfold or change it).

_MAX_TEXT = 1000
_EDITABLE = (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_FLT, gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_ENUM, gdb.TYPE_CODE_CHAR)


def _entry(name, value, expression):
    t = value.type
    plain = t.unqualified()
    if plain.code == gdb.TYPE_CODE_TYPEDEF:
        plain = plain.strip_typedefs().unqualified()
    entry = {"name": name, "type": str(t), "expression": expression, "children": "0", "editable": "0"}
    try:
        printer = gdb.default_visualizer(value)
        if printer is not None:
            text = value.format_string(max_elements=50, max_depth=2)
            unfolds = hasattr(printer, "children")
        else:
            unfolds = plain.code in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION, gdb.TYPE_CODE_ARRAY)
            text = "{...}" if plain.code in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION) else value.format_string(
                max_elements=50, max_depth=2)
            entry["editable"] = "1" if plain.code in _EDITABLE else "0"
        entry["children"] = "1" if unfolds else "0"
    except gdb.error as e:
        text = ""
        entry["error"] = str(e)
    if len(text) > _MAX_TEXT:
        text = text[:_MAX_TEXT] + "…"
    entry["value"] = text
    return entry


def _members_of(value, prefix, out, depth=0):
    for f in value.type.fields():
        if len(out) >= 500:
            return
        if f.is_base_class:
            # The runtime's own base is not the learner's; a base of the learner's is flattened in.
            if depth < 8 and not (f.type.strip_typedefs().tag or "").startswith("forms::"):
                _members_of(value.cast(f.type), prefix, out, depth + 1)
            continue
        if not hasattr(f, "bitpos") or not f.name:  # a static member, or an unnamed one
            continue
        try:
            member = value[f]
        except gdb.error:
            continue
        out.append(_entry(f.name, member, prefix + f.name))


class _FormMembers(gdb.MICommand):
    """-forms-members: the members of *this in the selected frame; none outside a member function."""

    def __init__(self):
        super().__init__("-forms-members")

    def invoke(self, argv):
        try:
            this = gdb.selected_frame().read_var("this")
        except (gdb.error, ValueError):
            return {"members": []}
        if int(this) == 0:
            return {"members": []}
        form = this.dereference()
        out = []
        _members_of(form, "this->", out)
        return {"type": str(form.type), "members": out}


class _FrameVariables(gdb.MICommand):
    """-forms-variables: the parameters, then the local variables, of the selected frame."""

    def __init__(self):
        super().__init__("-forms-variables")

    def invoke(self, argv):
        frame = gdb.selected_frame()
        try:
            block = frame.block()
        except RuntimeError:
            return {"variables": []}
        blocks = []
        while block is not None:
            blocks.append(block)
            if block.function is not None:
                break
            block = block.superblock
        seen = set()
        arguments, variables = [], []
        # The innermost first, so that a name hidden by an inner one is left out.
        for b in blocks:
            for symbol in b:
                if not (symbol.is_argument or symbol.is_variable) or symbol.name in seen or symbol.name == "this":
                    continue
                if len(arguments) + len(variables) >= 500:
                    break
                seen.add(symbol.name)
                try:
                    entry = _entry(symbol.name, symbol.value(frame), symbol.name)
                except gdb.error as e:
                    entry = {"name": symbol.name, "value": "", "type": str(symbol.type), "expression": symbol.name,
                             "children": "0", "editable": "0", "error": str(e)}
                if symbol.is_argument:
                    entry["arg"] = "1"
                    arguments.append(entry)
                else:
                    variables.append(entry)
        return {"variables": arguments + variables}


class _FunctionLine(gdb.MICommand):
    """-forms-function-line: the line the selected frame's function starts on (0 when not known)."""

    def __init__(self):
        super().__init__("-forms-function-line")

    def invoke(self, argv):
        try:
            function = gdb.selected_frame().function()
        except gdb.error:
            function = None
        return {"line": str(function.line if function is not None else 0)}


_FormMembers()
_FrameVariables()
_FunctionLine()
