package io.github.pdvkit;

import java.io.File;
import java.io.IOException;
import java.io.InterruptedIOException;
import java.math.BigDecimal;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.Callable;

/**
 * The Java binding against the library and the virtual PIN pads that the test starts: COM51
 * answers A1 with OK, COM52 refuses every packet with NAK, COM54 answers A1 with TWO, COM55
 * acknowledges A1 and never answers it (and answers B2 with OK); COM53 names no device. Uses only the public interface, with a runner of its own: each check prints "ok" or
 * "not ok", the last line counts them, and the exit status is 1 when one failed.
 *
 * <p>Usage: java io.github.pdvkit.PdvkitTest VERSION. With --print-version it prints the loaded
 * library's version and nothing else (the loading checks run it in a JVM of its own).
 */
public final class PdvkitTest {
  private static int passed;
  private static int failed;

  private PdvkitTest() {}

  interface Action {
    void run() throws Exception;
  }

  private static void check(String name, boolean ok, String detail) {
    if (ok) {
      passed++;
      System.out.println("ok - " + name);
    } else {
      failed++;
      System.out.println("not ok - " + name + ": " + detail);
    }
  }

  private static void equal(String name, Object got, Object expected) {
    check(name, got == null ? expected == null : got.equals(expected),
        "got '" + got + "', expected '" + expected + "'");
  }

  /** Runs {@code action}, which must throw a {@code type}; returns what it threw, or null. */
  private static <E extends Throwable> E throwsA(String name, Class<E> type, Action action) {
    try {
      action.run();
      check(name, false, "nothing thrown, expected " + type.getSimpleName());
    } catch (Throwable thrown) {
      if (type.isInstance(thrown)) {
        check(name, true, "");
        return type.cast(thrown);
      }
      check(name, false, "threw " + thrown + ", expected " + type.getSimpleName());
    }
    return null;
  }

  private static void testAmounts() {
    String[][] words = {
      {"1234,56", "UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS"},
      {"1234.56", "UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS"},
      {"1.234,56", "UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS"},
      {"100", "cem REAIS"},
      {"0,01", "UM CENTAVO"},
      {"2,5", "DOIS REAIS E CINQUENTA CENTAVOS"},
      {"0,00", ""},
    };
    for (String[] c : words) equal("extenso " + c[0], Pdvkit.extenso(c[0]), c[1]);
    String[] refused = {"", "12a", "1,234", "1.23,45", "1234567890123456", "-5", "1,2,3"};
    for (final String bad : refused) {
      throwsA("extenso refuses '" + bad + "'", IllegalArgumentException.class,
          () -> Pdvkit.extenso(bad));
    }
    throwsA("extenso refuses a character outside Latin-1", IllegalArgumentException.class,
        () -> Pdvkit.extenso("\u20ac1"));

    Object[][] decimals = {
      {new BigDecimal("12.50"), "DOZE REAIS E CINQUENTA CENTAVOS"},
      {new BigDecimal("12.500"), "DOZE REAIS E CINQUENTA CENTAVOS"},
      {new BigDecimal("1E+3"), "UM MIL REAIS"},
      {new BigDecimal("0.07"), "SETE CENTAVOS"},
    };
    for (Object[] c : decimals) {
      equal("extenso(BigDecimal) " + c[0], Pdvkit.extenso((BigDecimal) c[0]), c[1]);
    }
    BigDecimal[] refusedDecimals = {
      new BigDecimal("-1"), new BigDecimal("0.005"), new BigDecimal("1234567890123456")
    };
    for (final BigDecimal bad : refusedDecimals) {
      throwsA("extenso(BigDecimal) refuses " + bad, IllegalArgumentException.class,
          () -> Pdvkit.extenso(bad));
    }

    equal("formatAmount", Pdvkit.formatAmount("0012345,67"), "12.345,67");
    equal("formatAmount mask", Pdvkit.formatAmount("12345"), "###.###.###,##");
    throwsA("formatAmount too long", IllegalArgumentException.class,
        () -> Pdvkit.formatAmount("1234567890123,45"));
    equal("editAmount", Pdvkit.editAmount("12,3", 13, 2), "000000000001230");
    equal("editAmount negative", Pdvkit.editAmount("-5,00", 13, 2), "-00000000000500");
    throwsA("editAmount too wide", IllegalArgumentException.class,
        () -> Pdvkit.editAmount("1234,5", 3, 2));
    // 258 would reach the library as 2 in its 8 bits.
    throwsA("editAmount width 258", IllegalArgumentException.class,
        () -> Pdvkit.editAmount("1,0", 258, 2));
    // text, decimals, low, high (amounts), inside; the long form takes the same in centavos
    Object[][] ranges = {
      {"12,50", 2, "1.00", "50.00", true},
      {"50,01", 2, "1.00", "50.00", false},
      {"0,99", 2, "1.00", "50.00", false},
      {"1,00", 2, "1.00", "50.00", true},
      {"50,00", 2, "1.00", "50.00", true},
      {"999999999999,99", 2, "0", "999999999999.99", true},
      // Fourteen integer digits do not edit into the thirteen places of two decimals.
      {"12345678901234,5", 2, "0", "9999999999999.99", false},
    };
    for (Object[] r : ranges) {
      String text = (String) r[0];
      int places = (Integer) r[1];
      BigDecimal low = new BigDecimal((String) r[2]);
      BigDecimal high = new BigDecimal((String) r[3]);
      equal("amountInRange " + text + " in " + low + " to " + high,
          Pdvkit.amountInRange(text, places, low, high), r[4]);
      equal("amountInRange " + text + " in centavos",
          Pdvkit.amountInRange(text, places, low.movePointRight(2).longValueExact(),
              high.movePointRight(2).longValueExact()), r[4]);
    }
  }

  private static void testDocuments() {
    // number, isValidCpf, isValidCnpj, isValidDocument
    Object[][] cases = {
      {"123.456.789-09", true, false, true},
      {"12345678909", true, false, true},
      {"11.222.333/0001-81", false, true, true},
      {"12.ABC.345/01DE-35", false, true, true},
      {"12.abc.345/01de-35", false, true, true},
      {"123.456.789-00", false, false, false},
      {"11.222.333/0001-80", false, false, false},
      {"1234", false, false, false},
    };
    for (Object[] c : cases) {
      String number = (String) c[0];
      equal("isValidCpf " + number, Pdvkit.isValidCpf(number), c[1]);
      equal("isValidCnpj " + number, Pdvkit.isValidCnpj(number), c[2]);
      equal("isValidDocument " + number, Pdvkit.isValidDocument(number), c[3]);
    }
  }

  private static void testDocumentForms() {
    equal("compact", Documents.compact(" 12.abc.345/01de-35 "), "12ABC34501DE35");
    equal("compact keeps what it does not skip", Documents.compact("123#456"), "123#456");
    equal("checkDigits CPF", Documents.checkDigits("123.456.789"), "09");
    equal("checkDigits CNPJ", Documents.checkDigits("11.222.333/0001"), "81");
    equal("checkDigits alphanumeric CNPJ", Documents.checkDigits("12ABC34501DE"), "35");
    equal("formatCpf", Documents.formatCpf("12345678909"), "123.456.789-09");
    equal("formatCnpj", Documents.formatCnpj("11222333000181"), "11.222.333/0001-81");
    equal("formatCnpj alphanumeric", Documents.formatCnpj("12.abc.345/01de-35"),
        "12.ABC.345/01DE-35");
    // form, number, reason, what the message says
    Object[][] wrong = {
      {"cpf", "1234567890", DocumentException.Reason.LENGTH, "10 characters, not 11"},
      {"cpf", "123.456.78A-09", DocumentException.Reason.CHARACTERS, "'A' where"},
      {"cpf", "123.456.789-10", DocumentException.Reason.CHECK_DIGITS, "09 expected"},
      {"cnpj", "12ABC34501DE3", DocumentException.Reason.LENGTH, "13 characters, not 14"},
      {"cnpj", "12.ABC.345/01DE-3X", DocumentException.Reason.CHARACTERS, "'X' where"},
      {"cnpj", "12.\u00c1BC.345/01DE-35", DocumentException.Reason.CHARACTERS, "where"},
      {"cnpj", "11.222.333/0001-80", DocumentException.Reason.CHECK_DIGITS, "81 expected"},
      {"base", "12345678", DocumentException.Reason.LENGTH, "not 8"},
      {"base", "12345678A", DocumentException.Reason.CHARACTERS, "'A' may not stand"},
    };
    for (Object[] w : wrong) {
      String number = (String) w[1];
      DocumentException thrown = throwsA(w[0] + " " + number, DocumentException.class, () -> {
        if (w[0].equals("cpf")) {
          Documents.formatCpf(number);
        } else if (w[0].equals("cnpj")) {
          Documents.formatCnpj(number);
        } else {
          Documents.checkDigits(number);
        }
      });
      if (thrown == null) continue;
      equal("the reason of " + number, thrown.reason(), w[2]);
      equal("the reason's name of " + number, thrown.reason().name(),
          w[2].toString());
      check("the message of " + number, thrown.getMessage().contains((String) w[3]),
          thrown.getMessage());
      equal("the number of " + number, thrown.number(), number);
    }
    // Every base's check digits are the ones the library accepts.
    java.util.Random random = new java.util.Random(32);
    for (int i = 0; i < 200; i++) {
      String cpf = String.format("%09d", random.nextInt(1_000_000_000));
      check("the library takes the CPF " + cpf,
          Pdvkit.isValidCpf(cpf + Documents.checkDigits(cpf)), cpf);
    }
  }

  private static void testPads() throws Exception {
    try (PinPad pad = PinPad.open(51)) {
      equal("command", pad.command("A1", Duration.ofSeconds(2)), "OK");
      equal("command without a time limit", pad.command("A1", null), "OK");
      equal("command with a zero timeout reads nothing", pad.command("A1", Duration.ZERO), "");
      pad.send("A1");
      // The pad's answer to the send is not read: the next command gets its own.
      equal("command after send", pad.command("A1", Duration.ofSeconds(2)), "OK");
      throwsA("a negative timeout", IllegalArgumentException.class,
          () -> pad.command("A1", Duration.ofMillis(-1)));
      throwsA("a timeout of 2^32 - 1 ms", IllegalArgumentException.class,
          () -> pad.command("A1", Duration.ofMillis(0xFFFFFFFFL)));
      throwsA("a command outside Latin-1", IllegalArgumentException.class,
          () -> pad.command("A\u20ac", Duration.ofSeconds(2)));
    }

    PinPadException nak;
    try (PinPad pad = PinPad.open(52)) {
      nak = throwsA("NAKed exchange", PinPadException.class,
          () -> pad.command("A1", Duration.ofSeconds(2)));
      throwsA("a NAKed exchange caught as IOException", IOException.class,
          () -> pad.command("A1", Duration.ofSeconds(2)));
      PinPadException sent = throwsA("a NAKed send", PinPadException.class, () -> pad.send("A1"));
      if (sent != null) equal("a NAKed send's status", sent.status(), PinPadException.PP_NAK_RECEIVED);
    }
    if (nak != null) {
      equal("NAK status", nak.status(), PinPadException.PP_NAK_RECEIVED);
      equal("NAK status name", nak.statusName(), "ppNakReceived");
      check("NAK message names the command and status",
          nak.getMessage().contains("'A1'") && nak.getMessage().contains("0x3201"),
          nak.getMessage());
    }

    PinPad closed = PinPad.open(51);
    closed.close();
    closed.close();
    throwsA("command after close", IllegalStateException.class,
        () -> closed.command("A1", Duration.ofSeconds(2)));

    // Two pads at once, one on each thread; then two threads on one pad, whose commands take turns.
    List<String> answers = inThreads(
        () -> exchangeOnce(51), () -> exchangeOnce(54));
    equal("parallel pads", answers.toString(), "[OK, TWO]");
    try (PinPad shared = PinPad.open(54)) {
      Callable<String> command = () -> shared.command("A1", Duration.ofSeconds(2));
      equal("one pad, two threads", inThreads(command, command).toString(), "[TWO, TWO]");
    }

    // The device's name, as the library maps PDVKIT_COM51 to it.
    String device = System.getenv("PDVKIT_COM51");
    try (PinPad pad = PinPad.open(device)) {
      equal("open(String) " + device, pad.command("A1", Duration.ofSeconds(2)), "OK");
    }
  }

  private static String exchangeOnce(int port) throws Exception {
    try (PinPad pad = PinPad.open(port)) {
      return pad.command("A1", Duration.ofSeconds(2));
    }
  }

  private static List<String> inThreads(Callable<String> first, Callable<String> second)
      throws InterruptedException {
    final String[] results = new String[2];
    List<Callable<String>> work = new ArrayList<Callable<String>>();
    work.add(first);
    work.add(second);
    Thread[] threads = new Thread[2];
    for (int i = 0; i < 2; i++) {
      final int slot = i;
      final Callable<String> job = work.get(i);
      threads[i] = new Thread(() -> {
        try {
          results[slot] = job.call();
        } catch (Exception e) {
          results[slot] = e.toString();
        }
      });
      threads[i].start();
    }
    for (Thread thread : threads) thread.join();
    List<String> list = new ArrayList<String>();
    for (String result : results) list.add(result);
    return list;
  }

  /** Runs {@code action} on a thread of its own after {@code ms} milliseconds. */
  private static Thread later(long ms, Action action) {
    Thread thread = new Thread(() -> {
      try {
        Thread.sleep(ms);
        action.run();
      } catch (Exception e) {
        check("the later action", false, "threw " + e);
      }
    });
    thread.start();
    return thread;
  }

  /** The status a 60 s command on {@code pad} ended in: 0 for ppOk, or its PinPadException's. */
  private static int longCommand(PinPad pad) throws InterruptedIOException {
    try {
      pad.command("A1", Duration.ofSeconds(60));
      return 0;
    } catch (PinPadException e) {
      return e.status();
    }
  }

  private static final Duration WITHIN = Duration.ofSeconds(10); // of the 60 s wait

  private static void testCancel() throws Exception {
    try (PinPad pad = PinPad.open(55)) {
      pad.cancel(); // no command runs: nothing happens, and nothing is kept
      equal("a cancel with no command running is not kept", pad.command("B2", null), "OK");
      Thread canceller = later(300, pad::cancel);
      long began = System.nanoTime();
      equal("cancel() from another thread", longCommand(pad), PinPadException.PP_CANCELLED);
      check("within the wait", Duration.ofNanos(System.nanoTime() - began).compareTo(WITHIN) < 0,
          "too late");
      canceller.join();
      equal("the pad after cancel()", pad.command("B2", null), "OK");

      // An interrupt of the thread in the command, and one that came before the command began.
      for (long delay : new long[] {300, 0}) {
        String name = delay == 0 ? "an interrupt before the command" : "an interrupt during it";
        Object[] outcome = new Object[2];
        Thread worker = new Thread(() -> {
          if (delay == 0) Thread.currentThread().interrupt();
          try {
            outcome[0] = pad.command("A1", Duration.ofSeconds(60));
          } catch (IOException e) {
            outcome[0] = e;
          }
          outcome[1] = Thread.currentThread().isInterrupted();
        });
        worker.start();
        if (delay > 0) {
          Thread.sleep(delay);
          worker.interrupt();
        }
        worker.join(WITHIN.toMillis());
        check(name + ": the command ends", !worker.isAlive(), "still running");
        check(name + ": InterruptedIOException", outcome[0] instanceof InterruptedIOException,
            String.valueOf(outcome[0]));
        equal(name + ": the interrupt status stays set", outcome[1], true);
        if (worker.isAlive()) pad.cancel(); // lets the worker go
        equal(name + ": the pad after it", pad.command("B2", null), "OK");
      }
    }
    PinPad closing = PinPad.open(55);
    Thread closer = later(300, closing::close);
    equal("close() from another thread cancels the command", longCommand(closing),
        PinPadException.PP_CANCELLED);
    closer.join();
    check("and then closes the pad", closing.toString().endsWith("(closed)"), closing.toString());
    try (PinPad again = PinPad.open(55)) {
      equal("the port let go", again.command("B2", null), "OK");
    }
  }

  private static void testOpenFailures() throws IOException {
    // name, how it is opened, the reason
    Object[][] cases = {
      {"COM53 (no device)", (Action) () -> PinPad.open(53), OpenReason.NOT_FOUND},
      {"a missing device", (Action) () -> PinPad.open("/nonexistent/pdvkit-pad"),
        OpenReason.NOT_FOUND},
      {"/dev/null", (Action) () -> PinPad.open("/dev/null"), OpenReason.NOT_SERIAL},
      {"port 300", (Action) () -> PinPad.open(300), OpenReason.BAD_ARGUMENT},
      {"an empty name", (Action) () -> PinPad.open(""), OpenReason.BAD_ARGUMENT},
    };
    for (Object[] c : cases) {
      PinPadOpenException e = throwsA("open fails: " + c[0], PinPadOpenException.class, (Action) c[1]);
      if (e == null) continue;
      equal("reason of " + c[0], e.reason(), c[2]);
      check("message of " + c[0], e.getMessage() != null && !e.getMessage().isEmpty(), "empty");
    }
    // Code written before the open's own exception catches it as an IOException.
    throwsA("a failed open caught as IOException", IOException.class, () -> PinPad.open(53));
    PinPadOpenException missing =
        throwsA("a missing device again", PinPadOpenException.class,
            () -> PinPad.open("/nonexistent/pdvkit-pad"));
    if (missing != null) {
      equal("system error of a missing device (ENOENT)", missing.systemError(), 2);
      check("the message names the device", missing.getMessage().contains("/nonexistent/pdvkit-pad"),
          missing.getMessage());
    }
    // A pad this process holds already is busy.
    try (PinPad held = PinPad.open(51)) {
      PinPadOpenException busy =
          throwsA("open of a held pad", PinPadOpenException.class, () -> PinPad.open(51));
      if (busy != null) equal("reason of a held pad", busy.reason(), OpenReason.BUSY);
      equal("the held pad still exchanges", held.command("A1", Duration.ofSeconds(2)), "OK");
    }
    equal("OpenReason codes", OpenReason.BUSY.code() + "," + OpenReason.of(2) + "," + OpenReason.of(99),
        "3,ACCESS_DENIED,OTHER");
  }

  private static void testTrace() throws IOException {
    File trace = File.createTempFile("pdvkit-java-trace", ".txt");
    try {
      PinPad.traceTo(trace.getPath());
      try (PinPad pad = PinPad.open(51)) {
        pad.command("A1", Duration.ofSeconds(2));
      }
      PinPad.traceTo(null);
      try (PinPad pad = PinPad.open(54)) {
        pad.command("A1", Duration.ofSeconds(2));
      }
      String text = new String(Files.readAllBytes(trace.toPath()), StandardCharsets.UTF_8);
      check("traceTo: the traced pad's exchange", text.contains("STX 'A1' ETX") && text.contains("'OK'"),
          text);
      check("traceTo(null): the next pad is not traced", !text.contains("'TWO'"), text);
      throwsA("traceTo a folder that does not exist", IOException.class,
          () -> PinPad.traceTo("/nonexistent/folder/trace.txt"));
    } finally {
      PinPad.traceTo(null);
      trace.delete();
    }
  }

  /** The fake system tree of tests/ports/fake_tree.py, which PDVKIT_PORTS_ROOT names. */
  private static void testPorts() {
    List<PortInfo> ports = PinPad.listPorts();
    StringBuilder devices = new StringBuilder();
    for (PortInfo port : ports) devices.append(devices.length() == 0 ? "" : " ").append(port.device());
    equal("listPorts", devices.toString(), "/dev/ttyS0 /dev/ttyUSB2 /dev/ttyUSB10");
    if (ports.size() != 3) return;
    PortInfo legacy = ports.get(0);
    PortInfo usb = ports.get(1);
    PortInfo unnamed = ports.get(2);
    // port, what, got, expected
    Object[][] fields = {
      {"ttyS0", "com", legacy.com(), 1},
      {"ttyS0", "driver", legacy.driver(), "serial8250"},
      {"ttyS0", "vendorId", legacy.vendorId(), null},
      {"ttyUSB2", "byId", usb.byId(),
        "/dev/serial/by-id/usb-Example_Instruments_Till_Serial_Adapter_EX12345-if00-port0"},
      {"ttyUSB2", "byPath", usb.byPath(), "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"},
      {"ttyUSB2", "vendorId", usb.vendorId(), "f00d"},
      {"ttyUSB2", "productId", usb.productId(), "0b0e"},
      {"ttyUSB2", "serial", usb.serial(), "EX12345"},
      {"ttyUSB2", "manufacturer", usb.manufacturer(), "Example Instruments"},
      {"ttyUSB2", "description", usb.description(), "Till Serial Adapter"},
      {"ttyUSB2", "usbInterface", usb.usbInterface(), "00"},
      {"ttyUSB2", "accessible", usb.accessible(), true},
      {"ttyUSB2", "reason", usb.reason(), null},
      {"ttyUSB2", "com", usb.com(), null},
      {"ttyUSB10", "serial", unnamed.serial(), null},
      {"ttyUSB10", "vendorId", unnamed.vendorId(), "cafe"},
      {"ttyUSB10", "usbInterface", unnamed.usbInterface(), "01"},
    };
    for (Object[] f : fields) equal(f[0] + " " + f[1] + "()", f[2], f[3]);
    equal("PortInfo equals a second listing", PinPad.listPorts(), ports);
    throwsA("the list cannot be changed", UnsupportedOperationException.class,
        () -> ports.remove(0));
  }

  /** Loading: the property, then the variable, then JNA's search; each in a JVM of its own. */
  private static void testLoading(String version) throws Exception {
    String library = System.getenv("PDVKIT_TEST_LIBRARY");
    if (library == null) {
      check("loading", false, "PDVKIT_TEST_LIBRARY names no library");
      return;
    }
    String missing = "/nonexistent/libpdvkit.so.0";
    // property, variable, LD_LIBRARY_PATH kept, what it prints (null: it must fail)
    Object[][] cases = {
      {null, library, false, version},
      {library, missing, false, version},
      {missing, library, true, null},
      {null, missing, true, null},
      {null, null, true, version},
    };
    for (Object[] c : cases) {
      String name = "load with pdvkit.library=" + c[0] + ", PDVKIT_LIBRARY=" + c[1]
          + ((Boolean) c[2] ? ", the loader's path" : ", no loader path");
      List<String> command = new ArrayList<String>();
      command.add(new File(System.getProperty("java.home"), "bin/java").getPath());
      if (c[0] != null) command.add("-Dpdvkit.library=" + c[0]);
      command.add("-cp");
      command.add(System.getProperty("java.class.path"));
      command.add(PdvkitTest.class.getName());
      command.add("--print-version");
      ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
      Map<String, String> env = builder.environment();
      if (c[1] == null) env.remove("PDVKIT_LIBRARY"); else env.put("PDVKIT_LIBRARY", (String) c[1]);
      if (!(Boolean) c[2]) env.remove("LD_LIBRARY_PATH");
      Process child = builder.start();
      String out = new String(readAll(child), StandardCharsets.UTF_8).trim();
      int status = child.waitFor();
      if (c[3] == null) {
        check(name + " fails", status != 0, "status 0, printed " + out);
      } else {
        check(name, status == 0 && out.equals(c[3]), "status " + status + ": " + out);
      }
    }
  }

  private static byte[] readAll(Process child) throws IOException {
    java.io.ByteArrayOutputStream out = new java.io.ByteArrayOutputStream();
    byte[] buffer = new byte[4096];
    int n;
    while ((n = child.getInputStream().read(buffer)) > 0) out.write(buffer, 0, n);
    return out.toByteArray();
  }

  /** Runs one group of checks; an exception it did not expect fails it, and the next one runs. */
  private static void section(String name, Action checks) {
    try {
      checks.run();
    } catch (Throwable unexpected) {
      check(name, false, "threw " + unexpected);
      unexpected.printStackTrace(System.out);
    }
  }

  public static void main(String[] args) throws Exception {
    if (args.length == 1 && args[0].equals("--print-version")) {
      System.out.println(Pdvkit.version());
      return;
    }
    String version = args.length > 0 ? args[0] : "(no version given)";
    equal("version", Pdvkit.version(), version);
    section("amounts", PdvkitTest::testAmounts);
    section("documents", PdvkitTest::testDocuments);
    section("document forms", PdvkitTest::testDocumentForms);
    section("pads", PdvkitTest::testPads);
    section("cancel", PdvkitTest::testCancel);
    section("open failures", PdvkitTest::testOpenFailures);
    section("trace", PdvkitTest::testTrace);
    section("ports", PdvkitTest::testPorts);
    section("loading", () -> testLoading(version));
    System.out.println(passed + " passed, " + failed + " failed");
    System.exit(failed == 0 ? 0 : 1);
  }
}
