// pdvkit for C#: the raw functions of the library (Pdvkit.Native) and an idiomatic layer over them
// (Pdvkit.Amount, Pdvkit.Documents, Pdvkit.PinPad). One file, C# 6, for .NET Framework 4.x and
// .NET 6+ on Windows and Mono on Linux.
//
// Texts cross as NUL-terminated Latin-1 bytes, never through the marshaller's "Ansi", which is
// UTF-8 on Mono and the system code page on Windows. Texts the library returns from a buffer of
// its own come back as IntPtr and are copied out, so that no marshaller frees them.
//
// Loading: the library is imported as "pdvkit". Windows finds pdvkit.dll beside the program (the
// 32-bit DLL for a 32-bit process, the 64-bit one for a 64-bit process; an AnyCPU program may put
// them in x86\ and x64\ beside it instead). Mono on Linux maps the name to libpdvkit.so.0 through
// Pdvkit.dll.config, shipped beside the assembly. On .NET 6+ a resolver registered for this
// assembly loads PDVKIT_LIBRARY when set, else the library beside the program, else the system's.
using System;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;

namespace Pdvkit
{
    // The plain functions as the library exports them, with the C calling convention. byte[] texts
    // are NUL-terminated Latin-1 (Native.Text makes them); buffers the library writes are byte[]
    // of the size each contract names. The contracts are in the C headers, <pdvkit/pdvkit.h>.
    public static class Native
    {
        public const string Library = "pdvkit";

        public const ushort PpOk = 0x0000;
        public const ushort PpWriteFailed = 0x3008;
        public const ushort PpNoAnswer = 0x3009;
        public const ushort PpNakReceived = 0x3201;
        public const int AnswerSize = 255;  // the longest answer, 254 bytes, and its NUL

        static Native()
        {
            Loader.Prepare();
        }

        // String primitives
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void StrIns(byte[] text, byte position, byte[] insert);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void StrDel(byte[] text, byte position, byte count);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int StrPos(byte[] text, byte c);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void RTrim(byte[] text, byte c);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void LTrim(byte[] text, byte c);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Trim(byte[] text, byte c);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int StrBlank(byte[] text);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void StrChange(byte[] text, byte from, byte to);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int StrNum(byte[] text);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int StrPrintable(byte[] text);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Chr2Str(byte[] destination, byte[] field, byte len);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Chr2Int(byte[] field, byte len);

        // CPF and CNPJ check digits: 1 invalid, 0 valid
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int chk_cpf(byte[] text);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int chk_cgc(byte[] text);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int ErroCNPJCPF(byte[] text);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int ErroCNPJCPFAlfa(byte[] text);

        // Hex, BCD and bit flags
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void ASC2Bin(byte[] destination, byte[] text, int count);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Bin2ASC(byte[] destination, byte[] bytes, int count);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Str2BCD(byte[] text, out byte length);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void BCD2Str(byte[] buffer, byte count);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int isON(byte[] bitmap, int flag);

        // Host utilities
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void StuffKbd(byte[] text);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Scramble(byte[] first, byte[] second, ref uint value);

        // Money amounts; Format, FormatValor and Extenso return the calling thread's buffer
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int EditValor(byte[] output, byte[] text, byte integerWidth,
                                           byte decimalWidth);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TstValor(byte[] text, byte decimalWidth, double low, double high);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int OutOfRange(double value, double low, double high);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr Format(byte[] text);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr FormatValor(byte[] text);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr Extenso(byte[] layout);

        // The PIN pad, one current pad per process
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int IsNT();
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte LRC(uint length, byte[] data);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr VerifoneOpen(int portNumber);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern ushort VerifoneComando(byte[] command, byte[] answer, uint timeoutMs,
                                                    out byte answerLength);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void VerifoneClose();

        // The PIN pad through a handle, several at once, and the version
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr pdvkit_pad_open(int port);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern ushort pdvkit_pad_command(IntPtr pad, byte[] command, byte[] answer,
                                                       uint timeoutMs, out byte length);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void pdvkit_pad_close(IntPtr pad);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr pdvkit_version();

        // A pad opened by device name, why an open failed on this thread, the trace file from
        // inside the program. Device names and paths are in the system's encoding for file names
        // (Native.SystemPath makes them).
        public const int OpenMessageMax = 512;
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr pdvkit_pad_open_device(byte[] device);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int pdvkit_open_error(byte[] message, uint size);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int pdvkit_open_system_error();
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int pdvkit_trace_to(byte[] path);

        // The serial ports of the machine: a list read by index and field name, then freed.
        // Field texts are UTF-8 (ReadUtf8), valid until the list is freed.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr pdvkit_ports();
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern uint pdvkit_ports_count(IntPtr list);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr pdvkit_ports_field(IntPtr list, uint index, byte[] field);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void pdvkit_ports_free(IntPtr list);

        // The UTF-8 text at `pointer`, up to its NUL; null for a null pointer.
        public static string ReadUtf8(IntPtr pointer)
        {
            if (pointer == IntPtr.Zero) return null;
            int length = 0;
            while (Marshal.ReadByte(pointer, length) != 0) length++;
            byte[] bytes = new byte[length];
            Marshal.Copy(pointer, bytes, 0, length);
            return Encoding.UTF8.GetString(bytes);
        }

        static readonly Encoding latin1 = Encoding.GetEncoding(
            28591, EncoderFallback.ExceptionFallback, DecoderFallback.ExceptionFallback);

        // `text` as NUL-terminated Latin-1 bytes. ArgumentException for a character outside
        // Latin-1 or a NUL, which would cut the text short.
        public static byte[] Text(string text)
        {
            if (text == null) throw new ArgumentNullException("text");
            if (text.IndexOf('\0') >= 0)
                throw new ArgumentException("the text contains a NUL character", "text");
            try
            {
                byte[] bytes = new byte[latin1.GetByteCount(text) + 1];
                latin1.GetBytes(text, 0, text.Length, bytes, 0);
                return bytes;
            }
            catch (EncoderFallbackException e)
            {
                throw new ArgumentException("the text has a character outside Latin-1", "text", e);
            }
        }

        // The Latin-1 text at `pointer`, up to its NUL; "" for a null pointer.
        public static string ReadText(IntPtr pointer)
        {
            if (pointer == IntPtr.Zero) return "";
            int length = 0;
            while (Marshal.ReadByte(pointer, length) != 0) length++;
            byte[] bytes = new byte[length];
            Marshal.Copy(pointer, bytes, 0, length);
            return latin1.GetString(bytes);
        }

        // The Latin-1 text in `buffer`, up to its first NUL or `count` bytes.
        public static string ReadText(byte[] buffer, int count)
        {
            int length = Array.IndexOf(buffer, (byte)0, 0, Math.Min(count, buffer.Length));
            return latin1.GetString(buffer, 0, length < 0 ? Math.Min(count, buffer.Length) : length);
        }

        // The library's version, "X.Y.Z".
        public static string Version()
        {
            return ReadText(pdvkit_version());
        }

        static bool OnWindows
        {
            get { return Environment.OSVersion.Platform == PlatformID.Win32NT; }
        }

        // `path` as NUL-terminated bytes as the library's file calls take it: UTF-8 on Linux, the
        // ANSI code page (CreateFileA's) on Windows, whatever .NET's own default encoding is.
        // ArgumentException for a NUL, or a character the ANSI code page lacks.
        public static byte[] SystemPath(string path)
        {
            if (path == null) throw new ArgumentNullException("path");
            if (path.IndexOf('\0') >= 0)
                throw new ArgumentException("the path contains a NUL character", "path");
            if (!OnWindows)
            {
                byte[] utf8 = new byte[Encoding.UTF8.GetByteCount(path) + 1];
                Encoding.UTF8.GetBytes(path, 0, path.Length, utf8, 0);
                return utf8;
            }
            if (path.Length == 0) return new byte[1];
            const uint ansiCodePage = 0, noBestFit = 0x400;
            int size = WideCharToMultiByte(ansiCodePage, noBestFit, path, path.Length, null, 0,
                                           IntPtr.Zero, IntPtr.Zero);
            byte[] bytes = new byte[size + 1];
            bool lossy;
            WideCharToMultiByte(ansiCodePage, noBestFit, path, path.Length, bytes, size,
                                IntPtr.Zero, out lossy);
            if (size == 0 || lossy)
                throw new ArgumentException("the path has characters the ANSI code page lacks",
                                            "path");
            return bytes;
        }

        // The reason and message of the last failed open on this thread, as the exception that
        // says so.
        internal static PinPadOpenException OpenFailure()
        {
            byte[] message = new byte[OpenMessageMax];
            int reason = pdvkit_open_error(message, (uint)message.Length);
            int length = Array.IndexOf(message, (byte)0);
            return new PinPadOpenException((OpenReason)reason, pdvkit_open_system_error(),
                                           Encoding.UTF8.GetString(message, 0,
                                                                   length < 0 ? 0 : length));
        }

        [DllImport("kernel32", CharSet = CharSet.Unicode)]
        static extern int WideCharToMultiByte(uint codePage, uint flags, string text, int length,
                                              byte[] bytes, int size, IntPtr defaultChar,
                                              IntPtr usedDefaultChar);
        [DllImport("kernel32", CharSet = CharSet.Unicode)]
        static extern int WideCharToMultiByte(uint codePage, uint flags, string text, int length,
                                              byte[] bytes, int size, IntPtr defaultChar,
                                              out bool usedDefaultChar);
    }

    // Loading the library before the first call. On .NET 6+ a resolver for this assembly; on the
    // .NET Framework under Windows, an AnyCPU program's x86\ or x64\ copy is loaded first, so that
    // the import by name finds the DLL of the process's size already in the process.
    static class Loader
    {
        // Runs once, from the type initializer of Native.
        internal static void Prepare()
        {
#if NET6_0_OR_GREATER
            try
            {
                NativeLibrary.SetDllImportResolver(typeof(Native).Assembly, Resolve);
            }
            catch (InvalidOperationException)
            {
                // The assembly that compiled this file in has a resolver of its own: it decides.
            }
#else
            if (Environment.OSVersion.Platform == PlatformID.Win32NT)
            {
                string path = Path.Combine(AppDomain.CurrentDomain.BaseDirectory,
                                           IntPtr.Size == 8 ? "x64" : "x86", "pdvkit.dll");
                if (File.Exists(path)) LoadLibraryW(path);
            }
#endif
        }

#if NET6_0_OR_GREATER
        static IntPtr Resolve(string name, Assembly assembly, DllImportSearchPath? searchPath)
        {
            if (name != Native.Library) return IntPtr.Zero;
            string configured = Environment.GetEnvironmentVariable("PDVKIT_LIBRARY");
            if (!string.IsNullOrEmpty(configured)) return NativeLibrary.Load(configured);
            bool windows = OperatingSystem.IsWindows();
            string file = windows ? "pdvkit.dll" : "libpdvkit.so.0";
            string folder = AppContext.BaseDirectory;
            string[] beside = windows
                ? new[] { Path.Combine(folder, file),
                          Path.Combine(folder, Environment.Is64BitProcess ? "x64" : "x86", file) }
                : new[] { Path.Combine(folder, file) };
            IntPtr handle;
            foreach (string path in beside)
            {
                if (File.Exists(path) && NativeLibrary.TryLoad(path, out handle)) return handle;
            }
            return NativeLibrary.TryLoad(file, assembly, searchPath, out handle) ? handle
                                                                                : IntPtr.Zero;
        }
#else
        [DllImport("kernel32", CharSet = CharSet.Unicode, SetLastError = true)]
        static extern IntPtr LoadLibraryW(string path);
#endif
    }

    // Money amounts as an operator types them: digits and a decimal comma ("1234,56").
    public static class Amount
    {
        // The amount in Portuguese words, upper case without accents, without the trailing blank
        // the library writes: "1234,56" gives "UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E
        // CINQUENTA E SEIS CENTAVOS". One hundred reads "cem" in lower case, as the library writes
        // it; a zero amount gives "". ArgumentException for an empty text, a character other than
        // digits and one comma, more than two decimals or more than 15 integer digits.
        public static string Extenso(string amount)
        {
            byte[] text = Native.Text(amount);
            int comma = amount.IndexOf(',');
            if (amount.Length == 0 || (comma >= 0 && amount.Length - comma - 1 > 2))
                throw new ArgumentException("'" + amount + "' is not an amount with at most two " +
                                            "decimals", "amount");
            string layout = Native.ReadText(Native.FormatValor(text));
            string words = layout.Length == 0
                ? ""
                : Native.ReadText(Native.Extenso(Native.Text(layout)));
            if (words.Length == 0)
                throw new ArgumentException("'" + amount + "' is not an amount (digits and one " +
                                            "decimal comma)", "amount");
            return words.EndsWith(" ", StringComparison.Ordinal)
                ? words.Substring(0, words.Length - 1)
                : words;
        }

        // The amount laid out for display: "0012345,67" gives "12.345,67". A text without a comma
        // gives the mask "###.###.###,##". ArgumentException when the result would pass 19
        // characters.
        public static string Format(string text)
        {
            string result = Native.ReadText(Native.Format(Native.Text(text)));
            if (result.Length == 0)
                throw new ArgumentException("'" + text + "' does not fit the display layout",
                                            "text");
            return result;
        }

        // The amount as fixed-width digits without a separator: the integer part zero-padded to
        // `integers` places, the decimals to `decimals`: Edit("12,3", 13, 2) gives
        // "000000000001230". ArgumentException when the library refuses it (wider than the
        // places, more than 15 places in all, an exponent out of range, inf or nan);
        // ArgumentOutOfRangeException for a width outside 0 to 255.
        public static string Edit(string text, int integers, int decimals)
        {
            if (integers < 0 || integers > 255) throw new ArgumentOutOfRangeException("integers");
            if (decimals < 0 || decimals > 255) throw new ArgumentOutOfRangeException("decimals");
            byte[] output = new byte[32];  // the longest result is 17 bytes with its NUL
            if (Native.EditValor(output, Native.Text(text), (byte)integers, (byte)decimals) == 0)
                throw new ArgumentException("'" + text + "' does not edit into " + integers +
                                            " integer and " + decimals + " decimal places", "text");
            return Native.ReadText(output, output.Length);
        }
    }

    // CPF and CNPJ numbers as typed.
    public static class Documents
    {
        // True for a valid CPF or CNPJ as typed, punctuation and all ("123.456.789-09",
        // "11.222.333/0001-81"), the alphanumeric CNPJ included ("12.ABC.345/01DE-35").
        public static bool IsValid(string number)
        {
            return Native.ErroCNPJCPFAlfa(Native.Text(number)) == 0;
        }
    }

    // An exchange with the pad ended in a status other than ppOk.
    public class PinPadException : Exception
    {
        public PinPadException(ushort status, string command)
            : base("'" + command + "': " + NameOf(status) + " (0x" + status.ToString("X4") + ")")
        {
            Status = status;
        }

        // ppWriteFailed (0x3008), ppNoAnswer (0x3009) or ppNakReceived (0x3201).
        public ushort Status { get; private set; }
        public string StatusName { get { return NameOf(Status); } }

        static string NameOf(ushort status)
        {
            switch (status)
            {
                case Native.PpOk: return "ppOk";
                case Native.PpWriteFailed: return "ppWriteFailed";
                case Native.PpNoAnswer: return "ppNoAnswer";
                case Native.PpNakReceived: return "ppNakReceived";
                default: return "status 0x" + status.ToString("X4");
            }
        }
    }

    // Why a pad did not open: the library's PDVKIT_OPEN_* reasons.
    public enum OpenReason
    {
        Ok = 0,
        NotFound = 1,         // no such device or COM port
        AccessDenied = 2,     // the user may not open it
        Busy = 3,             // another program (or this one) holds it
        NotSerial = 4,        // it exists but is not a serial device
        SettingsRefused = 5,  // it did not take the pad's line settings
        BadArgument = 6,      // port out of range; null, empty or over-long name
        NoResources = 7,      // no memory or thread
        Other = 8,
    }

    // A pad that did not open: an IOException, so that code catching IOException catches it.
    // Message is the library's one line of English, which names the device, the system's code
    // and what would help.
    public class PinPadOpenException : IOException
    {
        public PinPadOpenException(OpenReason reason, int systemError, string message)
            : base(message)
        {
            Reason = reason;
            SystemError = systemError;
        }

        public OpenReason Reason { get; private set; }
        // The reason as the C constant names it, without its prefix: "BUSY".
        public string ReasonName
        {
            get
            {
                switch (Reason)
                {
                    case OpenReason.Ok: return "OK";
                    case OpenReason.NotFound: return "NOT_FOUND";
                    case OpenReason.AccessDenied: return "ACCESS_DENIED";
                    case OpenReason.Busy: return "BUSY";
                    case OpenReason.NotSerial: return "NOT_SERIAL";
                    case OpenReason.SettingsRefused: return "SETTINGS_REFUSED";
                    case OpenReason.BadArgument: return "BAD_ARGUMENT";
                    case OpenReason.NoResources: return "NO_RESOURCES";
                    default: return "OTHER";
                }
            }
        }
        // errno on Linux, GetLastError() on Windows; 0 when the system gave none.
        public int SystemError { get; private set; }
    }

    // The PIN pad on COM port `port` (1 is COM1; on Linux the device named by PDVKIT_COM<n>, else
    // /dev/ttyS<n-1>), or on a device named by the host, open until Dispose. Pads on different
    // ports may run at once on different threads; one PinPad runs one exchange at a time.
    public sealed class PinPad : IDisposable
    {
        // The serial ports there are now, ordered by device name (COM2 before COM10), without
        // opening any. OutOfMemoryException when the library had no memory for the list.
        public static PortInfo[] ListPorts()
        {
            IntPtr list = Native.pdvkit_ports();
            if (list == IntPtr.Zero) throw new OutOfMemoryException("no memory for the list of ports");
            try
            {
                var ports = new PortInfo[Native.pdvkit_ports_count(list)];
                for (uint i = 0; i < ports.Length; i++)
                    ports[i] = new PortInfo(name => Native.ReadUtf8(
                        Native.pdvkit_ports_field(list, i, Encoding.ASCII.GetBytes(name + "\0"))));
                return ports;
            }
            finally
            {
                Native.pdvkit_ports_free(list);
            }
        }

        readonly object exchange = new object();
        IntPtr handle;

        // PinPadOpenException, an IOException, when the port does not open.
        public PinPad(int port)
        {
            if (port < 0 || port > 255) throw new ArgumentOutOfRangeException("port");
            Port = port;
            Device = "COM" + port;
            handle = Native.pdvkit_pad_open(port);
            if (handle == IntPtr.Zero) throw Native.OpenFailure();
        }

        // The pad on `device`: on Linux a path to a tty (links such as /dev/serial/by-id/...
        // followed) or "COM<n>"; on Windows "COM<n>" for any n or a name after "\\.\".
        // PinPadOpenException, an IOException, when it does not open.
        public PinPad(string device)
        {
            if (device == null) throw new ArgumentNullException("device");
            Port = -1;
            Device = device;
            handle = Native.pdvkit_pad_open_device(Native.SystemPath(device));
            if (handle == IntPtr.Zero) throw Native.OpenFailure();
        }

        public static PinPad Open(int port)
        {
            return new PinPad(port);
        }

        public static PinPad Open(string device)
        {
            return new PinPad(device);
        }

        // Traces the line of the pads opened from now on into the file `path` (created when
        // missing; a relative path is taken against the current folder now), in place of
        // PDVKIT_TRACE; null turns the trace off for them. IOException, with the system's error
        // as its HResult, when the library refuses the file.
        public static void TraceTo(string path)
        {
            int error = Native.pdvkit_trace_to(path == null ? null : Native.SystemPath(path));
            if (error != 0)
                throw new IOException("the trace file " + path + " is refused (system error " +
                                      error + ")", error);
        }

        // The device's name as given, or "COM<n>".
        public string Device { get; private set; }

        // The port number, or -1 for a pad opened by device name.
        public int Port { get; private set; }

        // Sends `command` (at most 509 characters) and returns the pad's answer (Latin-1),
        // waiting up to `timeoutMs` for it to begin (0xFFFFFFFF: no limit; 0 reads no answer and
        // returns ""). PinPadException on any status but ppOk; ObjectDisposedException once
        // disposed.
        public string Command(string command, uint timeoutMs)
        {
            byte[] text = Native.Text(command);
            byte[] answer = new byte[Native.AnswerSize];
            byte length;
            ushort status;
            lock (exchange)
            {
                if (handle == IntPtr.Zero) throw new ObjectDisposedException("PinPad");
                status = Native.pdvkit_pad_command(handle, text, answer, timeoutMs, out length);
            }
            if (status != Native.PpOk) throw new PinPadException(status, command);
            return Native.ReadText(answer, length);
        }

        public void Dispose()
        {
            Close();
            GC.SuppressFinalize(this);
        }

        ~PinPad()
        {
            Close();
        }

        void Close()
        {
            lock (exchange)
            {
                if (handle == IntPtr.Zero) return;
                Native.pdvkit_pad_close(handle);
                handle = IntPtr.Zero;
            }
        }
    }

    // One serial port as PinPad.ListPorts found it; null where the port does not have the field.
    // Device is what a pad is opened by ("/dev/ttyUSB0", "COM7"); Com the number that
    // new PinPad(n) reaches it by, as digits; Description a friendly name; ById and ByPath Linux's
    // stable names; VendorId and ProductId four lower-case hex digits and Serial, Manufacturer,
    // Product and UsbInterface the USB adapter's; Driver the kernel driver (the service on
    // Windows); Accessible whether this user may open it (null on Windows, where only an open
    // would tell) and Reason why not.
    public sealed class PortInfo
    {
        internal PortInfo(Func<string, string> field)
        {
            Device = field("device");
            Com = field("com");
            Description = field("description");
            ById = field("by_id");
            ByPath = field("by_path");
            VendorId = field("vendor_id");
            ProductId = field("product_id");
            Serial = field("serial");
            Manufacturer = field("manufacturer");
            Product = field("product");
            UsbInterface = field("usb_interface");
            Driver = field("driver");
            string accessible = field("accessible");
            Accessible = accessible == null ? (bool?)null : accessible == "true";
            Reason = field("reason");
        }

        public string Device { get; private set; }
        public string Com { get; private set; }
        public string Description { get; private set; }
        public string ById { get; private set; }
        public string ByPath { get; private set; }
        public string VendorId { get; private set; }
        public string ProductId { get; private set; }
        public string Serial { get; private set; }
        public string Manufacturer { get; private set; }
        public string Product { get; private set; }
        public string UsbInterface { get; private set; }
        public string Driver { get; private set; }
        public bool? Accessible { get; private set; }
        public string Reason { get; private set; }

        public override string ToString()
        {
            return Device;
        }
    }
}
