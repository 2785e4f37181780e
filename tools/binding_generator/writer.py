"""Text of the generated C++: an indenting line writer that also records which instance names the lines use."""


def literal(text):
    """A C++ string literal holding text."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def message(text):
    """A luaL_error format that prints text as it is."""
    return literal(text.replace("%", "%%"))


def exported(name):
    """An exported function of the instance being compiled."""
    return f"QV_EXPORT({name})"


class Writer:
    """Indented lines, plus what they use of the instance: the type tags, the exported conversion triples, the
    metatable keys of classes, the callables of callback types, the derived-class accessors, the values built at library load
    and the list of the classes that cannot be copied. A unit
    declares those before its lines, so each unit compiles on its own."""

    def __init__(self):
        self.lines = []
        self.depth = 0
        self.tags = {}  # bound name -> BoundType
        self.metatables = {}  # bound name -> BoundType of a class whose boxes the lines push
        self.triples = {}  # bound name -> BoundType whose exported triple the lines call
        self.callables = {}  # bound name -> BoundType of a callback type
        self.derived_accessors = {}  # bound name -> BoundType of a class with derived classes
        self.load_values = []  # (name, C++ type, expression) built at library load
        self.uses_uncopyable = False  # the list of the classes that cannot be copied

    def __call__(self, line=""):
        self.lines.append(("\t" * self.depth + line) if line else "")

    def open(self, line):
        self(line)
        self.depth += 1

    def close(self, line="}"):
        self.depth -= 1
        self(line)

    def text(self):
        return "\n".join(self.lines) + "\n"

    # -- names of the instance

    def tag(self, t):
        self.tags[t.bound] = t
        return f"tag_{t.bound}"

    def metatable(self, t):
        """The key of the per-state metatable cache of class t (qv::bind::Metatable)."""
        self.metatables[t.bound] = t
        return f"metatable_{t.bound}"

    def triple(self, t, which):
        """The exported check_, to_c_ or from_c_ function of t."""
        self.triples[t.bound] = t
        return exported(f"{which}_{t.bound}")

    def callable(self, t):
        self.callables[t.bound] = t
        return f"callable_{t.bound}"

    def derived_accessor(self, t):
        self.derived_accessors[t.bound] = t
        return f"object_of_{t.bound}"

    def uncopyable(self):
        """The instance's list of the classes that cannot be copied (qv::bind::NamedTag, ending with a null name)."""
        self.uses_uncopyable = True
        return "uncopyable_classes"

    def load_value(self, name, cpp, expression):
        """A value built once at library load; name is unique within the unit."""
        self.load_values.append((name, cpp, expression))
        return name

    def absorb(self, other):
        """Takes over what other's lines use (its lines are added by the caller)."""
        self.tags.update(other.tags)
        self.metatables.update(other.metatables)
        self.triples.update(other.triples)
        self.callables.update(other.callables)
        self.derived_accessors.update(other.derived_accessors)
        self.load_values += other.load_values
        self.uses_uncopyable = self.uses_uncopyable or other.uses_uncopyable
