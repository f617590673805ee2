package io.github.pdvkit;

/**
 * A CPF or CNPJ that is wrong: {@link #reason()} says how, {@link #kind()} is "CPF", "CNPJ" or
 * "CPF or CNPJ" (a base of neither length) and {@link #number()} the text given.
 */
public final class DocumentException extends IllegalArgumentException {
  private static final long serialVersionUID = 1L;

  /** How a number is wrong, spelled as the other bindings spell it. */
  public enum Reason {
    /** Not 11 digits (CPF) or 14 characters (CNPJ), or a base of neither 9 nor 12. */
    LENGTH,
    /** A character that may not stand where it is. */
    CHARACTERS,
    /** The check digits are not the number's. */
    CHECK_DIGITS
  }

  /** How the number is wrong. */
  private final Reason reason;
  /** "CPF", "CNPJ", or "CPF or CNPJ" for a base of neither length. */
  private final String kind;
  /** The number as it was given, punctuation and all. */
  private final String number;

  DocumentException(String kind, String number, Reason reason, String detail) {
    super(kind + " '" + number + "': " + detail);
    this.kind = kind;
    this.number = number;
    this.reason = reason;
  }

  /**
   * How the number is wrong.
   *
   * @return LENGTH, CHARACTERS or CHECK_DIGITS, tested in that order: a number of the wrong length
   *     is not also searched for wrong characters
   */
  public Reason reason() {
    return reason;
  }

  /**
   * What the number was read as.
   *
   * @return "CPF", "CNPJ", or "CPF or CNPJ" for a base of neither length
   */
  public String kind() {
    return kind;
  }

  /**
   * The number as it was given.
   *
   * @return the text passed to the method that threw, blanks and punctuation included
   */
  public String number() {
    return number;
  }
}
