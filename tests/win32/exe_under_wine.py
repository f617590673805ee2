"""What the tests of the kit's pdvkit.exe under Wine share: their command line (--exe, --wine-run,
--prefix, --wine-arch), the wrapper's command up to the program, and the exe's Windows name."""
import argparse
import os


def arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--wine-arch", choices=["win32", "win64"])
    args = parser.parse_args()
    args.wine = [args.wine_run, *([f"--arch={args.wine_arch}"] if args.wine_arch else []),
                 args.prefix]
    # Wine's drive Z: is the Unix root.
    args.windows_exe = "Z:" + os.path.abspath(args.exe).replace("/", "\\")
    return args
