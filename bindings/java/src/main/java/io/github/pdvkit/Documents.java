package io.github.pdvkit;

import java.nio.charset.StandardCharsets;
import java.util.TreeSet;

/**
 * CPF and CNPJ numbers: compact, check digits, formatted, with the reason when one is wrong.
 *
 * <p>A CPF has 11 digits, the last two its check digits. A CNPJ has 14 characters: 12 digits or
 * letters A-Z (the alphanumeric CNPJ), then two check digits. Each check digit is the modulus-11
 * digit of the characters to its left, each character worth its code minus the code of "0" (A is
 * 17), as the library computes it; the library (chk_cpf, chk_cgc) gives the verdict. Every method
 * may be called from any thread.
 */
public final class Documents {
  private static final String DIGITS = "0123456789";
  private static final String BASE_CHARACTERS = DIGITS + "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  private static final String SEPARATORS = " .-/";
  private static final int[][] CPF_WEIGHTS = {
    {10, 9, 8, 7, 6, 5, 4, 3, 2}, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}};
  private static final int[][] CNPJ_WEIGHTS = {
    {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}};

  private Documents() {}

  /**
   * The number without the blanks, dots, dashes and slashes it is typed with, letters a-z in upper
   * case: {@code compact(" 12.abc.345/01de-35 ")} gives "12ABC34501DE35". Any other character
   * stays, for {@link #formatCpf} or {@link #formatCnpj} to report.
   *
   * @param number a CPF or CNPJ, or its base, as typed
   * @return the number's characters without its separators
   */
  public static String compact(String number) {
    if (number == null) throw new NullPointerException("number");
    StringBuilder kept = new StringBuilder(number.length());
    for (int i = 0; i < number.length(); i++) {
      char c = number.charAt(i);
      if (SEPARATORS.indexOf(c) >= 0) continue;
      kept.append(c >= 'a' && c <= 'z' ? (char) (c - 'a' + 'A') : c);
    }
    return kept.toString();
  }

  /**
   * The two check digits of a CPF's 9 base digits or of a CNPJ's 12 base characters (digits and
   * letters A-Z), given as typed: {@code checkDigits("123.456.789")} gives "09".
   *
   * @param base the number without its check digits, punctuation allowed
   * @return the two check digits, the first then the second
   * @throws DocumentException when the base has another length (LENGTH) or other characters
   *     (CHARACTERS)
   */
  public static String checkDigits(String base) {
    String text = compact(base);
    String kind;
    int[][] weights;
    String allowed;
    if (text.length() == 9) {
      kind = "CPF";
      weights = CPF_WEIGHTS;
      allowed = DIGITS;
    } else if (text.length() == 12) {
      kind = "CNPJ";
      weights = CNPJ_WEIGHTS;
      allowed = BASE_CHARACTERS;
    } else {
      throw new DocumentException("CPF or CNPJ", base, DocumentException.Reason.LENGTH,
          "a base has 9 digits (CPF) or 12 characters (CNPJ), not " + text.length());
    }
    String wrong = wrong(text, allowed);
    if (!wrong.isEmpty()) {
      throw new DocumentException(kind, base, DocumentException.Reason.CHARACTERS,
          "'" + wrong + "' may not stand in its base");
    }
    int first = digit(text, weights[0]);
    int second = digit(text + first, weights[1]);
    return "" + first + second;
  }

  /**
   * A valid CPF as it is written, "123.456.789-09", from any typed form.
   *
   * @param number the CPF as typed, punctuated or not
   * @return the CPF with its dots and dash
   * @throws DocumentException when its length, its characters (digits only) or its check digits
   *     are wrong
   */
  public static String formatCpf(String number) {
    String t = checked(number, "CPF", 11, DIGITS, "digits");
    return t.substring(0, 3) + "." + t.substring(3, 6) + "." + t.substring(6, 9) + "-"
        + t.substring(9);
  }

  /**
   * A valid CNPJ as it is written, "11.222.333/0001-81", from any typed form, the alphanumeric one
   * included (letters in upper case).
   *
   * @param number the CNPJ as typed, punctuated or not
   * @return the CNPJ with its dots, slash and dash
   * @throws DocumentException when its length, its characters (digits or letters A-Z in the first
   *     12 places, digits in the last two) or its check digits are wrong
   */
  public static String formatCnpj(String number) {
    String t = checked(number, "CNPJ", 14, BASE_CHARACTERS,
        "digits or letters A-Z, then two check digits");
    return t.substring(0, 2) + "." + t.substring(2, 5) + "." + t.substring(5, 8) + "/"
        + t.substring(8, 12) + "-" + t.substring(12);
  }

  private static int digit(String text, int[] weights) {
    int sum = 0;
    for (int i = 0; i < weights.length; i++) sum += (text.charAt(i) - '0') * weights[i];
    int remainder = Math.floorMod(sum, 11);
    return remainder < 2 ? 0 : 11 - remainder;
  }

  /** The characters of {@code text} that {@code allowed} lacks, sorted, each once. */
  private static String wrong(String text, String allowed) {
    TreeSet<Character> found = new TreeSet<>();
    for (int i = 0; i < text.length(); i++) {
      if (allowed.indexOf(text.charAt(i)) < 0) found.add(text.charAt(i));
    }
    StringBuilder out = new StringBuilder();
    for (char c : found) out.append(c);
    return out.toString();
  }

  private static String checked(String number, String kind, int length, String allowed,
                                String form) {
    String text = compact(number);
    if (text.length() != length) {
      throw new DocumentException(kind, number, DocumentException.Reason.LENGTH,
          text.length() + " characters, not " + length);
    }
    String wrong = wrong(text.substring(0, length - 2), allowed)
        + wrong(text.substring(length - 2), DIGITS);
    if (!wrong.isEmpty()) {
      throw new DocumentException(kind, number, DocumentException.Reason.CHARACTERS,
          "'" + wrong + "' where a " + kind + " has " + form);
    }
    byte[] data = (text + "\0").getBytes(StandardCharsets.US_ASCII);
    int refused = kind.equals("CPF") ? NativeLibrary.chk_cpf(data) : NativeLibrary.chk_cgc(data);
    if (refused != 0) {
      throw new DocumentException(kind, number, DocumentException.Reason.CHECK_DIGITS,
          "wrong check digits (" + checkDigits(text.substring(0, length - 2)) + " expected)");
    }
    return text;
  }
}
