"""Runs one Python test case by id: status 0 when it passes, 77 when it was
skipped (CTest shows it as skipped), 1 when it fails."""

import sys
import unittest


def main():
    folder, test_id = sys.argv[1], sys.argv[2]
    sys.path.insert(0, folder)
    suite = unittest.TestLoader().loadTestsFromName(test_id)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.skipped and result.testsRun == len(result.skipped):
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
