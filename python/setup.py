"""The installation records the source tree it comes from (python/ lies in it), so that the
installed package finds the library of that tree's build (build/release/lib)."""

import os

from setuptools import setup
from setuptools.command.build_py import build_py


class BuildWithSourceTree(build_py):
    def run(self):
        super().run()
        tree = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
        target = os.path.join(self.build_lib, "nolt", "_source_tree.py")
        with open(target + ".tmp", "w", encoding="utf-8") as out:
            out.write('"""The source tree this installation comes from."""\n\n')
            out.write("SOURCE_TREE = %r\n" % tree)
        os.replace(target + ".tmp", target)


setup(cmdclass={"build_py": BuildWithSourceTree})
