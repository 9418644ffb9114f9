"""Prints the id of every Python test case below a folder (test_*.py), one
per line, so that CMake can register each with CTest."""

import sys
import unittest


def flatten(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from flatten(item)
        else:
            yield item


def main():
    folder = sys.argv[1]
    sys.path.insert(0, folder)
    suite = unittest.TestLoader().discover(folder, pattern="test_*.py", top_level_dir=folder)
    for test in flatten(suite):
        print(test.id())


if __name__ == "__main__":
    main()
