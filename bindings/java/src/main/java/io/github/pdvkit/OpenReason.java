package io.github.pdvkit;

/** Why a pad did not open: the library's {@code PDVKIT_OPEN_*} reasons. */
public enum OpenReason {
  /** No such device or COM port. */
  NOT_FOUND(1),
  /** The user may not open it. */
  ACCESS_DENIED(2),
  /** Another program, or this one, holds it. */
  BUSY(3),
  /** It exists but is not a serial device. */
  NOT_SERIAL(4),
  /** It did not take the pad's line settings. */
  SETTINGS_REFUSED(5),
  /** A port out of range, or an empty or over-long device name. */
  BAD_ARGUMENT(6),
  /** No memory or thread. */
  NO_RESOURCES(7),
  /** Any other failure, and a code this binding does not know. */
  OTHER(8);

  private final int code;

  OpenReason(int code) {
    this.code = code;
  }

  /**
   * The library's number for the reason.
   *
   * @return the value of its {@code PDVKIT_OPEN_*} constant ({@code PDVKIT_OPEN_BUSY} is 3)
   */
  public int code() {
    return code;
  }

  /**
   * The reason of the library's number.
   *
   * @param code a {@code PDVKIT_OPEN_*} value, as {@code pdvkit_open_error} returns it
   * @return the reason with that {@link #code()}; {@link #OTHER} for one not listed here
   */
  public static OpenReason of(int code) {
    for (OpenReason reason : values()) {
      if (reason.code == code) return reason;
    }
    return OTHER;
  }
}
