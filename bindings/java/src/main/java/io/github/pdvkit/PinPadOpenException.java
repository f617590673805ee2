package io.github.pdvkit;

import java.io.IOException;

/**
 * A pad did not open: the library's reason, the system's error (errno on Linux, GetLastError on
 * Windows; 0 when there is none) and the library's message, one line in English naming the device
 * and the system's code.
 */
public class PinPadOpenException extends IOException {
  private static final long serialVersionUID = 1L;

  /** Why the pad did not open. */
  private final OpenReason reason;
  /** errno or GetLastError of the failed open; 0 when there is none. */
  private final int systemError;

  /**
   * A failed open for {@code reason}, with the system's error and the message.
   *
   * @param reason the library's reason
   * @param systemError errno on Linux, GetLastError on Windows; 0 when there is none
   * @param message the library's message, which names the device
   */
  public PinPadOpenException(OpenReason reason, int systemError, String message) {
    super(message);
    this.reason = reason;
    this.systemError = systemError;
  }

  /**
   * Why the pad did not open.
   *
   * @return the library's reason; {@link OpenReason#OTHER} for one this binding does not know
   */
  public OpenReason reason() {
    return reason;
  }

  /**
   * The system's error of the failed open.
   *
   * @return errno on Linux, GetLastError on Windows; 0 when there is none
   */
  public int systemError() {
    return systemError;
  }
}
