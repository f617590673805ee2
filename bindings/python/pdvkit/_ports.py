"""The machine's serial ports, as the library lists them."""
import dataclasses
from typing import List, Optional

from ._core import _c

@dataclasses.dataclass(frozen=True)
class PortInfo:
    """One serial port as list_ports() found it. Every field but `device` is None where the port
    does not have it. `device` is what a pad is opened by ("/dev/ttyUSB0", "COM7"); `com` the
    number that PinPad(n) reaches it by; `description` a friendly name; `by_id` and
    `by_path` Linux's stable names; `vendor_id` and `product_id` four lower-case hex digits and
    `serial`, `manufacturer`, `product` and `usb_interface` the USB adapter's; `driver` the
    kernel driver (the service on Windows); `accessible` whether this user may open it (None on
    Windows, where only an open would tell) and `reason` why not.

    >>> PortInfo(device="COM7", com=7).com
    7
    """

    device: str
    com: Optional[int] = None
    description: Optional[str] = None
    by_id: Optional[str] = None
    by_path: Optional[str] = None
    vendor_id: Optional[str] = None
    product_id: Optional[str] = None
    serial: Optional[str] = None
    manufacturer: Optional[str] = None
    product: Optional[str] = None
    usb_interface: Optional[str] = None
    driver: Optional[str] = None
    accessible: Optional[bool] = None
    reason: Optional[str] = None


_PORT_TEXTS = [field.name for field in dataclasses.fields(PortInfo)
               if field.name not in ("accessible", "com")]


def list_ports() -> List[PortInfo]:
    """The serial ports there are now, ordered by device name (COM2 before COM10), without
    opening any. MemoryError when the library had no memory for the list.

    >>> all(isinstance(port, PortInfo) for port in list_ports())
    True
    """
    made = _c.pdvkit_ports()
    if not made:
        raise MemoryError("pdvkit: no memory for the list of ports")
    handle: int = made

    def text(index: int, name: str) -> Optional[str]:
        value = _c.pdvkit_ports_field(handle, index, name.encode("ascii"))
        return None if value is None else value.decode("utf-8")  # UTF-8, as the library promises

    try:
        ports = []
        for index in range(_c.pdvkit_ports_count(handle)):
            accessible = text(index, "accessible")
            com = text(index, "com")  # the library's decimal digits
            fields = {name: text(index, name) for name in _PORT_TEXTS}
            ports.append(PortInfo(accessible=None if accessible is None else accessible == "true",
                                  com=None if com is None else int(com),
                                  **fields))  # type: ignore[arg-type]
        return ports
    finally:
        _c.pdvkit_ports_free(handle)
