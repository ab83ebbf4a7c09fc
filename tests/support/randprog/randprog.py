#!/usr/bin/env python3
"""The generated-program oracle: random but valid programs written as an IR fixture and as C,
compiled by vxcgen, run under qemu-ppc and compared with their C twin (README.md).

  randprog.py gen SEED [-o DIR]                   writes the program's files into DIR
  randprog.py run [--seeds A-B] [--settings ...] [-j N]
                                                  judges programs at settings; one summary line
  randprog.py reduce SEED SETTING [-o DIR]        the smallest program that still fails there
  randprog.py selfcheck [--seeds A-B]             gcc's build of every program passes its harness
  randprog.py fixture DIR NAME --settings ...     a (reduced) program made into a run fixture
  randprog.py judge DIR [--settings ...]          a reduced program judged again

--build names the build tree (default: build-opt beside the source), --features the features
(default: every one but those asked for by name; a leading '-' drops one, a leading '+' adds one:
--features=-float,-i64,+break).
"""

import argparse
import multiprocessing
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import rp_program  # noqa: E402
import rp_run  # noqa: E402

OUTCOMES = ["right", "wrong", "stop", "crash", "asm", "debug", "harness"]


def seed_range(text):
    seeds = []
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            seeds += range(int(a), int(b) + 1)
        else:
            seeds.append(int(part))
    return seeds


def feature_list(text):
    if not text:
        return list(rp_program.DEFAULT_FEATURES)
    words = text.split(",")
    for w in words:
        if w.lstrip("+-") not in rp_program.FEATURES:
            raise SystemExit("unknown feature %s (features: %s)" % (w, " ".join(rp_program.FEATURES)))
    if all(w[0] in "+-" for w in words):
        out = [f for f in rp_program.DEFAULT_FEATURES if "-" + f not in words]
        return out + [w[1:] for w in words if w[0] == "+" and w[1:] not in out]
    return words


def setting_list(text):
    if text in ("codegen", None):
        return list(rp_run.CODEGEN_SETTINGS)
    if text == "optimizer":
        return list(rp_run.OPTIMIZER_SETTINGS)
    if text == "all":
        return [s[0] for s in rp_run.SETTINGS]
    out = []
    for w in text.split(","):
        if w in ("codegen", "optimizer"):
            out += setting_list(w)
        elif w in rp_run.SETTING:
            out.append(w)
        else:
            raise SystemExit("unknown setting %s (settings: %s)" % (w, " ".join(s[0] for s in rp_run.SETTINGS)))
    return out


def default_build():
    return os.path.join(rp_run.SOURCE, "build-opt")


def job(args):
    build, seed, settings, features, keep, link = args
    tools = rp_run.Tools(build)
    try:
        return seed, rp_run.judge_seed(tools, seed, settings, features, keep, link)
    except Exception as e:  # a fault of the oracle itself: reported, never taken for a pass
        return seed, {s: ("harness", "oracle: %r" % e) for s in settings}


def cmd_run(a):
    seeds = seed_range(a.seeds)
    settings = setting_list(a.settings)
    features = feature_list(a.features)
    keep = os.path.abspath(a.keep) if a.keep else None
    counts = {o: 0 for o in OUTCOMES}
    failures = []
    start = time.time()
    if a.spread:
        # Each program at SPREAD of the settings, in turn, so that neighbouring seeds between them
        # cover every setting.
        jobs = [(a.build, s, [settings[(k * a.spread + j) % len(settings)] for j in range(a.spread)], features, keep,
                 not a.compile_only) for k, s in enumerate(seeds)]
    else:
        jobs = [(a.build, s, settings, features, keep, not a.compile_only) for s in seeds]
    total = sum(len(j[2]) for j in jobs)
    with multiprocessing.Pool(a.jobs) as pool:
        for seed, res in pool.imap_unordered(job, jobs):
            for s, (o, detail) in sorted(res.items()):
                counts[o] += 1
                if o != "right":
                    failures.append((seed, s, o, detail))
                    if not a.quiet:
                        print("seed %d %s: %s: %s" % (seed, s, o, detail.splitlines()[0] if detail else ""), flush=True)
    failures.sort()
    print("randprog: %d programs x %d settings = %d runs%s: %d right, %d wrong, %d internal stops, %d crashes, "
          "%d assembler refusals, %d debugging-information faults, %d oracle faults (%.0f s)" % (
              len(seeds), a.spread or len(settings), total, " (compiled only)" if a.compile_only else "",
              counts["right"], counts["wrong"], counts["stop"], counts["crash"],
              counts["asm"], counts["debug"], counts["harness"], time.time() - start))
    if a.list:
        for seed, s, o, detail in failures:
            print("  %d %s %s %s" % (seed, s, o, (detail.splitlines() or [""])[0][:200]))
    return 0 if counts["right"] == total else 1


def cmd_gen(a):
    prog = rp_program.generate(a.seed, feature_list(a.features))
    os.makedirs(a.out, exist_ok=True)
    for name, text in rp_run.program_files(prog).items():
        with open(os.path.join(a.out, name), "w") as f:
            f.write(text)
    print(a.out)
    return 0


def cmd_selfcheck(a):
    seeds = seed_range(a.seeds)
    features = feature_list(a.features)
    bad = 0
    with multiprocessing.Pool(a.jobs) as pool:
        for seed, res in pool.imap_unordered(selfjob, [(a.build, s, features) for s in seeds]):
            if res[0] != "right":
                bad += 1
                print("seed %d: %s %s" % (seed, res[0], res[1].splitlines()[0] if res[1] else ""))
    print("randprog selfcheck: %d programs, %d whose gcc build fails its harness" % (len(seeds), bad))
    return 1 if bad else 0


def selfjob(args):
    build, seed, features = args
    import shutil
    import tempfile
    tools = rp_run.Tools(build)
    work = tempfile.mkdtemp(prefix="randprog-self-%d-" % seed)
    try:
        p = rp_run.Prepared(tools, rp_program.generate(seed, features), work, forms=())
        return seed, p.self_check()
    except Exception as e:
        return seed, ("harness", repr(e))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def cmd_fixture(a):
    """A reduced program's folder made into a run fixture: NAME.ir (the IR form of the settings
    given), the twin, harness, header and stubs, and a run.cfg with one variant per setting."""
    import shutil
    settings = setting_list(a.settings)
    softs = {rp_run.SETTING[s][2] for s in settings}
    if len(softs) != 1:
        raise SystemExit("a fixture's settings are all with floating registers or all without")
    soft = softs.pop()
    dest = os.path.join(a.dest, a.name)
    os.makedirs(dest, exist_ok=True)
    form = rp_run.ir_form(settings[0])
    text = open(os.path.join(a.folder, form)).read()
    what = a.what.replace("\\n", "\n")
    header = ["# %s.ir: %s" % (a.name, line) if k == 0 else "# " + line for k, line in enumerate(what.split("\n"))] if what else []
    with open(os.path.join(dest, a.name + ".ir"), "w") as f:
        f.write("\n".join(header + [text.split("\n", 1)[1] if text.startswith("#") else text]))
    for name in ("twin.c", "harness.c", "prog.h", "stubs.S"):
        shutil.copy(os.path.join(a.folder, name), os.path.join(dest, name))
    cfg = ["# %s" % line for line in (what or "A reduced generated program.").split("\n")]
    cfg.append("library %s" % ("soft" if soft else "hard"))
    for s in settings:
        cfg.append(("variant %s %s" % (s, " ".join(rp_run.SETTING[s][1]))).rstrip())
    with open(os.path.join(dest, "run.cfg"), "w") as f:
        f.write("\n".join(cfg) + "\n")
    print(dest)
    return 0


def cmd_judge(a):
    """A reduced program (its folder's prog.pickle) judged at settings, with this build."""
    import pickle
    import shutil
    import tempfile
    with open(os.path.join(a.folder, "prog.pickle"), "rb") as f:
        prog = pickle.load(f)
    work = tempfile.mkdtemp(prefix="randprog-judge-")
    bad = 0
    try:
        p = rp_run.Prepared(rp_run.Tools(a.build), prog, work)
        for s in setting_list(a.settings):
            o, detail = p.judge(s)
            bad += o != "right"
            print("%s: %s %s" % (s, o, (detail.splitlines() or [""])[0][:200]))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if bad else 0


def cmd_reduce(a):
    import rp_reduce
    return rp_reduce.main(rp_run.Tools(a.build), a.seed, a.setting, feature_list(a.features), a.out)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=default_build())
    ap.add_argument("--features", default="")
    sub = ap.add_subparsers(dest="cmd", required=True)
    g = sub.add_parser("gen")
    g.add_argument("seed", type=int)
    g.add_argument("-o", "--out", default="randprog-out")
    r = sub.add_parser("run")
    r.add_argument("--seeds", default="1-20")
    r.add_argument("--settings", default="codegen")
    r.add_argument("-j", "--jobs", type=int, default=os.cpu_count())
    r.add_argument("--keep", help="keep the files of failing programs under this folder")
    r.add_argument("--list", action="store_true", help="list every failing run after the summary")
    r.add_argument("-q", "--quiet", action="store_true")
    r.add_argument("--spread", type=int, default=0, help="each program at this many of the settings, in turn")
    r.add_argument("--compile-only", action="store_true",
                   help="compile and assemble only: stops, crashes and sanitizer reports, no run")
    c = sub.add_parser("selfcheck")
    c.add_argument("--seeds", default="1-20")
    c.add_argument("-j", "--jobs", type=int, default=os.cpu_count())
    d = sub.add_parser("reduce")
    d.add_argument("seed", type=int)
    d.add_argument("setting")
    d.add_argument("-o", "--out", default="randprog-reduced")
    x = sub.add_parser("fixture")
    x.add_argument("folder", help="a program's folder (reduce -o, gen -o)")
    x.add_argument("name")
    x.add_argument("--settings", default="default", help="the variants of the fixture's run.cfg")
    x.add_argument("--dest", default=os.path.join(rp_run.SOURCE, "tests", "codegen", "run", "fixtures"))
    x.add_argument("--what", default="", help="what the fixture shows, for its comments")
    j = sub.add_parser("judge")
    j.add_argument("folder", help="a reduced program's folder")
    j.add_argument("--settings", default="all")
    a = ap.parse_args()
    return {"run": cmd_run, "gen": cmd_gen, "selfcheck": cmd_selfcheck, "reduce": cmd_reduce,
            "fixture": cmd_fixture, "judge": cmd_judge}[a.cmd](a)


if __name__ == "__main__":
    sys.exit(main())
