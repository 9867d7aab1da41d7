"""How far the page's music, as heard, lies from its picture over the whole show, in each
browser engine, measured at a sound server of its own (tests/web/sync_run.py): one line per
engine, "sync ENGINE: start S ms, worst W ms, spread D ms over N points". A benchmark: it
prints figures and never fails on them.

usage: bench_sync.py BUILD_WEB NATIVE_BUILD [--engines E1,E2,...] [--points] [--until S]
                    [--script-processor]"""
import argparse
import os
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
source = os.path.join(here, "..", "..")
sys.path.insert(0, os.path.join(source, "tests", "web"))
from browser import ENGINES  # noqa: E402
from sync_run import Skip, measure  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_web")
    parser.add_argument("native_build")
    parser.add_argument("--engines", default=",".join(ENGINES))
    parser.add_argument("--points", action="store_true", help="also each point's offset")
    parser.add_argument("--until", type=float, help="only the show's first S seconds")
    parser.add_argument("--script-processor", action="store_true",
                        help="as a browser without audio worklets plays the page")
    options = parser.parse_args()
    page = os.path.abspath(os.path.join(options.build_web, "invite.html"))
    module = os.path.abspath(os.path.join(source, "resources", "module.xm"))
    with tempfile.TemporaryDirectory(prefix="invite-bench-sync-") as work:
        for engine in options.engines.split(","):
            try:
                _, output, about = measure(engine, page, os.path.abspath(options.native_build),
                                           module, work, until=options.until,
                                           worklets=not options.script_processor)
            except Skip as e:
                print("SKIP: %s: %s" % (engine, e))
                continue
            except Exception as e:  # noqa: BLE001 - a figure missing, the others still count
                print("sync %s: not measured (%s)" % (engine, str(e).strip().splitlines()[0]))
                continue
            for line in output.splitlines():
                if line.startswith("sync ") or options.points:
                    print(line)
            if options.points:
                print("  " + about)
            sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
