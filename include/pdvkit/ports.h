/* Extension: the serial ports of this machine, for a setup screen that lets the operator pick the
 * pad's port and for a support engineer who must know which COM number reaches which adapter.
 * The list is a snapshot taken at one call, read by index and field name, so that every language
 * can read it without sharing a structure with the library. No port is opened to make it: an
 * open would raise DTR and RTS. */
#ifndef PDVKIT_PORTS_H_
#define PDVKIT_PORTS_H_

#include <stdint.h>

#include "pdvkit/export.h"

/* One snapshot of the serial ports. Opaque to the host. */
typedef struct pdvkit_port_list pdvkit_port_list;

PDVKIT_EXTERN_C_BEGIN

/* pdvkit_ports: lists the serial ports there are now, ordered by device name with the numbers in
 * it in numeric order (COM2 before COM10, /dev/ttyS2 before /dev/ttyS10).
 *
 * Linux: the ttys of /sys/class/tty that have a device behind them, less the legacy ports that
 * have no UART. Windows: the devices of the Ports class that have a port name, and the ports of
 * HKLM\HARDWARE\DEVICEMAP\SERIALCOMM that the class does not list; setupapi.dll is loaded at the
 * first call and stays loaded.
 *
 * Returns the list (possibly of no port), to be freed with pdvkit_ports_free; null only when no
 * memory was available. Thread safe: each call makes a list of its own. */
PDVKIT_API pdvkit_port_list *PDVKIT_CALL pdvkit_ports(void);

/* pdvkit_ports_count: how many ports `list` holds; 0 for a null `list`. */
PDVKIT_API uint32_t PDVKIT_CALL pdvkit_ports_count(const pdvkit_port_list *list);

/* pdvkit_ports_field: one fact of port `index` (0 to count - 1) of `list`, as UTF-8 text that stays
 * valid until the list is freed (bytes that were not UTF-8 read as U+FFFD). Null when that port
 * does not have the field, when `index` is out of range, when `field` is not one of the names
 * below, or when `list` or `field` is null.
 *
 *   device          what pdvkit_pad_open_device takes: "/dev/ttyUSB0", "COM7"; every port has it
 *   com             decimal digits: the n that pdvkit_pad_open(n) and VerifoneOpen(n) reach the
 *                   port by, when one does. On Linux the lowest n whose PDVKIT_COM<n> names the
 *                   device (or a link to it), else n for /dev/ttyS<n-1> when PDVKIT_COM<n> is
 *                   unset; on Windows n of COMn
 *   description     a friendly name: the USB product (Linux), the device's friendly name
 *                   (Windows: "USB Serial Port (COM7)")
 *   by_id, by_path  Linux's stable names in /dev/serial/, when there are any
 *   vendor_id, product_id  four lower-case hex digits, for USB adapters
 *   serial          the USB serial number, when the adapter has one
 *   manufacturer    the USB manufacturer (Linux), the driver's manufacturer (Windows)
 *   product         the USB product (Linux)
 *   usb_interface   two hex digits: the USB interface the port is on, for USB adapters
 *   driver          the kernel driver (Linux) or the driver's service (Windows)
 *   accessible      "true" or "false": whether this user may open the device for reading and
 *                   writing (Linux). Absent on Windows, where only an open would tell.
 *   reason          why this user may not open it, when accessible is "false"
 *
 * Thread safe while no thread frees the list. */
PDVKIT_API const char *PDVKIT_CALL pdvkit_ports_field(const pdvkit_port_list *list, uint32_t index,
                                                      const char *field);

/* pdvkit_ports_free: frees `list` and every text read from it. A null `list` does nothing. */
PDVKIT_API void PDVKIT_CALL pdvkit_ports_free(pdvkit_port_list *list);

PDVKIT_EXTERN_C_END

#endif /* PDVKIT_PORTS_H_ */
