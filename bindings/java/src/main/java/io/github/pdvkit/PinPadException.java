package io.github.pdvkit;

import java.io.IOException;

/** An exchange with the pad ended in a status other than ppOk. */
public class PinPadException extends IOException {
  private static final long serialVersionUID = 1L;

  /** The status ppCancelled. */
  public static final int PP_CANCELLED = 0x3010;
  /** The status ppWriteFailed. */
  public static final int PP_WRITE_FAILED = 0x3008;
  /** The status ppNoAnswer. */
  public static final int PP_NO_ANSWER = 0x3009;
  /** The status ppNakReceived. */
  public static final int PP_NAK_RECEIVED = 0x3201;

  private final int status;

  /** An exchange of {@code command} that ended in {@code status}. */
  public PinPadException(int status, String command) {
    super("'" + command + "': " + nameOf(status) + String.format(" (0x%04X)", status));
    this.status = status;
  }

  /** The status: {@link #PP_WRITE_FAILED}, {@link #PP_NO_ANSWER} or {@link #PP_NAK_RECEIVED}. */
  public int status() {
    return status;
  }

  /** The status's name: "ppWriteFailed", "ppNoAnswer", "ppNakReceived". */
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
