#!/usr/bin/env python3
"""pdvkit as its users take it: installed into a prefix, moved, and built against from outside
the tree.

Usage: install_check.py STEP --build DIR --source DIR --work DIR --version X.Y.Z [--prefix DIR]
                         [--pc-names-prefix]
                         [--sim PROGRAM]

Steps (the first makes what the others use, in WORK):
  stage         cmake --install of the build tree into WORK/staged, then moved to WORK/prefix.
                Checks the files, the library's links and SONAME, that no installed file names
                the source, build or staging folder, and the installed CLI's --version.
  cmake         the consumer project (C only) with find_package(pdvkit MAJOR.MINOR) against
                the prefix (WORK/prefix, or --prefix: an unpacked package tree, say), run under the
                installed pinpad-sim (or --sim, for a prefix without the tools) with one pad
                exchange.
  pkgconfig     the consumer's source compiled with the flags of the prefix's pdvkit.pc, run the
                same way.
  build-tree    the consumer with pdvkit_DIR set to the build tree (its own export of the target).
  subdirectory  the consumer with add_subdirectory() of the source tree (the pdvkit::pdvkit alias).
  version       find_package(pdvkit) asking for the next major version must fail.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CONSUMER = os.path.join(HERE, "consumer")
WORDS = "UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS"


class Failure(Exception):
    pass


def run(command, env=None, expect_ok=True, cwd=None):
    done = subprocess.run(command, capture_output=True, text=True, env=env, cwd=cwd, timeout=600)
    if expect_ok and done.returncode != 0:
        raise Failure(f"{' '.join(command)} failed with status {done.returncode}:\n"
                      f"{done.stdout}{done.stderr}")
    return done


def generator_args():
    return ["-G", "Ninja"] if shutil.which("ninja") else []


def configure_consumer(work, name, cache, expect_ok=True):
    """Configures and, when that succeeds, builds the consumer project in WORK/NAME."""
    build = os.path.join(work, name)
    shutil.rmtree(build, ignore_errors=True)
    done = run(["cmake", "-S", CONSUMER, "-B", build, *generator_args(),
                # Only what the step names: no package registries, no system-wide pdvkit.
                "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF",
                "-DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF",
                *[f"-D{k}={v}" for k, v in cache.items()]], expect_ok=expect_ok)
    if done.returncode == 0:
        run(["cmake", "--build", build, "--target", "consumer"])
    return build, done


def lib_dir(prefix):
    found = glob.glob(os.path.join(prefix, "lib*", "**", "libpdvkit.so"), recursive=True)
    if len(found) != 1:
        raise Failure(f"expected one libpdvkit.so under {prefix}, found {found}")
    return os.path.dirname(found[0])


def check_output(done, pad):
    lines = done.stdout.splitlines()
    want = [r"version \S+", re.escape(WORDS) + r"\s*"]
    if pad:
        want.append(r"pad status=0x0000 length=2 answer=OK")
    if len(lines) != len(want) or not all(re.fullmatch(w, l) for w, l in zip(want, lines)):
        raise Failure(f"the consumer printed {lines!r}, expected lines matching {want!r}\n"
                      f"{done.stderr}")


def run_consumer(program, args, prefix=None, env=None, pad=False):
    """Runs the consumer; with pad, under the installed pinpad-sim, which answers A1 with OK."""
    command = [program, args.version]
    if pad:
        sim = args.sim or os.path.join(prefix, "bin", "pinpad-sim")
        command = [sim, "--port", "3", "--reply", "A1=OK", "--", *command, "3"]
    done = run(command, env=env, expect_ok=False)
    if done.returncode != 0:
        raise Failure(f"{' '.join(command)} ended with status {done.returncode}:\n"
                      f"{done.stdout}{done.stderr}")
    check_output(done, pad)


def step_stage(args):
    staged = os.path.join(args.work, "staged")
    prefix = args.prefix
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    run(["cmake", "--install", args.build, "--prefix", staged, "--strip"])
    os.rename(staged, prefix)

    major = args.version.split(".")[0]
    libdir = lib_dir(prefix)
    problems = []
    # Every public header of the tree, and the tools.
    include = os.path.join(args.source, "include", "pdvkit")
    headers = sorted(f"include/pdvkit/{name}" for name in os.listdir(include)
                     if name.endswith((".h", ".hpp")))
    for rel in headers + ["bin/pdvkit", "bin/pinpad-sim"]:
        if not os.path.isfile(os.path.join(prefix, rel)):
            problems.append(f"{rel} is not installed")
    links = {"libpdvkit.so": f"libpdvkit.so.{major}",
             f"libpdvkit.so.{major}": f"libpdvkit.so.{args.version}"}
    for name, target in links.items():
        path = os.path.join(libdir, name)
        if not os.path.islink(path) or os.readlink(path) != target:
            problems.append(f"{name} should be a link to {target}")
    real = os.path.join(libdir, f"libpdvkit.so.{args.version}")
    if not os.path.isfile(real) or os.path.islink(real):
        problems.append(f"{real} is missing")
    else:
        dynamic = run(["objdump", "-p", real]).stdout
        soname = re.search(r"SONAME\s+(\S+)", dynamic)
        if not soname or soname.group(1) != f"libpdvkit.so.{major}":
            problems.append(f"SONAME is {soname.group(1) if soname else None}")
    for rel in ["cmake/pdvkit/pdvkitConfig.cmake", "cmake/pdvkit/pdvkitConfigVersion.cmake",
                "cmake/pdvkit/pdvkitTargets.cmake", "pkgconfig/pdvkit.pc"]:
        if not os.path.isfile(os.path.join(libdir, rel)):
            problems.append(f"{rel} is not installed beside the library")

    # Relocatable: nothing installed names where it was built or first installed.
    needles = {os.path.realpath(p).encode() for p in (args.source, args.build, staged)}
    for root, _, files in os.walk(prefix):
        for name in files:
            path = os.path.join(root, name)
            if os.path.islink(path):
                continue
            with open(path, "rb") as f:
                data = f.read()
            for needle in needles:
                if needle in data:
                    problems.append(f"{os.path.relpath(path, prefix)} names {needle.decode()}")
    for program in ("pdvkit", "pinpad-sim"):
        dynamic = run(["objdump", "-p", os.path.join(prefix, "bin", program)]).stdout
        for path in re.findall(r"(?:RPATH|RUNPATH)\s+(\S+)", dynamic):
            if not all(p.startswith("$ORIGIN") for p in path.split(":")):
                problems.append(f"bin/{program} has the search path {path}")

    # The CLI, moved with the rest, finds its library and reports the one version.
    done = run([os.path.join(prefix, "bin", "pdvkit"), "--version"],
               env={k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"})
    if done.stdout.strip() != f"pdvkit {args.version}":
        problems.append(f"pdvkit --version printed {done.stdout.strip()!r}")
    if problems:
        raise Failure("\n".join(problems))
    print(f"installed and moved to {prefix}")


def step_cmake(args):
    prefix = args.prefix
    major, minor = args.version.split(".")[:2]
    build, done = configure_consumer(args.work, "cmake-consumer", {
        "CMAKE_PREFIX_PATH": prefix, "PDVKIT_WANT_VERSION": f"{major}.{minor}"})
    found = re.search(r"pdvkit (\S+) from (\S+)", done.stdout)
    if not found or found.group(1) != args.version or \
            not os.path.realpath(found.group(2)).startswith(os.path.realpath(prefix) + os.sep):
        raise Failure(f"find_package did not take the installed pdvkit:\n{done.stdout}")
    run_consumer(os.path.join(build, "consumer"), args, prefix=prefix, pad=True)
    print(f"find_package: {found.group(0)}")


def step_pkgconfig(args):
    prefix = args.prefix
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(lib_dir(prefix), "pkgconfig"))
    env.pop("PKG_CONFIG_LIBDIR", None)
    pkg_config = ["pkg-config"]
    if args.pc_names_prefix:
        pkg_config.append("--define-variable=prefix=" + prefix)
    version = run(pkg_config + ["--modversion", "pdvkit"], env=env).stdout.strip()
    if version != args.version:
        raise Failure(f"pkg-config --modversion pdvkit gives {version!r}")
    flags = run(pkg_config + ["--cflags", "--libs", "pdvkit"], env=env).stdout.split()
    for flag in flags:
        if flag.startswith(("-I", "-L")) and not os.path.realpath(flag[2:]).startswith(
                os.path.realpath(prefix) + os.sep):
            raise Failure(f"pkg-config gives {flag}, outside {prefix}")
    program = os.path.join(args.work, "pkgconfig-consumer")
    compiler = os.environ.get("CC", "cc")
    run([compiler, "-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror",
         os.path.join(CONSUMER, "consumer.c"), "-o", program, *flags])
    libdir = run(pkg_config + ["--variable=libdir", "pdvkit"], env=env).stdout.strip()
    run_consumer(program, args, prefix=prefix, env=dict(os.environ, LD_LIBRARY_PATH=libdir),
                 pad=True)
    print(f"pkg-config: {' '.join(flags)}")


def step_build_tree(args):
    build, done = configure_consumer(args.work, "build-tree-consumer", {"pdvkit_DIR": args.build})
    found = re.search(r"pdvkit (\S+) from (\S+)", done.stdout)
    if not found or os.path.realpath(found.group(2)) != os.path.realpath(args.build):
        raise Failure(f"find_package did not take the build tree:\n{done.stdout}")
    run_consumer(os.path.join(build, "consumer"), args)
    print(f"build tree: {found.group(0)}")


def step_subdirectory(args):
    build, _ = configure_consumer(args.work, "subdirectory-consumer", {
        "PDVKIT_FROM": "subdirectory", "PDVKIT_SOURCE_DIR": args.source})
    run_consumer(os.path.join(build, "consumer"), args)
    print("add_subdirectory: pdvkit::pdvkit linked")


def step_version(args):
    prefix = args.prefix
    wanted = f"{int(args.version.split('.')[0]) + 1}.0"
    _, done = configure_consumer(args.work, "version-consumer", {
        "CMAKE_PREFIX_PATH": prefix, "PDVKIT_WANT_VERSION": wanted}, expect_ok=False)
    text = done.stdout + done.stderr
    if done.returncode == 0 or f"{args.version}" not in text or "compatible" not in text:
        raise Failure(f"find_package(pdvkit {wanted}) should fail naming {args.version}:\n{text}")
    print(f"find_package(pdvkit {wanted}) refused {args.version}")


STEPS = {"stage": step_stage, "cmake": step_cmake, "pkgconfig": step_pkgconfig,
         "build-tree": step_build_tree, "subdirectory": step_subdirectory,
         "version": step_version}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("step", choices=sorted(STEPS))
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--prefix")
    parser.add_argument("--pc-names-prefix", action="store_true",
                        help="pdvkit.pc names its prefix (/usr, a distribution's): pkg-config is "
                             "told where the unpacked tree is instead")
    parser.add_argument("--sim", help="the pinpad-sim to run the consumer under")
    args = parser.parse_args()
    if not args.prefix:
        args.prefix = os.path.join(args.work, "prefix")
    for name in ("build", "source", "work", "prefix"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    try:
        STEPS[args.step](args)
    except Failure as failure:
        print(f"FAIL {args.step}: {failure}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
