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

  /** What {@link PinPad#open(String)} takes: "/dev/ttyUSB0", "COM7". */
  public String device() {
    return field("device");
  }

  /** The number {@link PinPad#open(int)} reaches the port by, when one does. */
  public Integer com() {
    String com = field("com");
    return com == null ? null : Integer.valueOf(com);
  }

  /** A friendly name: the USB product, or Windows' friendly name ("USB Serial Port (COM7)"). */
  public String description() {
    return field("description");
  }

  /** Linux's name of the port under /dev/serial/by-id. */
  public String byId() {
    return field("by_id");
  }

  /** Linux's name of the port under /dev/serial/by-path. */
  public String byPath() {
    return field("by_path");
  }

  /** A USB adapter's vendor id, four lower-case hex digits. */
  public String vendorId() {
    return field("vendor_id");
  }

  /** A USB adapter's product id, four lower-case hex digits. */
  public String productId() {
    return field("product_id");
  }

  /** A USB adapter's serial number. */
  public String serial() {
    return field("serial");
  }

  /** A USB adapter's manufacturer. */
  public String manufacturer() {
    return field("manufacturer");
  }

  /** A USB adapter's product name. */
  public String product() {
    return field("product");
  }

  /** A USB adapter's interface number. */
  public String usbInterface() {
    return field("usb_interface");
  }

  /** The kernel driver (Linux) or the service (Windows). */
  public String driver() {
    return field("driver");
  }

  /** Whether this user may open the port; null where that cannot be known without opening it. */
  public Boolean accessible() {
    String accessible = field("accessible");
    return accessible == null ? null : Boolean.valueOf("true".equals(accessible));
  }

  /** Why this user may not open the port, when {@link #accessible()} is false. */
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
