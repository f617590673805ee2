package io.github.pdvkit;

import java.io.IOException;

/**
 * A pad did not open: the library's reason, the system's error (errno on Linux, GetLastError on
 * Windows; 0 when there is none) and the library's message, one line in English naming the device
 * and the system's code.
 */
public class PinPadOpenException extends IOException {
  private static final long serialVersionUID = 1L;

  private final OpenReason reason;
  private final int systemError;

  /** A failed open for {@code reason}, with the system's error and the message. */
  public PinPadOpenException(OpenReason reason, int systemError, String message) {
    super(message);
    this.reason = reason;
    this.systemError = systemError;
  }

  /** Why the pad did not open. */
  public OpenReason reason() {
    return reason;
  }

  /** errno on Linux, GetLastError on Windows, of the failed open; 0 when there is none. */
  public int systemError() {
    return systemError;
  }
}
