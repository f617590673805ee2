package io.github.pdvkit;

import java.util.Arrays;

/**
 * One serial port of {@link PinPad#listPorts()}, as the library saw it when it listed them. Each
 * accessor gives null where the library has no such field for this port.
 */
public final class PortInfo {
  /** The library's field names, in the order of {@link #values}. */
  static final String[] FIELDS = {
    "device", "com", "description", "by_id", "by_path", "vendor_id", "product_id", "serial",
    "manufacturer", "product", "usb_interface", "driver", "accessible", "reason"
  };

  private final String[] values;

  PortInfo(String[] values) {
    if (values.length != FIELDS.length) throw new IllegalArgumentException("one value a field");
    this.values = values.clone();
  }

  private String field(String name) {
    return values[Arrays.asList(FIELDS).indexOf(name)];
  }

  /**
   * What {@link PinPad#open(String)} takes.
   *
   * @return the device's name, "/dev/ttyUSB0" or "COM7"; every port has one
   */
  public String device() {
    return field("device");
  }

  /**
   * The number {@link PinPad#open(int)} reaches the port by, when one does.
   *
   * @return n of COMn on Windows; on Linux the lowest n whose PDVKIT_COM&lt;n&gt; names the device,
   *     else n for /dev/ttyS&lt;n-1&gt; when PDVKIT_COM&lt;n&gt; is unset; null when no number
   *     reaches it
   */
  public Integer com() {
    String com = field("com");
    return com == null ? null : Integer.valueOf(com);
  }

  /**
   * A friendly name for the port.
   *
   * @return the USB product (Linux) or Windows' friendly name ("USB Serial Port (COM7)"), or
   *     null
   */
  public String description() {
    return field("description");
  }

  /**
   * Linux's name of the port under /dev/serial/by-id.
   *
   * @return the stable name by the adapter's identity; null on Windows and for a port without one
   */
  public String byId() {
    return field("by_id");
  }

  /**
   * Linux's name of the port under /dev/serial/by-path.
   *
   * @return the stable name by the socket it is plugged into; null on Windows and for a port
   *     without one
   */
  public String byPath() {
    return field("by_path");
  }

  /**
   * A USB adapter's vendor id.
   *
   * @return four lower-case hex digits ("0403"), or null for a port that is not on USB
   */
  public String vendorId() {
    return field("vendor_id");
  }

  /**
   * A USB adapter's product id.
   *
   * @return four lower-case hex digits ("6001"), or null for a port that is not on USB
   */
  public String productId() {
    return field("product_id");
  }

  /**
   * A USB adapter's serial number.
   *
   * @return the number as the adapter reports it, or null when it has none
   */
  public String serial() {
    return field("serial");
  }

  /**
   * A USB adapter's manufacturer.
   *
   * @return the USB manufacturer (Linux) or the driver's manufacturer (Windows), or null
   */
  public String manufacturer() {
    return field("manufacturer");
  }

  /**
   * A USB adapter's product name.
   *
   * @return the USB product (Linux only), or null
   */
  public String product() {
    return field("product");
  }

  /**
   * A USB adapter's interface number.
   *
   * @return two hex digits, the USB interface the port is on, or null for a port that is not
   *     on USB
   */
  public String usbInterface() {
    return field("usb_interface");
  }

  /**
   * The kernel driver (Linux) or the service (Windows).
   *
   * @return the driver's name ("ftdi_sio"), or null
   */
  public String driver() {
    return field("driver");
  }

  /**
   * Whether this user may open the port for reading and writing.
   *
   * @return true or false on Linux; null where that cannot be known without opening it (on
   *     Windows)
   */
  public Boolean accessible() {
    String accessible = field("accessible");
    return accessible == null ? null : Boolean.valueOf("true".equals(accessible));
  }

  /**
   * Why this user may not open the port.
   *
   * @return the library's explanation when {@link #accessible()} is false, else null
   */
  public String reason() {
    return field("reason");
  }

  @Override
  public boolean equals(Object other) {
    return other instanceof PortInfo && Arrays.equals(values, ((PortInfo) other).values);
  }

  @Override
  public int hashCode() {
    return Arrays.hashCode(values);
  }

  @Override
  public String toString() {
    StringBuilder text = new StringBuilder("PortInfo{");
    String separator = "";
    for (int i = 0; i < FIELDS.length; i++) {
      if (values[i] == null) continue;
      text.append(separator).append(FIELDS[i]).append('=').append(values[i]);
      separator = ", ";
    }
    return text.append('}').toString();
  }
}
