package io.github.pdvkit;

import com.sun.jna.Native;
import com.sun.jna.Platform;
import com.sun.jna.Pointer;

/**
 * The library's functions, bound by JNA's direct mapping: each is a static native method, called
 * without the reflection and the argument arrays of an interface mapping (a retail check costs a
 * quarter of what it did). Texts go in as NUL-terminated Latin-1 {@code byte[]} ({@link
 * Texts#latin1}) and come back as {@link Pointer}, never as JNA's {@code String}, whose encoding
 * is the platform's default.
 *
 * <p>The library is loaded when the class is first used: the system property {@code
 * pdvkit.library}, else the environment variable {@code PDVKIT_LIBRARY} (a path, and only that one:
 * a wrong path is an error, not a fallback), else JNA's search for {@code pdvkit} on Windows and
 * {@code libpdvkit.so.0} elsewhere.
 */
final class NativeLibrary {
  static {
    String named = System.getProperty("pdvkit.library");
    if (named == null || named.isEmpty()) named = System.getenv("PDVKIT_LIBRARY");
    if (named == null || named.isEmpty()) named = Platform.isWindows() ? "pdvkit" : "libpdvkit.so.0";
    Native.register(NativeLibrary.class, named);
  }

  private NativeLibrary() {}

  static native Pointer pdvkit_version();

  static native int pdvkit_amount_layout(byte[] text, byte[] layout);

  static native Pointer Extenso(byte[] layout);

  static native Pointer Format(byte[] text);

  static native int EditValor(byte[] output, byte[] text, byte integerWidth, byte decimalWidth);

  static native int TstValor(byte[] text, byte decimalWidth, double low, double high);

  static native int ErroCNPJCPFAlfa(byte[] text);

  static native int chk_cpf(byte[] text);

  static native int chk_cgc(byte[] text);

  static native Pointer pdvkit_pad_open(int port);

  static native Pointer pdvkit_pad_open_device(byte[] device);

  static native short pdvkit_pad_command(Pointer pad, byte[] command, byte[] answer, int timeoutMs,
                                         byte[] length);

  static native void pdvkit_pad_close(Pointer pad);

  static native void pdvkit_pad_cancel(Pointer pad);

  static native int pdvkit_open_error(byte[] message, int size);

  static native int pdvkit_open_system_error();

  static native int pdvkit_trace_to(byte[] path);

  static native Pointer pdvkit_ports();

  static native int pdvkit_ports_count(Pointer list);

  static native Pointer pdvkit_ports_field(Pointer list, int index, byte[] field);

  static native void pdvkit_ports_free(Pointer list);
}
