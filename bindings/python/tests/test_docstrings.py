"""Every public routine documents itself with an example, and each example runs as written."""
import doctest
import inspect

import pdvkit
from pdvkit import _amounts, _checks, _core, _native, _pad, _ports, documents


def test_every_public_routine_has_an_example() -> None:
    missing = [name for name in pdvkit.__all__
               if (inspect.isfunction(getattr(pdvkit, name)) or
                   inspect.isclass(getattr(pdvkit, name)))
               and ">>>" not in (getattr(pdvkit, name).__doc__ or "")]
    assert missing == []


def test_the_examples_run() -> None:
    for module in (_amounts, _checks, _core, _native, _pad, _ports, documents):
        failed, attempted = doctest.testmod(module, optionflags=doctest.ELLIPSIS)
        assert attempted > 0 and failed == 0, module.__name__
