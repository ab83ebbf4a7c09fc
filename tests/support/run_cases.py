#!/usr/bin/env python3
"""Table-driven runner for program behaviour.

A .cases file holds cases; each runs a command in a fresh directory and compares its standard
output, standard error and exit status exactly. Format (one directive per line):

    # comment                      ignored outside text blocks
    case: NAME                     starts a case
    file NAME:                     a text block: input file written into the case directory
    stdin:                         a text block: standard input (default: empty)
    setup: SHELL COMMAND           run with /bin/sh in the case directory before the command
    run: SHELL COMMAND             the command, run with /bin/sh; the build's bin/ comes first on PATH
    env: NAME=VALUE                extra environment variable
    status: N                      expected exit status (default 0)
    stdout:                        a text block: expected standard output (default: empty)
    stderr:                        a text block: expected standard error (default: empty)
    stdout: *   /   stderr: *      do not compare that stream
    expect NAME:                   a text block: expected contents of a file after the run
    exists: NAME / absent: NAME    a file must (not) exist after the run
    timeout: SECONDS               default 60

Text block lines: "| text" is the text as written ("|" alone is an empty line); "\\ text" is the
text with C escapes (\\t \\n \\r \\\\ \\xNN, \\s for a blank, handy at the end of a line); a line
"%noeol" ends the block without a final newline. In expected text, {{*}} matches any run of
characters within one line. Everywhere, {{TMP}} is the case directory, {{BIN}} the build's bin/,
{{BUILD}} the build tree and {{SRC}} the folder of the .cases file.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

ESC = re.compile(r'\\(x[0-9a-fA-F]{2}|.)')


def unescape(text):
    def rep(m):
        c = m.group(1)
        if c.startswith('x') and len(c) == 3:
            return chr(int(c[1:], 16))
        return {'t': '\t', 'n': '\n', 'r': '\r', 's': ' ', '\\': '\\', '0': '\0', 'e': '\x1b'}.get(c, c)
    return ESC.sub(rep, text)


class Case:
    def __init__(self, name, line):
        self.name, self.line = name, line
        self.files, self.setup, self.env = [], [], {}
        self.run, self.stdin, self.status, self.timeout = None, '', 0, 60
        self.stdout, self.stderr = '', ''
        self.expect_files, self.exists, self.absent = [], [], []


def parse(path):
    cases, case = [], None
    lines = open(path, encoding='latin-1').read().split('\n')
    i = 0

    def block(start):
        out, j, noeol = [], start, False
        while j < len(lines):
            ln = lines[j]
            if ln == '|' or ln.startswith('| '):
                out.append(ln[2:])
            elif ln == '\\' or ln.startswith('\\ '):
                out.append(unescape(ln[2:]))
            elif ln == '%noeol':
                noeol = True
                j += 1
                break
            else:
                break
            j += 1
        text = '\n'.join(out)
        if out and not noeol:
            text += '\n'
        return text, j

    while i < len(lines):
        ln = lines[i].rstrip('\r')
        i += 1
        if not ln.strip() or ln.lstrip().startswith('#'):
            continue
        m = re.match(r'^(case|setup|run|env|status|stdout|stderr|stdin|exists|absent|timeout|file|expect)\b\s*([^:]*):\s?(.*)$', ln)
        if not m:
            raise SystemExit(f'{path}:{i}: cannot read line: {ln!r}')
        key, arg, val = m.group(1), m.group(2).strip(), m.group(3)
        if key == 'case':
            case = Case(val, i)
            cases.append(case)
            continue
        if case is None:
            raise SystemExit(f'{path}:{i}: directive before the first case')
        if key in ('stdout', 'stderr') and val.strip() == '*':
            setattr(case, key, None)
        elif key in ('stdout', 'stderr', 'stdin', 'file', 'expect'):
            text, i = block(i)
            if key == 'file':
                case.files.append((arg, text))
            elif key == 'expect':
                case.expect_files.append((arg, text))
            else:
                setattr(case, key, text)
        elif key == 'setup':
            case.setup.append(val)
        elif key == 'run':
            case.run = val
        elif key == 'env':
            k, _, v = val.partition('=')
            case.env[k] = v
        elif key == 'status':
            case.status = int(val)
        elif key == 'timeout':
            case.timeout = float(val)
        elif key == 'exists':
            case.exists.append(val)
        elif key == 'absent':
            case.absent.append(val)
    return cases


def subst(text, vars_):
    for k, v in vars_.items():
        text = text.replace('{{' + k + '}}', v)
    return text


def matches(expected, actual):
    if '{{*}}' not in expected:
        return expected == actual
    exp_lines, act_lines = expected.split('\n'), actual.split('\n')
    if len(exp_lines) != len(act_lines):
        return False
    for e, a in zip(exp_lines, act_lines):
        pat = '.*'.join(re.escape(p) for p in e.split('{{*}}'))
        if not re.fullmatch(pat, a, re.S):
            return False
    return True


def show(label, expected, actual):
    return (f'--- expected {label} ---\n{expected!r}\n--- actual {label} ---\n{actual!r}\n')


def run_case(case, vars_, keep):
    tmp = tempfile.mkdtemp(prefix='vxcase.')
    v = dict(vars_, TMP=tmp)
    problems = []
    try:
        for name, text in case.files:
            p = os.path.join(tmp, subst(name, v))
            os.makedirs(os.path.dirname(p), exist_ok=True)
            with open(p, 'w', encoding='latin-1', newline='') as f:
                f.write(subst(text, v))
        env = dict(os.environ)
        env['PATH'] = v['BIN'] + os.pathsep + env.get('PATH', '')
        # The exit-time leak scan of a sanitizer-built program costs more than a short run
        # itself; leaks are looked for by the in-process tests.
        env['ASAN_OPTIONS'] = env.get('ASAN_OPTIONS', '') + ':detect_leaks=0'
        for k, val in case.env.items():
            env[k] = subst(val, v)
        for cmd in case.setup:
            r = subprocess.run(['/bin/sh', '-c', subst(cmd, v)], cwd=tmp, env=env,
                               capture_output=True)
            if r.returncode != 0:
                problems.append(f'setup failed ({r.returncode}): {cmd}\n{r.stderr.decode("latin-1")}')
                return problems
        if case.run is None:
            return ['no run: line']
        try:
            r = subprocess.run(['/bin/sh', '-c', subst(case.run, v)], cwd=tmp, env=env,
                               input=subst(case.stdin, v).encode('latin-1'),
                               capture_output=True, timeout=case.timeout)
        except subprocess.TimeoutExpired:
            return [f'timed out after {case.timeout} s']
        out, err = r.stdout.decode('latin-1'), r.stderr.decode('latin-1')
        status = r.returncode if r.returncode >= 0 else 128 - r.returncode
        if status != case.status:
            problems.append(f'exit status {status}, expected {case.status}')
        for label, exp, act in (('stdout', case.stdout, out), ('stderr', case.stderr, err)):
            if exp is not None and not matches(subst(exp, v), act):
                problems.append(show(label, subst(exp, v), act))
        for name, text in case.expect_files:
            p = os.path.join(tmp, subst(name, v))
            try:
                act = open(p, encoding='latin-1', newline='').read()
            except OSError as e:
                problems.append(f'file {name}: {e}')
                continue
            if not matches(subst(text, v), act):
                problems.append(show('file ' + name, subst(text, v), act))
        for name in case.exists:
            if not os.path.lexists(os.path.join(tmp, subst(name, v))):
                problems.append(f'file {name} should exist')
        for name in case.absent:
            if os.path.lexists(os.path.join(tmp, subst(name, v))):
                problems.append(f'file {name} should not exist')
        if problems and (out or err):
            problems.append(f'(full stdout {out!r})\n(full stderr {err!r})')
        return problems
    finally:
        if keep and problems:
            print(f'  case directory kept: {tmp}')
        else:
            shutil.rmtree(tmp, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description='Run .cases files against the built programs.')
    ap.add_argument('--build', required=True, help='the build tree (its bin/ is searched first)')
    ap.add_argument('--keep', action='store_true', help='keep the directories of failing cases')
    ap.add_argument('--only', help='run only cases whose name contains this text')
    ap.add_argument('files', nargs='+')
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    passed = failed = 0
    for path in a.files:
        vars_ = {'BIN': os.path.join(build, 'bin'), 'BUILD': build,
                 'SRC': os.path.dirname(os.path.abspath(path))}
        for case in parse(path):
            if a.only and a.only not in case.name:
                continue
            problems = run_case(case, vars_, a.keep)
            if problems:
                failed += 1
                print(f'FAIL {path}:{case.line}: {case.name}')
                for p in problems:
                    print('  ' + p.replace('\n', '\n  '))
            else:
                passed += 1
    print(f'{passed} passed, {failed} failed')
    return 1 if failed or not passed else 0


if __name__ == '__main__':
    sys.exit(main())
