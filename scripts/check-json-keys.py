#!/usr/bin/env python3
"""Checks a command's JSON answer: every named key present, key=value ones with that value.

    check-json-keys.py identify.json result=0 ecu_id software
"""
import json
import sys


def main() -> int:
    path, *wanted = sys.argv[1:]
    with open(path, encoding="utf-8") as f:
        answer = json.load(f)
    missing = []
    for item in wanted:
        key, _, value = item.partition("=")
        if key not in answer:
            missing.append(f"{key} absent")
        elif value and str(answer[key]) != value:
            missing.append(f"{key} is {answer[key]!r}, not {value}")
    if missing:
        print(f"{path}: " + "; ".join(missing) + f"\n{json.dumps(answer, indent=1)}")
        return 1
    print(f"{path}: " + ", ".join(f"{k}={answer[k]!r}" for k in (w.partition('=')[0] for w in wanted)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
