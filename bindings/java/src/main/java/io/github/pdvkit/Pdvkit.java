package io.github.pdvkit;

import java.math.BigDecimal;
import java.nio.charset.StandardCharsets;

/**
 * The retail routines of pdvkit: money amounts as an operator types them and as receipts print
 * them, and CPF/CNPJ check digits. Every method may be called from any thread.
 *
 * <p>Texts cross to the library as Latin-1: a character outside Latin-1, or a NUL, gives {@link
 * IllegalArgumentException}, as does an amount the library refuses.
 */
public final class Pdvkit {
  private static final int LAYOUT_SIZE = 23; // the 22-character amount layout and its NUL
  private static final int EDIT_SIZE = 32; // EditValor's longest result is 17 bytes with its NUL
  // What the check digits read of a number as typed; dots, dashes, slashes and blanks it skips.
  private static final String KEPT =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

  private Pdvkit() {}

  /**
   * The loaded library's version, which may differ from this binding's.
   *
   * @return "X.Y.Z", as pdvkit_version gives it
   */
  public static String version() {
    return Texts.read(NativeLibrary.pdvkit_version(), StandardCharsets.US_ASCII);
  }

  /**
   * The amount in Portuguese words, upper case without accents, without the library's trailing
   * blank: {@code extenso("1234,56")} gives "UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E
   * SEIS CENTAVOS". The text is read as the library reads amounts: "1234,56", "1234.56" and
   * "1.234,56" alike. One hundred reads "cem" in lower case, as the library writes it; a zero amount
   * gives "".
   *
   * @param amount the amount as an operator types it, in reais
   * @return the words, or "" for zero
   * @throws IllegalArgumentException when the library refuses the text as an amount; the message
   *     gives the {@link AmountReason}'s words
   */
  public static String extenso(String amount) {
    byte[] layout = new byte[LAYOUT_SIZE];
    int refused = NativeLibrary.pdvkit_amount_layout(Texts.latin1(amount, "amount"), layout);
    if (refused != 0) {
      throw new IllegalArgumentException("'" + amount + "' " + refusal(refused)
          + " (write 1234,56 or 1234.56 or 1.234,56)");
    }
    String words = Texts.read(NativeLibrary.Extenso(layout), StandardCharsets.ISO_8859_1);
    int end = words.length();
    while (end > 0 && words.charAt(end - 1) == ' ') end--;
    return words.substring(0, end);
  }

  /**
   * The amount in words, as {@link #extenso(String)}: {@code new BigDecimal("12.50")} gives "DOZE
   * REAIS E CINQUENTA CENTAVOS".
   *
   * @param amount the amount in reais, of any scale whose digits past the second decimal are zeros
   * @return the words, or "" for zero
   * @throws IllegalArgumentException for a negative amount, one with more than two significant
   *     decimals (they are not rounded away) or more than 15 integer digits
   */
  public static String extenso(BigDecimal amount) {
    if (amount == null) throw new NullPointerException("amount");
    if (amount.signum() < 0) {
      throw new IllegalArgumentException(amount + " is negative: no amount in words");
    }
    BigDecimal cents;
    try {
      cents = amount.setScale(2);
    } catch (ArithmeticException inexact) {
      throw new IllegalArgumentException(amount + " has more than two decimals", inexact);
    }
    return extenso(cents.toPlainString().replace('.', ','));
  }

  /**
   * The amount laid out for display: "0012345,67" gives "12.345,67". A text without a comma gives
   * the mask "###.###.###,##".
   *
   * @param text the amount's digits with a decimal comma, leading zeros allowed; its characters
   *     are not checked
   * @return the text without its leading zeros (one "0" stays before the comma: "00,50" gives
   *     "0,50") and with a "." before each group of three integer characters
   * @throws IllegalArgumentException when the result would pass 19 characters
   */
  public static String formatAmount(String text) {
    String result = Texts.read(NativeLibrary.Format(Texts.latin1(text, "text")), StandardCharsets.ISO_8859_1);
    if (result.isEmpty()) {
      throw new IllegalArgumentException("'" + text + "' does not fit the display layout");
    }
    return result;
  }

  /**
   * The amount as fixed-width digits without a separator, the integer part zero-padded to {@code
   * integerWidth} places and the decimals to {@code decimals}: {@code editAmount("12,3", 13, 2)}
   * gives "000000000001230".
   *
   * @param text the amount as an operator types it, with "," or "." before its decimals
   * @param integerWidth the places of the integer part, 0 to 255
   * @param decimals the places of the decimals, 0 to 255
   * @return {@code integerWidth + decimals} characters, one more when {@code integerWidth} is 0
   * @throws IllegalArgumentException when the library refuses the text (wider than the places,
   *     more than 15 places in all, inf or nan), or for a width outside 0 to 255
   */
  public static String editAmount(String text, int integerWidth, int decimals) {
    byte[] typed = Texts.latin1(text, "text");
    checkWidth(integerWidth, "integerWidth");
    checkWidth(decimals, "decimals");
    byte[] output = new byte[EDIT_SIZE];
    if (NativeLibrary.EditValor(output, typed, (byte) integerWidth, (byte) decimals) == 0) {
      throw new IllegalArgumentException("'" + text + "' does not edit into " + integerWidth
          + " integer and " + decimals + " decimal places");
    }
    return Texts.latin1(output, output.length);
  }

  /**
   * True when the typed amount edits with {@code decimals} decimals and lies within {@code low} to
   * {@code high} inclusive: {@code amountInRange("12,50", 2, new BigDecimal("1.00"), new
   * BigDecimal("50.00"))} is true. False for a text that does not edit, which the library does not
   * tell apart. The text is read as {@link #editAmount} reads it.
   *
   * @param text the amount as an operator types it
   * @param decimals the decimals the text is edited with, 0 to 255
   * @param low the smallest amount accepted
   * @param high the largest amount accepted
   * @return whether the text edits and its amount is within the bounds
   * @throws IllegalArgumentException for {@code decimals} outside 0 to 255
   */
  public static boolean amountInRange(String text, int decimals, BigDecimal low, BigDecimal high) {
    if (low == null) throw new NullPointerException("low");
    if (high == null) throw new NullPointerException("high");
    byte[] typed = Texts.latin1(text, "text");
    checkWidth(decimals, "decimals");
    // The library compares in the smallest unit, the amount times 10 to the decimals.
    return NativeLibrary.TstValor(typed, (byte) decimals, low.movePointRight(decimals).doubleValue(),
        high.movePointRight(decimals).doubleValue()) != 0;
  }

  /**
   * The same with the bounds in the smallest unit: with two decimals, centavos ({@code
   * amountInRange("12,50", 2, 100, 5000)} accepts 1,00 to 50,00).
   *
   * @param text the amount as an operator types it
   * @param decimals the decimals the text is edited with, 0 to 255
   * @param low the smallest amount accepted, in units of 10 to the minus {@code decimals}
   * @param high the largest amount accepted, in the same unit
   * @return whether the text edits and its amount is within the bounds
   * @throws IllegalArgumentException for {@code decimals} outside 0 to 255
   */
  public static boolean amountInRange(String text, int decimals, long low, long high) {
    return amountInRange(text, decimals, BigDecimal.valueOf(low, decimals),
        BigDecimal.valueOf(high, decimals));
  }

  /**
   * Whether the number is a valid CPF.
   *
   * @param number the CPF as typed, "123.456.789-09" or "12345678909"
   * @return true for a valid CPF; false for a CNPJ, valid or not
   */
  public static boolean isValidCpf(String number) {
    return isValidDocument(number) && significantCount(number) == 11;
  }

  /**
   * Whether the number is a valid CNPJ, the alphanumeric CNPJ included.
   *
   * @param number the CNPJ as typed, "11.222.333/0001-81" or "12.ABC.345/01DE-35"
   * @return true for a valid CNPJ; false for a CPF, valid or not
   */
  public static boolean isValidCnpj(String number) {
    return isValidDocument(number) && significantCount(number) == 14;
  }

  /**
   * Whether the number is a valid CPF or a valid CNPJ.
   *
   * @param number the number as typed, punctuation and all
   * @return true for a valid CPF or CNPJ, false for anything else
   */
  public static boolean isValidDocument(String number) {
    return NativeLibrary.ErroCNPJCPFAlfa(Texts.latin1(number, "number")) == 0;
  }

  /** Why the library's amount reading refused a text, by its PDVKIT_AMOUNT_* reason. */
  private static String refusal(int reason) {
    return AmountReason.of(reason).words();
  }

  private static int significantCount(String number) {
    int count = 0;
    for (int i = 0; i < number.length(); i++) {
      if (KEPT.indexOf(number.charAt(i)) >= 0) count++;
    }
    return count;
  }

  private static void checkWidth(int width, String what) {
    // The library takes 8-bit widths and would read 258 as 2: refuse instead.
    if (width < 0 || width > 255) {
      throw new IllegalArgumentException(what + " must be 0 to 255, not " + width);
    }
  }
}
