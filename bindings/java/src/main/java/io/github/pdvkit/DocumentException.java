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

  private final Reason reason;
  private final String kind;
  private final String number;

  DocumentException(String kind, String number, Reason reason, String detail) {
    super(kind + " '" + number + "': " + detail);
    this.kind = kind;
    this.number = number;
    this.reason = reason;
  }

  /** How the number is wrong. */
  public Reason reason() {
    return reason;
  }

  /** "CPF", "CNPJ", or "CPF or CNPJ" for a base of neither length. */
  public String kind() {
    return kind;
  }

  /** The number as it was given. */
  public String number() {
    return number;
  }
}
