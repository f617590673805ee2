package io.github.pdvkit;

import com.sun.jna.Pointer;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;

/** Texts at the library's boundary: NUL-terminated bytes, Latin-1 unless a caller says. */
final class Texts {
  private Texts() {}

  /**
   * {@code text} as NUL-terminated Latin-1 bytes. IllegalArgumentException for a character outside
   * Latin-1 or a NUL, which would cut the text short.
   */
  static byte[] latin1(String text, String what) {
    if (text == null) throw new NullPointerException(what);
    byte[] bytes = new byte[text.length() + 1];
    for (int i = 0; i < text.length(); i++) {
      char c = text.charAt(i);
      if (c == 0) throw new IllegalArgumentException(what + " contains a NUL character");
      if (c > 0xFF) {
        throw new IllegalArgumentException(
            what + " has a character outside Latin-1 (U+" + String.format("%04X", (int) c) + ")");
      }
      bytes[i] = (byte) c;
    }
    return bytes;
  }

  /** {@code text} as NUL-terminated bytes of {@code charset}; a NUL is refused. */
  static byte[] encoded(String text, Charset charset, String what) {
    if (text.indexOf('\0') >= 0) throw new IllegalArgumentException(what + " contains a NUL character");
    byte[] bytes = text.getBytes(charset);
    byte[] terminated = new byte[bytes.length + 1];
    System.arraycopy(bytes, 0, terminated, 0, bytes.length);
    return terminated;
  }

  /** The Latin-1 text in {@code buffer}, up to its first NUL or {@code count} bytes. */
  static String latin1(byte[] buffer, int count) {
    int length = 0;
    while (length < count && length < buffer.length && buffer[length] != 0) length++;
    return new String(buffer, 0, length, StandardCharsets.ISO_8859_1);
  }

  /** The NUL-terminated text at {@code pointer} in {@code charset}; null for a null pointer. */
  static String read(Pointer pointer, Charset charset) {
    if (pointer == null) return null;
    int length = 0;
    while (pointer.getByte(length) != 0) length++;
    return new String(pointer.getByteArray(0, length), charset);
  }

  /**
   * The charset of file and device names: the one the Java runtime gives paths in, which is the
   * ANSI code page on Windows and the locale's on Linux.
   */
  static Charset pathCharset() {
    String name = System.getProperty("sun.jnu.encoding");
    try {
      if (name != null) return Charset.forName(name);
    } catch (IllegalArgumentException unknown) {
      // an unknown name: fall back on the default
    }
    return Charset.defaultCharset();
  }
}
