"""The page keeps its picture on its music, as a viewer hears it, in one browser engine: the
whole show played with music into a sound server of the test's own, through the browser's
real audio path; at the music's start, at every cut of the timeline and near its end the
music must be heard within 20 ms of the picture of the same moment, and the offsets may spread
by at most 5 ms over the show (sync_run.py says how it is measured).

usage: test_sync.py ENGINE PAGE NATIVE_BUILD MODULE"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sync_run import Skip, measure  # noqa: E402


def main():
    engine, page, native_build, module = sys.argv[1], *(os.path.abspath(a) for a in sys.argv[2:5])
    work = tempfile.mkdtemp(prefix="invite-sync-")
    try:
        code, output, about = measure(engine, page, native_build, module, work, [
            "--max-offset", "20", "--max-spread", "5", "--min-points", "10"])
    except Skip as e:
        shutil.rmtree(work, ignore_errors=True)
        print("skipped: %s" % e)
        return 77
    print(about)
    print(output, end="")
    if code:
        print("the recording, the render and the swaps are kept in " + work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return code


if __name__ == "__main__":
    sys.exit(main())
