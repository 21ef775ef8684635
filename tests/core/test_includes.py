"""The layers' headers include each other without a cycle: a source file and its header are one unit, and no unit
reaches itself through the project's includes (the scene's query and its hierarchy, say, meet only below both)."""
import os
import re

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir)
LAYERS = ("common", "scene", "image", "window", "render", "presenter", "cli", "io", "app", "viewer", "launcher",
          os.path.join("tools", "segtrace_render"))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def unit(path):
    """The unit a file belongs to: its path without the ending, so that x.cpp and x.h are one."""
    return os.path.splitext(path)[0]


def include_graph(root):
    graph = {}
    for layer in LAYERS:
        for folder, _, files in os.walk(os.path.join(root, layer)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                with open(os.path.join(root, path), encoding="utf-8") as f:
                    included = INCLUDE.findall(f.read())
                edges = graph.setdefault(unit(path), set())
                edges.update(unit(i) for i in included if os.path.exists(os.path.join(root, i)))
                edges.discard(unit(path))
    return graph


def cycle_in(graph):
    """One cycle as a list of units, or None."""
    state, stack = {}, []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def test_no_unit_of_the_layers_includes_itself_by_way_of_others():
    graph = include_graph(ROOT)
    assert "scene/scene" in graph and "scene/segment_hierarchy" in graph
    cycle = cycle_in(graph)
    assert cycle is None, "include cycle: " + " -> ".join(cycle)


def test_a_cycle_through_a_source_file_and_its_header_is_found(tmp_path):
    for path, text in {"scene/a.h": '#include "scene/b.h"\n', "scene/b.h": "", "scene/b.cpp": '#include "scene/a.h"\n',
                       "scene/c.h": '#include "scene/a.h"\n'}.items():
        (tmp_path / path).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / path).write_text(text)
    assert cycle_in(include_graph(str(tmp_path))) == ["scene/a", "scene/b", "scene/a"]
    (tmp_path / "scene/b.cpp").write_text('#include "scene/b.h"\n')
    assert cycle_in(include_graph(str(tmp_path))) is None
