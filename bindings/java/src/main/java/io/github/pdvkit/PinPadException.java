package io.github.pdvkit;

import java.io.IOException;

/** An exchange with the pad ended in a status other than ppOk. */
public class PinPadException extends IOException {
  private static final long serialVersionUID = 1L;

  /** The status ppCancelled: {@link PinPad#cancel()} or {@link PinPad#close()} ended it. */
  public static final int PP_CANCELLED = 0x3010;
  /** The status ppWriteFailed. */
  public static final int PP_WRITE_FAILED = 0x3008;
  /** The status ppNoAnswer. */
  public static final int PP_NO_ANSWER = 0x3009;
  /** The status ppNakReceived. */
  public static final int PP_NAK_RECEIVED = 0x3201;

  /** The library's status of the exchange. */
  private final int status;

  /**
   * An exchange of {@code command} that ended in {@code status}; the message names both.
   *
   * @param status the library's status, such as {@link #PP_NO_ANSWER}
   * @param command the command as it was sent, for the message
   */
  public PinPadException(int status, String command) {
    super("'" + command + "': " + nameOf(status) + String.format(" (0x%04X)", status));
    this.status = status;
  }

  /**
   * The status the exchange ended in.
   *
   * @return {@link #PP_CANCELLED}, {@link #PP_WRITE_FAILED}, {@link #PP_NO_ANSWER} or {@link
   *     #PP_NAK_RECEIVED}
   */
  public int status() {
    return status;
  }

  /**
   * The status's name, as the library's header spells it.
   *
   * @return "ppCancelled", "ppWriteFailed", "ppNoAnswer", "ppNakReceived", or "status 0x...." with
   *     the number in hex for one this binding does not know
   */
  public String statusName() {
    return nameOf(status);
  }

  static String nameOf(int status) {
    switch (status) {
      case 0:
        return "ppOk";
      case PP_CANCELLED:
        return "ppCancelled";
      case PP_WRITE_FAILED:
        return "ppWriteFailed";
      case PP_NO_ANSWER:
        return "ppNoAnswer";
      case PP_NAK_RECEIVED:
        return "ppNakReceived";
      default:
        return String.format("status 0x%04X", status);
    }
  }
}
