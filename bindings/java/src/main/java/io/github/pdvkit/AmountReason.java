package io.github.pdvkit;

/** Why the library refused an amount: its {@code PDVKIT_AMOUNT_*} reasons. */
public enum AmountReason {
  /** No digit, or not only digits, "," and "." ("12a"). */
  NOT_AN_AMOUNT(1, "is not an amount"),
  /** More than one decimal comma ("1,2,3"). */
  TWO_COMMAS(2, "has more than one decimal comma"),
  /** A "." after the decimal comma ("1,234.56"). */
  DOT_AFTER_COMMA(3, "has a '.' after its decimal comma"),
  /** A "." where no thousands group ends ("12.34,56"). */
  MISPLACED_DOT(4, "has a '.' where no thousands group ends"),
  /** More than one "." and no decimal comma ("1.234.567"). */
  TWO_DOTS(5, "has more than one '.' and no decimal comma"),
  /** No digit after the decimal separator ("12,"). */
  NO_DECIMALS(6, "has no digit after its decimal separator"),
  /** More than two decimals ("1,234", "1.234"). */
  TOO_MANY_DECIMALS(7, "has more than two decimals"),
  /** More than fifteen integer digits. */
  TOO_LARGE(8, "has more than 15 integer digits");

  private final int code;
  private final String words;

  AmountReason(int code, String words) {
    this.code = code;
    this.words = words;
  }

  /**
   * The library's number for the reason.
   *
   * @return the value of its {@code PDVKIT_AMOUNT_*} constant ({@code PDVKIT_AMOUNT_TWO_COMMAS} is
   *     2)
   */
  public int code() {
    return code;
  }

  String words() {
    return words;
  }

  /**
   * The reason of the library's number.
   *
   * @param code a {@code PDVKIT_AMOUNT_*} value, as the library's amount reading returns it
   * @return the reason with that {@link #code()}; {@link #NOT_AN_AMOUNT} for one not listed here
   */
  public static AmountReason of(int code) {
    for (AmountReason reason : values()) {
      if (reason.code == code) return reason;
    }
    return NOT_AN_AMOUNT;
  }
}
