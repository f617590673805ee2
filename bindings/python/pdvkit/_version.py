"""The package's version: the library's project version, which the wheel bundles."""
__version__ = "0.1.0"
