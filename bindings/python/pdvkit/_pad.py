"""The PIN pad: open, command, close, the trace file, and the exceptions of each."""
import ctypes
import math
import os
import sys
import threading
from typing import Callable, Optional, Union

from ._core import (_ANSWER_SIZE, _NO_LIMIT, _OPEN_MESSAGE_MAX, _STATUS_NAMES, OPEN_REASONS, PP_CANCELLED,
                    PP_NO_ANSWER, PP_OK, _c, _encode, _width)

class PinPadError(OSError):
    """An exchange with the pad ended in a status other than ppOk: `status`, its name
    `status_name` and the `command` sent. An OSError, as the errors of serial ports are, so that
    `except OSError` catches it; PinPadOpenError, for a pad that did not open, derives from it.

    >>> from pdvkit import PP_WRITE_FAILED
    >>> error = PinPadError(PP_WRITE_FAILED, "A1")
    >>> error.status_name, hex(error.status), str(error), isinstance(error, OSError)
    ('ppWriteFailed', '0x3008', "'A1': ppWriteFailed (0x3008)", True)
    """

    def __init__(self, status: int, command: str) -> None:
        self.status = status
        self.status_name = _STATUS_NAMES.get(status, f"status {status:#06x}")
        self.command = command
        super().__init__(f"{command!r}: {self.status_name} ({status:#06x})")


class PinPadTimeoutError(PinPadError, TimeoutError):
    """A command that got no answer in time (ppNoAnswer): a PinPadError that is also a
    TimeoutError, as a socket's or a serial port's time-out is.

    >>> error = PinPadTimeoutError(PP_NO_ANSWER, "A1")
    >>> isinstance(error, TimeoutError), isinstance(error, PinPadError), error.status_name
    (True, True, 'ppNoAnswer')
    """


class PinPadCancelledError(PinPadError):
    """A command that PinPad.cancel() ended (ppCancelled): the pad may have taken the command, and
    its answer, if one comes, is not read.

    >>> from pdvkit import PP_CANCELLED
    >>> error = PinPadCancelledError(PP_CANCELLED, "A1")
    >>> isinstance(error, PinPadError), error.status_name
    (True, 'ppCancelled')
    """


# How often a cancel is repeated until the command it aims at has returned: a cancel that
# reaches the library before the command has begun is not kept, so one alone could miss.
_CANCEL_PERIOD = 0.01
# How long the main thread waits for its command between looks at its signals (on Windows a wait
# is not cut short by Ctrl-C).
_SIGNAL_PERIOD = 0.05


class _Unset:
    """The `timeout` of a command that was not given one."""

    def __repr__(self) -> str:
        return "<not given>"


_UNSET = _Unset()


class _DefaultMilliseconds(int):
    """The default 2000 of `timeout_ms`, told apart from a 2000 the caller gave."""


_DEFAULT_MS = _DefaultMilliseconds(2000)


def _milliseconds(seconds: Union[float, None, _Unset]) -> Optional[int]:
    """A command's time-out in seconds as the library's milliseconds; None is no limit. A part of
    a millisecond waits the whole one."""
    if seconds is None:
        return None
    if isinstance(seconds, bool) or not isinstance(seconds, (int, float)):
        raise TypeError(f"timeout must be seconds (a float) or None, not {type(seconds).__name__}")
    if not 0 <= seconds * 1000 <= _NO_LIMIT - 1:  # NaN fails too
        raise ValueError(f"timeout must be 0 to {(_NO_LIMIT - 1) / 1000} seconds or None, not "
                         f"{seconds}")
    return math.ceil(seconds * 1000)


def _exchange_error(status: int, command: str) -> PinPadError:
    if status == PP_NO_ANSWER:
        return PinPadTimeoutError(status, command)
    if status == PP_CANCELLED:
        return PinPadCancelledError(status, command)
    return PinPadError(status, command)


def _system_path(path: "Union[str, os.PathLike[str]]", what: str) -> bytes:
    """A path as the library's system calls take it: the file system's encoding on Linux, the ANSI
    code page (CreateFileA's) on Windows, where os.fsencode would give UTF-8."""
    text = os.fspath(path)
    if not isinstance(text, str):
        raise TypeError(f"{what} must be str or a path, not {type(text).__name__}")
    if "\0" in text:
        raise ValueError(f"{what} contains a NUL character")
    if sys.platform == "win32":
        try:
            return text.encode("mbcs", "strict")
        except UnicodeEncodeError as error:
            raise ValueError(f"{what} has characters the ANSI code page lacks: {text!r}") from error
    return os.fsencode(text)


def _system_error(code: int, message: str, path: Optional[str] = None) -> "tuple[object, ...]":
    """OSError's arguments for the system's `code`: errno on Linux, winerror on Windows."""
    if sys.platform == "win32":
        return (None, message, path, code or None)
    return (code or None, message, path)


class PinPadOpenError(PinPadError):
    """A pad that did not open: `reason` ("BUSY", as the library's PDVKIT_OPEN_BUSY names it),
    `reason_code` (3), the system's error (`errno` on Linux, `winerror` on Windows; None when the
    system gave none) and the library's one-line `message`, which str() gives too. A PinPadError
    and so an OSError; no exchange took place, so `status` and `command` are None.

    >>> error = PinPadOpenError(3, 16, "cannot open /dev/ttyUSB0: in use (EBUSY)")
    >>> error.reason, error.reason_code, isinstance(error, PinPadError), str(error)
    ('BUSY', 3, True, 'cannot open /dev/ttyUSB0: in use (EBUSY)')
    """

    status: Optional[int]  # type: ignore[assignment]
    status_name: Optional[str]  # type: ignore[assignment]
    command: Optional[str]  # type: ignore[assignment]

    def __init__(self, reason_code: int, system_error: int, message: str) -> None:
        OSError.__init__(self, *_system_error(system_error, message))
        self.status = self.status_name = self.command = None
        self.reason_code = reason_code
        self.reason = OPEN_REASONS.get(reason_code, "OTHER")
        self.message = message

    def __str__(self) -> str:
        return self.message


def _open_failure() -> PinPadOpenError:
    """The calling thread's last failed open, as the exception to raise."""
    message = ctypes.create_string_buffer(_OPEN_MESSAGE_MAX)
    reason = _c.pdvkit_open_error(message, _OPEN_MESSAGE_MAX)
    system_error = _c.pdvkit_open_system_error()
    return PinPadOpenError(reason, system_error, message.value.decode("utf-8", "replace"))


def trace_to(path: "Optional[Union[str, os.PathLike[str]]]") -> None:
    """Traces the line of the pads opened from now on into the file `path` (created, readable by
    its owner only, when missing; a relative path is taken against the current folder now), in
    place of PDVKIT_TRACE; None turns the trace off for them. Pads open already keep their trace.
    OSError, with the system's error, when the library refuses the file (a link, a folder, a file
    others may write).

    >>> import os, tempfile
    >>> folder = tempfile.mkdtemp()
    >>> trace_to(os.path.join(folder, "pad.log"))
    >>> os.path.exists(os.path.join(folder, "pad.log"))
    True
    >>> try:
    ...     trace_to(folder)
    ... except OSError:
    ...     print("a folder is refused")
    a folder is refused
    >>> trace_to(None)
    """
    data = None if path is None else _system_path(path, "path")
    code = _c.pdvkit_trace_to(data)
    if code != 0:
        raise OSError(*_system_error(code, "pdvkit: the trace file is refused", os.fspath(path)
                                     if path is not None else None))


class PinPad:
    """The PIN pad on COM port `port` (1 is COM1; on Linux the device named by PDVKIT_COM<n>, else
    /dev/ttyS<n-1>), or on the device named `device` ("/dev/ttyUSB0", a /dev/serial/by-id link,
    "COM7"), open until close() or the end of a with block. PinPadOpenError, an OSError, when it
    does not open.

    Pads on different ports may run at once on different threads. One PinPad runs one exchange at
    a time: a second thread's command waits for the first's. cancel() and close() may be called
    from any thread while a command runs; Ctrl-C during a command of the main thread cancels it.

    >>> with PinPad(1) as pad:  # doctest: +SKIP
    ...     pad.command("A1", timeout_ms=2000)
    'OK'
    >>> try:
    ...     PinPad(device="/dev/pdvkit-no-such-pad")
    ... except PinPadOpenError as error:
    ...     print(error.reason, error.errno)
    NOT_FOUND 2
    """

    def __init__(self, port: Optional[int] = None, *,
                 device: "Optional[Union[str, os.PathLike[str]]]" = None) -> None:
        if port is None and device is None:
            raise TypeError("PinPad: give a port or a device (PinPad(1), PinPad(device=...))")
        if port is not None and device is not None:
            raise TypeError("PinPad takes a port or a device, not both")
        self._lock = threading.Lock()  # held by the command that runs, and by close
        # The number of the command in the library now (0: none), under _state, which a command
        # notifies when its C call returns.
        self._state = threading.Condition(threading.Lock())
        self._running = 0
        self._count = 0
        self._closing = False
        self._handle: Optional[int] = None
        if device is not None:
            self.port: Optional[int] = None
            self.device = os.fspath(device)
            handle = _c.pdvkit_pad_open_device(_system_path(device, "device"))
        else:
            assert port is not None
            self.port = _width(port, "port")
            self.device = f"COM{port}"
            handle = _c.pdvkit_pad_open(port)
        if not handle:
            raise _open_failure()
        self._handle = handle

    @property
    def closed(self) -> bool:
        return self._handle is None

    def command(self, text: str, timeout_ms: Optional[int] = _DEFAULT_MS, *,
                timeout: Union[float, None, _Unset] = _UNSET) -> str:
        """Sends `text` (at most PP_COMMAND_MAX, 509, characters) and returns the pad's answer
        (Latin-1), waiting up to `timeout_ms` milliseconds for it to begin, or, keyword only, up
        to `timeout` seconds (a float, as socket and subprocess take it; giving both is a
        TypeError); None waits without limit, and 0 reads no answer and returns "". Raises
        PinPadTimeoutError (a PinPadError and a TimeoutError) when no answer came,
        PinPadCancelledError when cancel() or close() on another thread ended it, PinPadError on
        any other status but ppOk, ValueError once closed. Ctrl-C on the main thread cancels the
        command and raises KeyboardInterrupt once the library has returned; the PinPad stays
        open and usable.

        >>> PinPad(1).command("A1", timeout=2.5)  # doctest: +SKIP
        'OK'
        """
        data = _encode(text, "command")
        if timeout is not _UNSET:
            if timeout_ms is not _DEFAULT_MS:
                raise TypeError("command takes timeout_ms or timeout, not both")
            timeout_ms = _milliseconds(timeout)
        if timeout_ms is None:
            timeout_ms = _NO_LIMIT
        elif isinstance(timeout_ms, bool) or not isinstance(timeout_ms, int):
            raise TypeError(f"timeout_ms must be int or None, not {type(timeout_ms).__name__}")
        elif not 0 <= timeout_ms < _NO_LIMIT:
            raise ValueError(f"timeout_ms must be 0 to {_NO_LIMIT - 1} or None, not {timeout_ms}")
        answer = ctypes.create_string_buffer(_ANSWER_SIZE)
        length = ctypes.c_uint8(0)
        with self._lock:
            if self._handle is None or self._closing:
                raise ValueError("the PinPad is closed")
            handle, limit = self._handle, int(timeout_ms)
            with self._state:
                self._count += 1
                number = self._running = self._count
            status: "list[int]" = []

            def call() -> None:
                try:
                    status.append(_c.pdvkit_pad_command(handle, data, answer, limit,
                                                        ctypes.byref(length)))
                finally:
                    with self._state:
                        self._running = 0
                        self._state.notify_all()

            if threading.current_thread() is threading.main_thread():
                self._call_in_reach_of_signals(call, number)
            else:
                call()
        if status[0] != PP_OK:
            raise _exchange_error(status[0], text)
        return answer.raw[:length.value].decode("latin-1")

    def _call_in_reach_of_signals(self, call: "Callable[[], None]", number: int) -> None:
        """Runs `call` on a thread of its own while the main thread waits for it, so that Python
        runs its signal handlers meanwhile: a KeyboardInterrupt (or any exception a handler
        raises) cancels the command, waits for the C call to return, and is raised then."""
        # Not Thread.join: a KeyboardInterrupt inside it can leave a running thread taken for
        # ended. The command's end is its number leaving _running.
        threading.Thread(target=call, name="pdvkit command", daemon=True).start()
        interrupted: Optional[BaseException] = None
        while True:
            try:
                if interrupted is not None:
                    self._cancel(number)
                with self._state:
                    while self._running == number:
                        self._state.wait(_SIGNAL_PERIOD)
                break
            except BaseException as error:  # a second Ctrl-C while cancelling still waits
                if interrupted is None:
                    interrupted = error
        if interrupted is not None:
            raise interrupted

    def cancel(self) -> None:
        """Cancels the command that runs now, on whatever thread, and returns once it has
        returned: it raises PinPadCancelledError (or returns its answer, when the pad's answer
        was already acknowledged). Within about 20 ms while the command waits; a packet on its
        way to the line is first sent whole, which may take its line time (up to 4.3 s). With no
        command running it does nothing, and nothing is kept for the next command."""
        with self._state:
            number = self._running
        if number:
            self._cancel(number)

    def _cancel(self, number: int) -> None:
        # The library's cancel, every 10 ms until command `number` has returned, never after: the
        # handle stays open until then, since close waits for the command.
        with self._state:
            while self._running == number:
                assert self._handle is not None
                _c.pdvkit_pad_cancel(self._handle)
                self._state.wait(_CANCEL_PERIOD)

    def close(self) -> None:
        """Closes the port; a second close does nothing. A command running on another thread is
        cancelled first, and the port closes once it has returned; commands waiting for their
        turn then raise ValueError."""
        with self._state:
            self._closing = True
        self.cancel()
        with self._lock:
            if self._handle is not None:
                _c.pdvkit_pad_close(self._handle)
                self._handle = None

    def __enter__(self) -> "PinPad":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __del__(self) -> None:
        # A PinPad dropped without close() still frees its port.
        if getattr(self, "_handle", None) is not None:
            self.close()

    def __repr__(self) -> str:
        return f"<pdvkit.PinPad {self.device}{' closed' if self.closed else ''}>"
