"""Paths and helpers shared by the corpus tool tests."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
TOOLS = os.path.join(SOURCE, "tools", "corpus")
DATA = os.environ.get("QX_TEST_DATA_DIR", os.path.join(SOURCE, "tests", "data"))
SHARED = os.environ.get("QX_SHARED_DIR", os.path.join(SOURCE, "..", "shared"))
GOLD = os.path.join(DATA, "corpus", "gold.conllu")
LEXICON = os.path.join(DATA, "corpus", "lexicon.txt")

if TOOLS not in sys.path:
    sys.path.insert(0, TOOLS)


def run_tool(name, *args, stdin=None):
    """Run tools/corpus/NAME (with stdin as its input); returns the completed process (text output)."""
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    return subprocess.run([sys.executable, os.path.join(TOOLS, name), *args], input=stdin,
                          capture_output=True, text=True, env=env, timeout=120)


class TempDirCase(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.tmp = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def write(self, name, text):
        path = os.path.join(self.tmp, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path
