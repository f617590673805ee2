#!/usr/bin/env python3
"""scripts/pre-commit, installed as its header says in a repository of its own: a commit with a
staged C or C++ file that clang-format would change is refused with the file and the command that
fixes it; a formatted one, or a file of another kind, is committed. A worktree of the repository
runs the same hook.

    tests/scripts/pre_commit_test.py [CLANG_FORMAT]
"""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
FORMATTED = "int sum(int a, int b) {\n  return a + b;\n}\n"
UNFORMATTED = "int  sum( int a,int b ){return a+b;}\n"

# (what, {staged path: text}, {work-tree path: text written after staging}, refused, named)
CASES = [
    ("a badly formatted source", {"src/bad.cc": UNFORMATTED}, {}, True, ["src/bad.cc"]),
    ("a formatted source", {"src/good.cc": FORMATTED}, {}, False, []),
    ("a badly formatted header among formatted ones",
     {"a.h": FORMATTED, "b.hpp": UNFORMATTED, "c.c": FORMATTED}, {}, True, ["b.hpp"]),
    ("the staged text counts, not the work tree's", {"staged.cc": UNFORMATTED},
     {"staged.cc": FORMATTED}, True, ["staged.cc"]),
    ("a formatted text staged over a bad work tree", {"fixed.cc": FORMATTED},
     {"fixed.cc": UNFORMATTED}, False, []),
    ("a file that is not C or C++", {"notes.txt": UNFORMATTED, "tool.py": UNFORMATTED}, {},
     False, []),
    ("a name with a space", {"two words.cc": UNFORMATTED}, {}, True, ["two words.cc"]),
]


def git(repo, *args, check=True):
    env = dict(os.environ, GIT_CONFIG_GLOBAL=os.devnull, GIT_CONFIG_NOSYSTEM="1",
               GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.invalid",
               GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@example.invalid")
    done = subprocess.run(["git", "-C", repo, *args], capture_output=True, text=True, env=env)
    if check and done.returncode != 0:
        raise RuntimeError(f"git {' '.join(args)}: {done.stderr}")
    return done


def write(repo, files):
    for rel, text in files.items():
        path = os.path.join(repo, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def new_repository(top):
    """A repository with the tree's .clang-format and the hook installed by its one command."""
    repo = os.path.join(top, "repo")
    os.makedirs(os.path.join(repo, "scripts"))
    git(repo, "init", "-q")
    shutil.copy(os.path.join(ROOT, ".clang-format"), repo)
    shutil.copy(os.path.join(ROOT, "scripts", "pre-commit"), os.path.join(repo, "scripts"))
    git(repo, "add", ".")
    git(repo, "commit", "-q", "--no-verify", "-m", "start")
    install = 'ln -sf "$PWD/scripts/pre-commit" "$(git rev-parse --git-path hooks)/pre-commit"'
    subprocess.run(["bash", "-c", install], cwd=repo, check=True,
                   env=dict(os.environ, GIT_CONFIG_GLOBAL=os.devnull, GIT_CONFIG_NOSYSTEM="1"))
    return repo


def commit(repo, staged, worktree):
    """Stages `staged`, then writes `worktree` without staging it, and commits. Returns whether the
    commit was refused and what the hook printed; the index is left clean for the next case."""
    write(repo, staged)
    git(repo, "add", "--", *staged)
    write(repo, worktree)
    done = git(repo, "commit", "-q", "-m", "case", check=False)
    refused = done.returncode != 0
    if refused:
        git(repo, "reset", "-q", "--hard")
    else:
        git(repo, "checkout", "-q", "--", ".")
    git(repo, "clean", "-qfd")
    return refused, done.stdout + done.stderr


def check(label, refused, output, want_refused, named, failures):
    if refused != want_refused:
        failures.append(f"{label}: {'refused' if refused else 'committed'}\n{output}")
        return
    for name in named:
        if name not in output:
            failures.append(f"{label}: the refusal does not name {name}\n{output}")
    if want_refused and "-i" not in output:
        failures.append(f"{label}: the refusal gives no clang-format -i command\n{output}")


def main(argv):
    clang_format = argv[1] if len(argv) > 1 else "clang-format"
    os.environ["CLANG_FORMAT"] = clang_format
    failures = []
    with tempfile.TemporaryDirectory() as top:
        repo = new_repository(top)
        # The two texts are what the cases take them for under the tree's style.
        for text, stays in ((FORMATTED, True), (UNFORMATTED, False)):
            out = subprocess.run([clang_format, "--style=file", "--assume-filename=x.cc"],
                                 input=text, capture_output=True, text=True, cwd=repo).stdout
            if (out == text) != stays:
                failures.append(f"clang-format {'changes' if stays else 'keeps'} {text!r}")
        for label, staged, worktree, want_refused, named in CASES:
            refused, output = commit(repo, staged, worktree)
            check(label, refused, output, want_refused, named, failures)
        # A deleted source is not looked at, however it was formatted.
        write(repo, {"old.cc": UNFORMATTED})
        git(repo, "add", "old.cc")
        git(repo, "commit", "-q", "--no-verify", "-m", "old")
        git(repo, "rm", "-q", "old.cc")
        refused, output = commit(repo, {}, {})
        check("a deleted source", refused, output, False, [], failures)
        # A worktree shares the repository's hooks.
        other = os.path.join(top, "other")
        git(repo, "worktree", "add", "-q", other)
        for label, staged, want_refused in (("in a worktree, a bad source", {"w.cc": UNFORMATTED},
                                             True),
                                            ("in a worktree, a formatted one",
                                             {"w.cc": FORMATTED}, False)):
            refused, output = commit(other, staged, {})
            check(label, refused, output, want_refused, [], failures)
    for failure in failures:
        print(failure)
    print(f"pre-commit: {len(CASES) + 3} cases, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
