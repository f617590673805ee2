package pdvkit;

import com.sun.jna.Library;
import com.sun.jna.Native;
import com.sun.jna.Platform;
import com.sun.jna.Pointer;

/**
 * The library's functions as JNA calls them. Texts go in as NUL-terminated Latin-1 {@code byte[]}
 * ({@link Texts#latin1}) and come back as {@link Pointer}, never as JNA's {@code String}, whose
 * encoding is the platform's default.
 */
interface NativeLibrary extends Library {
  Pointer pdvkit_version();

  int pdvkit_amount_layout(byte[] text, byte[] layout);

  Pointer Extenso(byte[] layout);

  Pointer Format(byte[] text);

  int EditValor(byte[] output, byte[] text, byte integerWidth, byte decimalWidth);

  int TstValor(byte[] text, byte decimalWidth, double low, double high);

  int ErroCNPJCPFAlfa(byte[] text);

  Pointer pdvkit_pad_open(int port);

  Pointer pdvkit_pad_open_device(byte[] device);

  short pdvkit_pad_command(Pointer pad, byte[] command, byte[] answer, int timeoutMs,
                           byte[] length);

  void pdvkit_pad_close(Pointer pad);

  int pdvkit_open_error(byte[] message, int size);

  int pdvkit_open_system_error();

  int pdvkit_trace_to(byte[] path);

  Pointer pdvkit_ports();

  int pdvkit_ports_count(Pointer list);

  Pointer pdvkit_ports_field(Pointer list, int index, byte[] field);

  void pdvkit_ports_free(Pointer list);

  /** The library, loaded on first use. */
  final class Loaded {
    static final NativeLibrary LIBRARY = load();

    private Loaded() {}

    /**
     * The system property {@code pdvkit.library}, else the environment variable {@code
     * PDVKIT_LIBRARY} (a path, and only that one: a wrong path is an error, not a fallback), else
     * JNA's search for {@code pdvkit} on Windows and {@code libpdvkit.so.0} elsewhere.
     */
    private static NativeLibrary load() {
      String named = System.getProperty("pdvkit.library");
      if (named == null || named.isEmpty()) named = System.getenv("PDVKIT_LIBRARY");
      if (named == null || named.isEmpty()) named = Platform.isWindows() ? "pdvkit" : "libpdvkit.so.0";
      return Native.load(named, NativeLibrary.class);
    }
  }
}
