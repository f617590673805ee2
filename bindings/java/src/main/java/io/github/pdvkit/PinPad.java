package io.github.pdvkit;

import com.sun.jna.Pointer;
import java.io.IOException;
import java.io.InterruptedIOException;
import java.lang.ref.PhantomReference;
import java.lang.ref.ReferenceQueue;
import java.nio.channels.AsynchronousCloseException;
import java.nio.channels.spi.AbstractInterruptibleChannel;
import java.nio.charset.StandardCharsets;
import java.time.Duration;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

/**
 * A PIN pad on a serial port, open until {@link #close()}: use it in try-with-resources. Pads on
 * different ports may exchange at once on different threads; the commands of one PinPad run one at
 * a time, in turn. A PinPad that is dropped without close() has its port closed once the garbage
 * collector finds it unreachable, never while a command of it runs. {@link #cancel()} and {@link
 * #close()} may be called from any thread while a command runs, and {@link Thread#interrupt()}
 * of the thread in {@link #command} cancels its command.
 */
public final class PinPad implements AutoCloseable {
  /** The longest command a pad takes, in characters: a longer one is refused unsent. */
  public static final int COMMAND_MAX = 509;
  /** The longest answer a pad gives, in characters. */
  public static final int ANSWER_MAX = 254;

  private static final int ANSWER_SIZE = ANSWER_MAX + 1; // the longest answer and its NUL
  private static final int NO_LIMIT = 0xFFFFFFFF;
  private static final int MESSAGE_SIZE = 512; // the longest open message and its NUL

  private final Handle handle;
  private final Closer closer;
  private final String name;

  private PinPad(Pointer pad, String name) {
    this.handle = new Handle(pad);
    this.name = name;
    this.closer = Closer.watch(this, handle);
  }

  /**
   * Opens the pad on COM port {@code port} (1 is COM1; on Linux the device named by {@code
   * PDVKIT_COM<n>}, else /dev/ttyS&lt;n-1&gt;).
   *
   * @param port the COM port's number, from 1
   * @return the open pad, to be closed
   * @throws PinPadOpenException when the port does not open, with the library's reason
   */
  public static PinPad open(int port) throws PinPadOpenException {
    return opened(NativeLibrary.pdvkit_pad_open(port), "COM" + port);
  }

  /**
   * Opens the pad on the device {@code device}: on Linux a path to a tty, such as
   * /dev/ttyUSB0 or a /dev/serial/by-id link, or COM&lt;n&gt; as {@link #open(int)} takes it; on
   * Windows COM&lt;n&gt;.
   *
   * @param device the device's name, as {@link PortInfo#device()} gives it
   * @return the open pad, to be closed
   * @throws PinPadOpenException when the device does not open, with the library's reason
   */
  public static PinPad open(String device) throws PinPadOpenException {
    if (device == null) throw new NullPointerException("device");
    byte[] name = Texts.encoded(device, Texts.pathCharset(), "device");
    return opened(NativeLibrary.pdvkit_pad_open_device(name), device);
  }

  private static PinPad opened(Pointer pad, String name) throws PinPadOpenException {
    if (pad != null) return new PinPad(pad, name);
    // The reason and the system's error are the calling thread's, of the open just failed.
    byte[] message = new byte[MESSAGE_SIZE];
    int reason = NativeLibrary.pdvkit_open_error(message, message.length);
    int systemError = NativeLibrary.pdvkit_open_system_error();
    int length = 0;
    while (length < message.length && message[length] != 0) length++;
    String text = new String(message, 0, length, StandardCharsets.UTF_8);
    if (text.isEmpty()) text = name + " does not open";
    return failed(OpenReason.of(reason), systemError, text);
  }

  private static PinPad failed(OpenReason reason, int systemError, String message)
      throws PinPadOpenException {
    throw new PinPadOpenException(reason, systemError, message);
  }

  /**
   * Sends {@code command} (at most {@link #COMMAND_MAX} characters of Latin-1) and returns the
   * pad's answer, waiting up to {@code timeout} for it to begin; a null timeout waits without
   * limit, and a zero one reads no answer and returns "". The exchange blocks the calling thread to
   * its end: at most five 1000 ms waits for the acknowledgement, then the answer's wait, then a
   * 500 ms pause. {@link #cancel()} or {@link #close()} on another thread ends it sooner.
   *
   * <p>An interrupt of the calling thread while the command runs, or before it begins, cancels the
   * command: it throws InterruptedIOException once the library has returned, and the thread's
   * interrupt status stays set. A command whose answer was already acknowledged returns it.
   *
   * @param command the command's text, without the frame the library puts around it
   * @param timeout how long to wait for the answer to begin; null without limit, zero for none
   * @return the pad's answer without its frame, at most {@link #ANSWER_MAX} characters
   * @throws PinPadException on any status but ppOk, with the status; ppCancelled when {@link
   *     #cancel()} or {@link #close()} ended it
   * @throws InterruptedIOException when an interrupt of the thread cancelled the command
   * @throws IllegalArgumentException for a negative timeout or one of 2^32 - 1 ms or more, or a
   *     character outside Latin-1
   * @throws IllegalStateException once the pad is closed
   */
  public String command(String command, Duration timeout)
      throws PinPadException, InterruptedIOException {
    byte[] text = Texts.latin1(command, "command");
    int millis = timeout == null ? NO_LIMIT : millis(timeout);
    byte[] answer = new byte[ANSWER_SIZE];
    byte[] length = new byte[1];
    boolean[] interrupted = new boolean[1];
    int status = handle.exchange(text, answer, millis, length, interrupted);
    if (interrupted[0] && status == PinPadException.PP_CANCELLED) {
      throw new InterruptedIOException("'" + command + "': cancelled by an interrupt");
    }
    if (status != 0) throw new PinPadException(status, command);
    return Texts.latin1(answer, length[0] & 0xFF);
  }

  /**
   * Sends {@code command} and reads no answer (a time-out of 0), once the pad has acknowledged it.
   *
   * @param command the command's text, as {@link #command(String, Duration)} takes it
   * @throws PinPadException when the pad does not acknowledge it, with the status
   * @throws InterruptedIOException when an interrupt of the thread cancelled the command
   */
  public void send(String command) throws PinPadException, InterruptedIOException {
    command(command, Duration.ZERO);
  }

  /**
   * Cancels the command that runs now, on whatever thread, and returns once it has returned: the
   * command throws a PinPadException with {@link PinPadException#PP_CANCELLED} (or returns its
   * answer, when the pad's answer was already acknowledged). Within about 20 ms while the command
   * waits; a packet on its way to the line is first sent whole, which may take its line time (up
   * to 4.3 s). With no command running it does nothing, and nothing is kept for the next command.
   * An interrupt of the command's thread cancels it too, with InterruptedIOException instead.
   */
  public void cancel() {
    handle.cancelRunning();
  }

  /**
   * Closes the port; a second close does nothing. A command running on another thread is
   * cancelled first, and the port closes once it has returned.
   */
  @Override
  public void close() {
    handle.cancelRunning();
    handle.close();
    closer.forget();
  }

  @Override
  public String toString() {
    return "PinPad " + name + (handle.isClosed() ? " (closed)" : "");
  }

  /**
   * The serial ports of the machine, as the library finds them now.
   *
   * @return an unmodifiable list in the order of the device names (COM2 before COM10), empty when
   *     there is no port
   */
  public static List<PortInfo> listPorts() {
    Pointer list = NativeLibrary.pdvkit_ports();
    if (list == null) throw new OutOfMemoryError("pdvkit: no memory for the port list");
    try {
      int count = NativeLibrary.pdvkit_ports_count(list);
      List<PortInfo> ports = new ArrayList<PortInfo>(count);
      byte[][] names = new byte[PortInfo.FIELDS.length][];
      for (int f = 0; f < names.length; f++) names[f] = Texts.latin1(PortInfo.FIELDS[f], "field");
      for (int i = 0; i < count; i++) {
        String[] values = new String[names.length];
        for (int f = 0; f < names.length; f++) {
          values[f] = Texts.read(NativeLibrary.pdvkit_ports_field(list, i, names[f]), StandardCharsets.UTF_8);
        }
        ports.add(new PortInfo(values));
      }
      return Collections.unmodifiableList(ports);
    } finally {
      NativeLibrary.pdvkit_ports_free(list);
    }
  }

  /**
   * Turns the line trace on for pads opened after the call: they append what their line carries
   * to the file at {@code path} (a relative path is read now); null turns tracing off for them,
   * even when PDVKIT_TRACE is set. Pads already open keep their own trace.
   *
   * @param path the trace file, created when it does not exist; null for no trace
   * @throws IOException when the file does not open, with the system's error code
   */
  public static void traceTo(String path) throws IOException {
    byte[] name = path == null ? null : Texts.encoded(path, Texts.pathCharset(), "path");
    int error = NativeLibrary.pdvkit_trace_to(name);
    if (error != 0) {
      throw new IOException("pdvkit: the trace file " + path + " does not open (system error "
          + error + ")");
    }
  }

  private static int millis(Duration timeout) {
    if (timeout.isNegative()) throw new IllegalArgumentException("a negative timeout: " + timeout);
    long seconds = timeout.getSeconds();
    if (seconds >= 0xFFFFFFFFL / 1000) {
      throw new IllegalArgumentException("timeout " + timeout + " is too long; null waits without limit");
    }
    // Rounded up, so that a timeout below a millisecond still waits rather than reading nothing.
    long millis = seconds * 1000 + (timeout.getNano() + 999_999) / 1_000_000;
    if (millis >= 0xFFFFFFFFL) {
      throw new IllegalArgumentException("timeout " + timeout + " is too long; null waits without limit");
    }
    return (int) millis;
  }

  /** The library's pad, shared by the PinPad and the reference that closes it when forgotten. */
  private static final class Handle {
    // How often a cancel is repeated until its command has returned: a cancel that reaches the
    // library before the command has begun is not kept, so one alone could miss.
    private static final long CANCEL_REPEAT_MS = 10;
    // The cancels that an interrupt starts: the interrupting thread must not wait for them.
    private static final ExecutorService CANCELLERS =
        Executors.newCachedThreadPool(
            routine -> {
              Thread thread = new Thread(routine, "pdvkit pad canceller");
              thread.setDaemon(true);
              return thread;
            });

    private volatile Pointer pad;
    // The number of the command in the library now (0: none), under `state`, which a command
    // notifies when its call returns. A cancel runs only while its command does, so never during
    // or after the close, which waits for the command on this object's lock.
    private final Object state = new Object();
    private long running;
    private long count;

    Handle(Pointer pad) {
      this.pad = pad;
    }

    synchronized int exchange(
        byte[] command, byte[] answer, int millis, byte[] length, boolean[] interrupted) {
      if (pad == null) throw new IllegalStateException("the PinPad is closed");
      long number;
      synchronized (state) {
        number = running = ++count;
      }
      InterruptWatch watch = new InterruptWatch(this, number);
      watch.enter();
      try {
        return NativeLibrary.pdvkit_pad_command(pad, command, answer, millis, length) & 0xFFFF;
      } finally {
        synchronized (state) {
          running = 0;
          state.notifyAll();
        }
        interrupted[0] = watch.leave();
      }
    }

    void cancelRunning() {
      long number;
      synchronized (state) {
        number = running;
      }
      if (number != 0) cancel(number);
    }

    /** The library's cancel every 10 ms until command {@code number} has returned. */
    void cancel(long number) {
      boolean interrupted = false;
      synchronized (state) {
        while (running == number) {
          NativeLibrary.pdvkit_pad_cancel(pad);
          try {
            state.wait(CANCEL_REPEAT_MS);
          } catch (InterruptedException e) {
            interrupted = true; // the command's return is still awaited
          }
        }
      }
      if (interrupted) Thread.currentThread().interrupt();
    }

    synchronized boolean isClosed() {
      return pad == null;
    }

    synchronized void close() {
      if (pad == null) return;
      NativeLibrary.pdvkit_pad_close(pad);
      pad = null;
    }
  }

  /**
   * Sees an interrupt of the thread in a command, which the native call itself never sees: a
   * channel's begin() and end() around the call, whose close on an interrupt starts the cancel.
   * One for each command.
   */
  private static final class InterruptWatch extends AbstractInterruptibleChannel {
    private final Handle handle;
    private final long number;

    InterruptWatch(Handle handle, long number) {
      this.handle = handle;
      this.number = number;
    }

    void enter() {
      begin(); // an interrupt that came already closes the channel at once
    }

    /** Whether an interrupt of this thread closed the channel during the command. */
    boolean leave() {
      try {
        end(true);
        return false;
      } catch (AsynchronousCloseException interruptedOrClosed) {
        return true;
      }
    }

    @Override
    protected void implCloseChannel() {
      // Runs on the interrupting thread, inside Thread.interrupt(): the cancel runs elsewhere.
      Handle target = handle;
      long command = number;
      Handle.CANCELLERS.execute(() -> target.cancel(command));
    }
  }

  /**
   * Closes the handle of a PinPad that became unreachable without close(). The handle's lock
   * makes the close wait for a command that still runs.
   */
  private static final class Closer extends PhantomReference<PinPad> {
    private static final ReferenceQueue<PinPad> QUEUE = new ReferenceQueue<PinPad>();
    // The references themselves must stay reachable until their PinPad is collected.
    private static final Set<Closer> WATCHED = Collections.synchronizedSet(new HashSet<Closer>());

    static {
      Thread thread = new Thread(Closer::drain, "pdvkit pad closer");
      thread.setDaemon(true);
      thread.start();
    }

    private final Handle handle;

    private Closer(PinPad pad, Handle handle) {
      super(pad, QUEUE);
      this.handle = handle;
    }

    static Closer watch(PinPad pad, Handle handle) {
      Closer closer = new Closer(pad, handle);
      WATCHED.add(closer);
      return closer;
    }

    /** After an explicit close: nothing is left to do. */
    void forget() {
      WATCHED.remove(this);
      clear();
    }

    private static void drain() {
      while (true) {
        try {
          Closer closer = (Closer) QUEUE.remove();
          WATCHED.remove(closer);
          closer.handle.close();
        } catch (InterruptedException ignored) {
          // a daemon thread: it runs until the program ends
        }
      }
    }
  }
}
