"""Runs one end-to-end test by name, or lists them: run.py --list | run.py NAME."""

import importlib
import os
import sys
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)


def all_tests():
    tests = {}
    for name in sorted(os.listdir(HERE)):
        if name.startswith("test_") and name.endswith(".py"):
            module = importlib.import_module(name[:-3])
            for attribute in dir(module):
                if attribute.startswith("test_"):
                    tests[attribute[len("test_"):]] = getattr(module, attribute)
    return tests


def main():
    tests = all_tests()
    if sys.argv[1:] == ["--list"]:
        print(";".join(tests))
        return 0
    failed = 0
    for name in sys.argv[1:]:
        try:
            tests[name]()
            print("PASS", name)
        except Exception:
            traceback.print_exc()
            print("FAIL", name)
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
