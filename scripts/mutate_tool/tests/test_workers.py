import unittest

from mutate_tool.mutants import Mutant
from mutate_tool.workers import try_on_builds


class FakeBuild:
    """A build as a mutant finds it: whether it compiles, whether its object
    code changes, and which tests fail ("" for none)."""

    def __init__(self, name, compiles=True, changed=True, failed=""):
        self.name, self.compiles, self.changed, self.failed = name, compiles, changed, failed
        self.steps = []

    def build_objects(self, log):
        self.steps.append("objects")
        return self.compiles

    def code_changed(self):
        return self.changed

    def build(self, log):
        self.steps.append("build")
        return True

    def test(self, log, only=None):
        self.steps.append("test")
        return self.failed


class TryOnBuildsTest(unittest.TestCase):
    def test_each_build_in_turn_up_to_the_first_kill(self):
        same = dict(changed=False)
        cases = [
            # name, builds, status, detail, tested, the steps of each build
            ("no build's code changes", [same, same, same],
             "equivalent", "", [], [["objects"], ["objects"], ["objects"]]),
            ("only the second build's code changes, and it kills",
             [same, dict(failed="abi"), {}],
             "killed", "b: abi", ["b"], [["objects"], ["objects", "build", "test"], []]),
            ("a survivor goes on to the builds after it",
             [{}, same, dict(failed="wine")],
             "killed", "c: wine", ["a", "c"],
             [["objects", "build", "test"], ["objects"], ["objects", "build", "test"]]),
            ("survives every build that it changes", [{}, same, {}],
             "survived", "", ["a", "c"],
             [["objects", "build", "test"], ["objects"], ["objects", "build", "test"]]),
            ("does not compile in one build", [same, dict(compiles=False), {}],
             "unbuildable", "", [], [["objects"], ["objects"], []]),
        ]
        for name, specs, status, detail, tested, steps in cases:
            with self.subTest(name):
                builds = {n: FakeBuild(n, **spec) for n, spec in zip("abc", specs)}
                m = Mutant("src/x.cpp", "constant", 0, 1, "2", 1)
                try_on_builds(m, ["a", "b", "c"], builds.__getitem__, "log")
                self.assertEqual((m.status, m.detail, m.tested), (status, detail, tested))
                self.assertEqual([builds[n].steps for n in "abc"], steps)
                self.assertEqual(sorted(m.seconds), [n for n in "abc" if builds[n].steps])

    def test_only_the_mutants_builds_are_readied(self):
        asked = []

        def ready(name):
            asked.append(name)
            return FakeBuild(name, changed=False)

        m = Mutant("src/x_libcxx.cpp", "constant", 0, 1, "2", 1)
        try_on_builds(m, ["clang-libc++"], ready, "log")
        self.assertEqual(asked, ["clang-libc++"])
        self.assertEqual(m.status, "equivalent")


if __name__ == "__main__":
    unittest.main()


class BatchesTest(unittest.TestCase):
    def test_a_headers_mutants_in_small_lots_first(self):
        from mutate_tool.workers import HEADER_BATCH, batches

        def of(path, count):
            return [Mutant(path, "constant", i, i + 1, "2", 1) for i in range(count)]

        a, h, b, g = of("src/a.cpp", 2), of("src/h.hpp", HEADER_BATCH + 1), of("src/b.cpp", 1), \
            of("include/g.h", 1)
        lots = batches(a + h + b + g)
        self.assertEqual([[(m.path, m.start) for m in lot] for lot in lots],
                         [[("src/h.hpp", i) for i in range(HEADER_BATCH)],
                          [("src/h.hpp", HEADER_BATCH)], [("include/g.h", 0)],
                          [("src/a.cpp", 0)], [("src/a.cpp", 1)], [("src/b.cpp", 0)]])
