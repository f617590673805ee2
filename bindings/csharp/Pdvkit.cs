// pdvkit for C#: the raw functions of the library (Pdvkit.Native) and an idiomatic layer over them
// (Pdvkit.Amount, Pdvkit.Documents, Pdvkit.PinPad over a Pdvkit.PdvkitPadHandle). One file, C# 6,
// for .NET Framework 4.0 and later and .NET 6+ on Windows, and Mono on Linux: no async, no API
// newer than .NET Framework 4.0 outside the #if NET6_0_OR_GREATER resolver.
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
using System.Globalization;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;
using System.Threading.Tasks;

namespace Pdvkit
{
    /// <summary>
    /// The plain functions as the library exports them, with the C calling convention.
    /// <c>byte[]</c> texts are NUL-terminated Latin-1 (<see cref="Text"/> makes them); buffers the
    /// library writes are <c>byte[]</c> of the size each contract names. The contracts are in the C
    /// headers, <c>&lt;pdvkit/pdvkit.h&gt;</c>.
    /// </summary>
    public static class Native
    {
        /// <summary>The import name of the library: pdvkit.dll, or libpdvkit.so.0 on Linux.</summary>
        public const string Library = "pdvkit";

        /// <summary>The exchange succeeded.</summary>
        public const ushort PpOk = 0x0000;
        /// <summary>The command was cancelled before it had its answer.</summary>
        public const ushort PpCancelled = 0x3010;
        /// <summary>The command was not sent, or the pad did not acknowledge it.</summary>
        public const ushort PpWriteFailed = 0x3008;
        /// <summary>The pad acknowledged the command but no answer came in time.</summary>
        public const ushort PpNoAnswer = 0x3009;
        /// <summary>The pad refused the command five times with NAK.</summary>
        public const ushort PpNakReceived = 0x3201;
        /// <summary>The longest command a pad takes, in characters: a longer one is refused unsent.</summary>
        public const int PpCommandMax = 509;
        /// <summary>The longest answer a pad gives, in characters.</summary>
        public const int PpAnswerMax = 254;
        /// <summary>The answer buffer: the longest answer and its NUL.</summary>
        public const int AnswerSize = PpAnswerMax + 1;
        /// <summary>The amount layout of <see cref="pdvkit_amount_layout"/>: 22 characters and a NUL.</summary>
        public const int LayoutSize = 23;

        static Native()
        {
            Loader.Prepare();
        }

        /// <summary>Inserts <paramref name="insert"/> into <paramref name="text"/> at <paramref name="position"/>.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void StrIns(byte[] text, byte position, byte[] insert);
        /// <summary>Deletes <paramref name="count"/> characters of <paramref name="text"/> at <paramref name="position"/>.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void StrDel(byte[] text, byte position, byte count);
        /// <summary>The position of the first <paramref name="c"/> in <paramref name="text"/>, or -1.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int StrPos(byte[] text, byte c);
        /// <summary>Removes the trailing characters <paramref name="c"/>.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void RTrim(byte[] text, byte c);
        /// <summary>Removes the leading characters <paramref name="c"/>.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void LTrim(byte[] text, byte c);
        /// <summary>Removes the leading and trailing characters <paramref name="c"/>.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Trim(byte[] text, byte c);
        /// <summary>1 when <paramref name="text"/> is empty or only blanks, else 0.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int StrBlank(byte[] text);
        /// <summary>Replaces every <paramref name="from"/> with <paramref name="to"/>.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void StrChange(byte[] text, byte from, byte to);
        /// <summary>1 when <paramref name="text"/> is all digits, else 0.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int StrNum(byte[] text);
        /// <summary>1 when <paramref name="text"/> is all printable, else 0.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int StrPrintable(byte[] text);
        /// <summary>Copies the fixed-width <paramref name="field"/> of <paramref name="len"/> characters as a text.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Chr2Str(byte[] destination, byte[] field, byte len);
        /// <summary>The integer in the fixed-width <paramref name="field"/> of <paramref name="len"/> characters.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Chr2Int(byte[] field, byte len);

        /// <summary>CPF check digits: 0 valid, 1 invalid.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int chk_cpf(byte[] text);
        /// <summary>CNPJ check digits: 0 valid, 1 invalid.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int chk_cgc(byte[] text);
        /// <summary>A numeric CPF or CNPJ as typed: 0 valid, 1 invalid.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int ErroCNPJCPF(byte[] text);
        /// <summary>A CPF or CNPJ as typed, the alphanumeric CNPJ included: 0 valid, 1 invalid.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int ErroCNPJCPFAlfa(byte[] text);

        /// <summary>Hex digits to bytes.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void ASC2Bin(byte[] destination, byte[] text, int count);
        /// <summary>Bytes to hex digits.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Bin2ASC(byte[] destination, byte[] bytes, int count);
        /// <summary>Packs the digits of <paramref name="text"/> in place as BCD.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Str2BCD(byte[] text, out byte length);
        /// <summary>Unpacks <paramref name="count"/> BCD bytes in place into digits.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void BCD2Str(byte[] buffer, byte count);
        /// <summary>1 when bit <paramref name="flag"/> of <paramref name="bitmap"/> is set, else 0.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int isON(byte[] bitmap, int flag);

        /// <summary>Types <paramref name="text"/> into the keyboard of the session.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void StuffKbd(byte[] text);
        /// <summary>Adds the characters of the two texts into <paramref name="value"/>.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Scramble(byte[] first, byte[] second, ref uint value);

        /// <summary>EditValor: the amount as fixed-width digits; 1 when it edits, else 0.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int EditValor(byte[] output, byte[] text, byte integerWidth,
                                           byte decimalWidth);
        /// <summary>TstValor: 1 when the amount edits and lies within the bounds, else 0.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TstValor(byte[] text, byte decimalWidth, double low, double high);
        /// <summary>1 when <paramref name="value"/> is outside the inclusive bounds, else 0.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int OutOfRange(double value, double low, double high);
        /// <summary>The amount laid out for display, in the calling thread's buffer.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr Format(byte[] text);
        /// <summary>The amount in the 22-character layout, in the calling thread's buffer.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr FormatValor(byte[] text);
        /// <summary>The amount layout in words, in the calling thread's buffer.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr Extenso(byte[] layout);
        /// <summary>
        /// Reads an amount as the library reads one ("1234,56", "1234.56", "1.234,56") into the
        /// 22-character layout in <paramref name="layout"/> (<see cref="LayoutSize"/> bytes);
        /// 0, or non-zero for a text it refuses.
        /// </summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int pdvkit_amount_layout(byte[] text, byte[] layout);

        /// <summary>1 on the Windows NT family and on Linux, 0 on Windows 95/98.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int IsNT();
        /// <summary>The check character (XOR) of <paramref name="length"/> bytes.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern byte LRC(uint length, byte[] data);
        /// <summary>Opens the process's one current pad on COM port <paramref name="portNumber"/>.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr VerifoneOpen(int portNumber);
        /// <summary>One exchange with the current pad; the status.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern ushort VerifoneComando(byte[] command, byte[] answer, uint timeoutMs,
                                                    out byte answerLength);
        /// <summary>Closes the current pad.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void VerifoneClose();

        /// <summary>Opens a pad of its own on COM port <paramref name="port"/>; IntPtr.Zero when it does not open.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr pdvkit_pad_open(int port);
        /// <summary>One exchange with <paramref name="pad"/>; the status.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern ushort pdvkit_pad_command(IntPtr pad, byte[] command, byte[] answer,
                                                       uint timeoutMs, out byte length);
        /// <summary>Closes <paramref name="pad"/>, which must not be used again.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void pdvkit_pad_close(IntPtr pad);
        /// <summary>The library's version, a constant text of the library's.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr pdvkit_version();

        // The serial ports of the machine: a list read by index and field name, then freed.
        // Field texts are UTF-8 (ReadUtf8), valid until the list is freed.
        /// <summary>A snapshot of the machine's serial ports; IntPtr.Zero without memory.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr pdvkit_ports();
        /// <summary>How many ports <paramref name="list"/> holds.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern uint pdvkit_ports_count(IntPtr list);
        /// <summary>
        /// The UTF-8 text of one port's field, valid until the list is freed; IntPtr.Zero where the
        /// port has no such field, the index is out of range or the field name is unknown.
        /// </summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr pdvkit_ports_field(IntPtr list, uint index, byte[] field);
        /// <summary>Frees <paramref name="list"/>, whose texts must not be used again.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void pdvkit_ports_free(IntPtr list);

        /// <summary>The UTF-8 text at <paramref name="pointer"/>, up to its NUL; null for a null pointer.</summary>
        public static string ReadUtf8(IntPtr pointer)
        {
            if (pointer == IntPtr.Zero) return null;
            int length = 0;
            while (Marshal.ReadByte(pointer, length) != 0) length++;
            byte[] bytes = new byte[length];
            Marshal.Copy(pointer, bytes, 0, length);
            return Encoding.UTF8.GetString(bytes);
        }

        // A pad opened by device name, why an open failed on this thread, the trace file from
        // inside the program. Device names and paths are in the system's encoding for file names
        // (Native.SystemPath makes them).
        /// <summary>The size of an open's message, its NUL included.</summary>
        public const int OpenMessageMax = 512;
        /// <summary>Opens a pad of its own on a device named by the host; IntPtr.Zero when it does not open.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr pdvkit_pad_open_device(byte[] device);
        /// <summary>The reason of the calling thread's last failed open, and its message.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int pdvkit_open_error(byte[] message, uint size);
        /// <summary>errno or GetLastError of that open; 0 when there is none.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int pdvkit_open_system_error();
        /// <summary>Traces the pads opened from now on into the file at <paramref name="path"/>; 0 or the system's error.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int pdvkit_trace_to(byte[] path);

        static readonly Encoding latin1 = Encoding.GetEncoding(
            28591, EncoderFallback.ExceptionFallback, DecoderFallback.ExceptionFallback);

        /// <summary>
        /// <paramref name="text"/> as NUL-terminated Latin-1 bytes.
        /// </summary>
        /// <exception cref="ArgumentException">A character outside Latin-1, or a NUL, which
        /// would cut the text short.</exception>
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

        /// <summary>The Latin-1 text at <paramref name="pointer"/>, up to its NUL; "" for a null pointer.</summary>
        public static string ReadText(IntPtr pointer)
        {
            if (pointer == IntPtr.Zero) return "";
            int length = 0;
            while (Marshal.ReadByte(pointer, length) != 0) length++;
            byte[] bytes = new byte[length];
            Marshal.Copy(pointer, bytes, 0, length);
            return latin1.GetString(bytes);
        }

        /// <summary>The Latin-1 text in <paramref name="buffer"/>, up to its first NUL or <paramref name="count"/> bytes.</summary>
        public static string ReadText(byte[] buffer, int count)
        {
            int length = Array.IndexOf(buffer, (byte)0, 0, Math.Min(count, buffer.Length));
            return latin1.GetString(buffer, 0, length < 0 ? Math.Min(count, buffer.Length) : length);
        }

        /// <summary>The library's version, "X.Y.Z".</summary>
        public static string Version()
        {
            return ReadText(pdvkit_version());
        }

        static bool OnWindows
        {
            get { return Environment.OSVersion.Platform == PlatformID.Win32NT; }
        }

        /// <summary>
        /// <paramref name="path"/> as NUL-terminated bytes as the library's file calls take it:
        /// UTF-8 on Linux, the ANSI code page (CreateFileA's) on Windows, whatever .NET's own
        /// default encoding is.
        /// </summary>
        /// <exception cref="ArgumentException">A NUL, or a character the ANSI code page
        /// lacks.</exception>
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

    /// <summary>
    /// Money amounts as an operator types them: "1234,56", "1234.56" or "1.234,56", read as the
    /// library reads amounts.
    /// </summary>
    public static class Amount
    {
        /// <summary>
        /// The amount in Portuguese words, upper case without accents, without the trailing blank
        /// the library writes: "1234,56" gives "UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E
        /// CINQUENTA E SEIS CENTAVOS". One hundred reads "cem" in lower case, as the library
        /// writes it; a zero amount gives "".
        /// </summary>
        /// <exception cref="ArgumentException">The library refuses the text as an amount (a
        /// character other than digits and the separators, more than two decimals, more than 15
        /// integer digits), or it has a character outside Latin-1.</exception>
        public static string Extenso(string amount)
        {
            byte[] layout = new byte[Native.LayoutSize];
            int refused = Native.pdvkit_amount_layout(Native.Text(amount), layout);
            if (refused != 0)
                throw new ArgumentException("'" + amount + "' " + Refusal(refused) +
                                            " (write 1234,56 or 1234.56 or 1.234,56)", "amount");
            string words = Native.ReadText(Native.Extenso(layout));
            return words.TrimEnd(' ');
        }

        // Why the library's amount reading refused a text, by its PDVKIT_AMOUNT_* reason.
        static string Refusal(int reason)
        {
            switch ((AmountReason)reason)
            {
                case AmountReason.TwoCommas: return "has more than one decimal comma";
                case AmountReason.DotAfterComma: return "has a '.' after its decimal comma";
                case AmountReason.MisplacedDot: return "has a '.' where no thousands group ends";
                case AmountReason.TwoDots: return "has more than one '.' and no decimal comma";
                case AmountReason.NoDecimals: return "has no digit after its decimal separator";
                case AmountReason.TooManyDecimals: return "has more than two decimals";
                case AmountReason.TooLarge: return "has more than 15 integer digits";
                default: return "is not an amount";
            }
        }

        /// <summary>
        /// The amount in words, as <see cref="Extenso(string)"/>: 12.50m gives "DOZE REAIS E
        /// CINQUENTA CENTAVOS".
        /// </summary>
        /// <exception cref="ArgumentException">A negative amount, one with more than two
        /// significant decimals (they are not rounded away), or more than 15 integer
        /// digits.</exception>
        public static string Extenso(decimal amount)
        {
            if (amount < 0)
                throw new ArgumentException(amount + " is negative: no amount in words", "amount");
            if (decimal.Round(amount, 2) != amount)
                throw new ArgumentException(amount + " has more than two decimals", "amount");
            return Extenso(amount.ToString("0.00", CultureInfo.InvariantCulture).Replace('.', ','));
        }

        /// <summary>
        /// The amount laid out for display: "0012345,67" gives "12.345,67". A text without a comma
        /// gives the mask "###.###.###,##".
        /// </summary>
        /// <exception cref="ArgumentException">The result would pass 19 characters.</exception>
        public static string Format(string text)
        {
            string result = Native.ReadText(Native.Format(Native.Text(text)));
            if (result.Length == 0)
                throw new ArgumentException("'" + text + "' does not fit the display layout",
                                            "text");
            return result;
        }

        /// <summary>
        /// The amount as fixed-width digits without a separator: the integer part zero-padded to
        /// <paramref name="integers"/> places, the decimals to <paramref name="decimals"/>:
        /// Edit("12,3", 13, 2) gives "000000000001230".
        /// </summary>
        /// <exception cref="ArgumentException">The library refuses it (wider than the places,
        /// more than 15 places in all, an exponent out of range, inf or nan).</exception>
        /// <exception cref="ArgumentOutOfRangeException">A width outside 0 to 255.</exception>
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

    /// <summary>CPF and CNPJ numbers as typed.</summary>
    public static class Documents
    {
        /// <summary>
        /// True for a valid CPF or CNPJ as typed, punctuation and all ("123.456.789-09",
        /// "11.222.333/0001-81"), the alphanumeric CNPJ included ("12.ABC.345/01DE-35").
        /// </summary>
        public static bool IsValid(string number)
        {
            return Native.ErroCNPJCPFAlfa(Native.Text(number)) == 0;
        }
    }

    /// <summary>
    /// An exchange with the pad ended in a status other than ppOk. An <see cref="IOException"/>,
    /// so that <c>catch (IOException)</c> code catches it.
    /// </summary>
    public class PinPadException : IOException
    {
        /// <summary>An exchange of <paramref name="command"/> that ended in <paramref name="status"/>.</summary>
        public PinPadException(ushort status, string command)
            : base("'" + command + "': " + NameOf(status) + " (0x" + status.ToString("X4") + ")")
        {
            Status = status;
        }

        /// <summary>ppWriteFailed (0x3008), ppNoAnswer (0x3009) or ppNakReceived (0x3201).</summary>
        public ushort Status { get; private set; }

        /// <summary>The status's name: "ppWriteFailed", "ppNoAnswer", "ppNakReceived".</summary>
        public string StatusName { get { return NameOf(Status); } }

        static string NameOf(ushort status)
        {
            switch (status)
            {
                case Native.PpOk: return "ppOk";
                case Native.PpCancelled: return "ppCancelled";
                case Native.PpWriteFailed: return "ppWriteFailed";
                case Native.PpNoAnswer: return "ppNoAnswer";
                case Native.PpNakReceived: return "ppNakReceived";
                default: return "status 0x" + status.ToString("X4");
            }
        }
    }

    /// <summary>Why the library refused an amount: its PDVKIT_AMOUNT_* reasons.</summary>
    public enum AmountReason
    {
        /// <summary>No digit, or not only digits, "," and "." ("12a").</summary>
        NotAnAmount = 1,
        /// <summary>More than one decimal comma ("1,2,3").</summary>
        TwoCommas = 2,
        /// <summary>A "." after the decimal comma ("1,234.56").</summary>
        DotAfterComma = 3,
        /// <summary>A "." where no thousands group ends ("12.34,56").</summary>
        MisplacedDot = 4,
        /// <summary>More than one "." and no decimal comma ("1.234.567").</summary>
        TwoDots = 5,
        /// <summary>No digit after the decimal separator ("12,").</summary>
        NoDecimals = 6,
        /// <summary>More than two decimals ("1,234", "1.234").</summary>
        TooManyDecimals = 7,
        /// <summary>More than fifteen integer digits.</summary>
        TooLarge = 8,
    }

    /// <summary>Why a pad did not open: the library's PDVKIT_OPEN_* reasons.</summary>
    public enum OpenReason
    {
        /// <summary>It opened.</summary>
        Ok = 0,
        /// <summary>No such device or COM port.</summary>
        NotFound = 1,
        /// <summary>The user may not open it.</summary>
        AccessDenied = 2,
        /// <summary>Another program (or this one) holds it.</summary>
        Busy = 3,
        /// <summary>It exists but is not a serial device.</summary>
        NotSerial = 4,
        /// <summary>It did not take the pad's line settings.</summary>
        SettingsRefused = 5,
        /// <summary>Port out of range; null, empty or over-long name.</summary>
        BadArgument = 6,
        /// <summary>No memory or thread.</summary>
        NoResources = 7,
        /// <summary>Any other failure.</summary>
        Other = 8,
    }

    /// <summary>
    /// A pad that did not open: an IOException, so that code catching IOException catches it.
    /// Message is the library's one line of English, which names the device, the system's code
    /// and what would help.
    /// </summary>
    public class PinPadOpenException : IOException
    {
        /// <summary>A failed open for <paramref name="reason"/>, with the system's error and the message.</summary>
        public PinPadOpenException(OpenReason reason, int systemError, string message)
            : base(message)
        {
            Reason = reason;
            SystemError = systemError;
        }

        /// <summary>Why the pad did not open.</summary>
        public OpenReason Reason { get; private set; }
        /// <summary>The reason as the C constant names it, without its prefix: "BUSY".</summary>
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
                    case OpenReason.Other: return "OTHER";
                    default: return "OTHER";  // a reason this binding does not know
                }
            }
        }
        /// <summary>errno on Linux, GetLastError() on Windows; 0 when the system gave none.</summary>
        public int SystemError { get; private set; }
    }

    /// <summary>
    /// One open pad of the library, closed when released: by <see cref="PinPad.Dispose"/>, or by
    /// the runtime when a <see cref="PinPad"/> is dropped without it. The runtime holds the handle
    /// for the length of each call that takes it, so a finalizer never closes the pad under a
    /// running command.
    /// </summary>
    public sealed class PdvkitPadHandle : SafeHandle
    {
        /// <summary>An empty handle, which the marshaller fills with the pad that an open returns.</summary>
        public PdvkitPadHandle() : base(IntPtr.Zero, true)
        {
        }

        /// <summary>True for a pad that did not open.</summary>
        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }

        /// <summary>Closes the pad, once: after the last call that holds the handle returns.</summary>
        protected override bool ReleaseHandle()
        {
            PadImports.pdvkit_pad_close(handle);
            return true;
        }
    }

    // The handle functions with the pad as a PdvkitPadHandle.
    static class PadImports
    {
        static PadImports()
        {
            Loader.Prepare();
        }

        [DllImport(Native.Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern PdvkitPadHandle pdvkit_pad_open(int port);
        [DllImport(Native.Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern PdvkitPadHandle pdvkit_pad_open_device(byte[] device);
        [DllImport(Native.Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern ushort pdvkit_pad_command(PdvkitPadHandle pad, byte[] command,
                                                         byte[] answer, uint timeoutMs,
                                                         out byte length);
        [DllImport(Native.Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void pdvkit_pad_close(IntPtr pad);
        // Through the SafeHandle, whose count keeps the pad from closing while a cancel runs.
        [DllImport(Native.Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void pdvkit_pad_cancel(PdvkitPadHandle pad);
    }

    /// <summary>
    /// The PIN pad on a serial port, open until <see cref="Dispose"/>. Pads on different ports may
    /// exchange at once on different threads; the commands of one PinPad run one at a time, in
    /// the order they take its turn. <see cref="Cancel"/> and <see cref="Dispose"/> may be called
    /// from any thread while a command runs.
    /// </summary>
    public sealed class PinPad : IDisposable
    {
        /// <summary>
        /// The <c>timeoutMs</c> of <see cref="Command(string, uint)"/> that waits without limit.
        /// </summary>
        public const uint NoLimit = 0xFFFFFFFF;

        readonly PdvkitPadHandle handle;
        readonly SemaphoreSlim turn = new SemaphoreSlim(1, 1);
        // The number of the command in the library now (0: none), under `state`, which a command
        // pulses when its call returns.
        readonly object state = new object();
        long running;
        long count;
        // How often a cancel is repeated until its command has returned: a cancel that reaches
        // the library before the command has begun is not kept, so one alone could miss.
        const int CancelRepeatMs = 10;

        PinPad(PdvkitPadHandle handle, string device, int port)
        {
            this.handle = handle;
            Device = device;
            Port = port;
        }

        /// <summary>
        /// Opens the pad on COM port <paramref name="port"/> (1 is COM1; on Linux the device
        /// named by PDVKIT_COM&lt;n&gt;, else /dev/ttyS&lt;n-1&gt;).
        /// </summary>
        /// <exception cref="PinPadOpenException">The port does not open (an IOException).</exception>
        public static PinPad Open(int port)
        {
            return Opened(PadImports.pdvkit_pad_open(port), "COM" + port, port);
        }

        /// <summary>
        /// Opens the pad on the device <paramref name="device"/>: on Linux a path to a tty (links
        /// such as /dev/serial/by-id/... followed) or COM&lt;n&gt;; on Windows COM&lt;n&gt; for any n
        /// or a name after "\\.\". The name crosses as file names do (UTF-8 on Linux, the ANSI
        /// code page on Windows).
        /// </summary>
        /// <exception cref="PinPadOpenException">The device does not open (an IOException).</exception>
        public static PinPad Open(string device)
        {
            if (device == null) throw new ArgumentNullException("device");
            return Opened(PadImports.pdvkit_pad_open_device(Native.SystemPath(device)), device, -1);
        }

        static PinPad Opened(PdvkitPadHandle handle, string device, int port)
        {
            if (!handle.IsInvalid) return new PinPad(handle, device, port);
            handle.SetHandleAsInvalid();
            throw Native.OpenFailure();
        }

        /// <summary>Opens the pad on COM port <paramref name="port"/>, as <see cref="Open(int)"/>.</summary>
        /// <exception cref="PinPadOpenException">The port does not open (an IOException).</exception>
        public PinPad(int port) : this(Open(port))
        {
        }

        /// <summary>Opens the pad on <paramref name="device"/>, as <see cref="Open(string)"/>.</summary>
        /// <exception cref="PinPadOpenException">The device does not open (an IOException).</exception>
        public PinPad(string device) : this(Open(device))
        {
        }

        PinPad(PinPad opened)
        {
            handle = opened.handle;
            Device = opened.Device;
            Port = opened.Port;
        }

        /// <summary>
        /// Traces the line of the pads opened from now on into the file <paramref name="path"/>
        /// (created when missing; a relative path is taken against the current folder now), in
        /// place of PDVKIT_TRACE; null turns the trace off for them. Pads already open keep theirs.
        /// </summary>
        /// <exception cref="IOException">The library refuses the file; the system's error is its
        /// HResult.</exception>
        public static void TraceTo(string path)
        {
            int error = Native.pdvkit_trace_to(path == null ? null : Native.SystemPath(path));
            if (error != 0)
                throw new IOException("the trace file " + path + " is refused (system error " +
                                      error + ")", error);
        }

        /// <summary>The device's name as given, or "COM&lt;n&gt;".</summary>
        public string Device { get; private set; }

        /// <summary>The port number, or -1 for a pad opened by device name.</summary>
        public int Port { get; private set; }

        /// <summary>The library's handle of the pad.</summary>
        public PdvkitPadHandle Handle { get { return handle; } }

        /// <summary>
        /// Sends <paramref name="command"/> (at most <see cref="Native.PpCommandMax"/> characters
        /// of Latin-1) and returns the pad's answer, waiting up to <paramref name="timeoutMs"/> for
        /// it to begin (<see cref="NoLimit"/>: no limit; 0 reads no answer and returns ""). Waits
        /// first for the pad's turn, while another command of this PinPad runs.
        /// </summary>
        /// <exception cref="PinPadException">Any status but ppOk; ppCancelled when
        /// <see cref="Cancel"/> or <see cref="Dispose"/> on another thread ended it.</exception>
        /// <exception cref="ObjectDisposedException">The PinPad is disposed.</exception>
        public string Command(string command, uint timeoutMs)
        {
            byte[] text = Native.Text(command);
            turn.Wait();
            try
            {
                return Exchange(command, text, timeoutMs, CancellationToken.None);
            }
            finally
            {
                turn.Release();
            }
        }

        /// <summary>
        /// <see cref="Command(string, uint)"/> with the answer's wait as a <see cref="TimeSpan"/>,
        /// as <see cref="CommandAsync"/> takes it: <c>TimeSpan.FromMilliseconds(-1)</c> waits
        /// without limit; a part of a millisecond waits the whole one.
        /// </summary>
        /// <exception cref="PinPadException">Any status but ppOk.</exception>
        /// <exception cref="ObjectDisposedException">The PinPad is disposed.</exception>
        /// <exception cref="ArgumentOutOfRangeException">A negative timeout other than -1 ms, or
        /// one of 2^32 - 1 ms or more.</exception>
        public string Command(string command, TimeSpan timeout)
        {
            return Command(command, Milliseconds(timeout));
        }

        /// <summary>
        /// Runs <see cref="Command(string, uint)"/> on a thread of its own (a 60 s PIN entry holds
        /// no pool thread), after the commands of this PinPad that came before it.
        /// <paramref name="timeout"/> is the answer's wait; <c>TimeSpan.FromMilliseconds(-1)</c> waits
        /// without limit. Cancelling <paramref name="token"/> before the command is sent (while it
        /// waits for its thread or for the pad's turn) sends nothing and cancels the task. While
        /// the command runs it cancels the command, as <see cref="Cancel"/> does, and the task ends
        /// cancelled (an <see cref="OperationCanceledException"/>) once the library has returned;
        /// a command whose answer was already acknowledged ends with its answer.
        /// </summary>
        /// <exception cref="ArgumentOutOfRangeException">A negative timeout other than -1 ms, or
        /// one of 2^32 - 1 ms or more.</exception>
        public Task<string> CommandAsync(string command, TimeSpan timeout, CancellationToken token)
        {
            byte[] text = Native.Text(command);
            uint timeoutMs = Milliseconds(timeout);
            return Task.Factory.StartNew(() => {
                turn.Wait(token);
                try
                {
                    token.ThrowIfCancellationRequested();
                    return Exchange(command, text, timeoutMs, token);
                }
                finally
                {
                    turn.Release();
                }
            }, token, TaskCreationOptions.LongRunning, TaskScheduler.Default);
        }

        static uint Milliseconds(TimeSpan timeout)
        {
            if (timeout == TimeSpan.FromMilliseconds(-1)) return NoLimit;
            if (timeout < TimeSpan.Zero || timeout.TotalMilliseconds >= NoLimit)
                throw new ArgumentOutOfRangeException("timeout");
            // Rounded up, so that a wait below a millisecond still waits rather than reading nothing.
            return (uint)Math.Ceiling(timeout.TotalMilliseconds);
        }

        string Exchange(string command, byte[] text, uint timeoutMs, CancellationToken token)
        {
            if (handle.IsClosed) throw new ObjectDisposedException("PinPad");
            byte[] answer = new byte[Native.AnswerSize];
            byte length;
            long number;
            lock (state) number = running = ++count;
            ushort status;
            // The token's cancel repeats on a pool thread: the thread that cancels the token does
            // not wait for the command.
            using (token.Register(() => ThreadPool.QueueUserWorkItem(_ => CancelCommand(number))))
            {
                try
                {
                    status = PadImports.pdvkit_pad_command(handle, text, answer, timeoutMs, out length);
                }
                finally
                {
                    lock (state)
                    {
                        running = 0;
                        Monitor.PulseAll(state);
                    }
                }
            }
            if (status == Native.PpCancelled && token.IsCancellationRequested)
                throw new OperationCanceledException(token);
            if (status != Native.PpOk) throw new PinPadException(status, command);
            return Native.ReadText(answer, length);
        }

        /// <summary>
        /// Cancels the command that runs now, on whatever thread, and returns once it has
        /// returned: it ends in a <see cref="PinPadException"/> with ppCancelled (or with its
        /// answer, when the pad's answer was already acknowledged). Within about 20 ms while the
        /// command waits; a packet on its way to the line is first sent whole, which may take its
        /// line time (up to 4.3 s). With no command running it does nothing, and nothing is kept
        /// for the next command.
        /// </summary>
        public void Cancel()
        {
            long number;
            lock (state) number = running;
            if (number != 0) CancelCommand(number);
        }

        // The library's cancel, every 10 ms until command `number` has returned. The SafeHandle
        // keeps the pad open for each call; once disposed, it refuses the call.
        void CancelCommand(long number)
        {
            lock (state)
            {
                while (running == number && !handle.IsClosed)
                {
                    try
                    {
                        PadImports.pdvkit_pad_cancel(handle);
                    }
                    catch (ObjectDisposedException)
                    {
                        return;
                    }
                    Monitor.Wait(state, CancelRepeatMs);
                }
            }
        }

        /// <summary>
        /// The serial ports there are now, ordered by device name (COM2 before COM10), without
        /// opening any.
        /// </summary>
        /// <exception cref="OutOfMemoryException">The library had no memory for the list.</exception>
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

        /// <summary>
        /// Closes the port; a second call does nothing. A command still running on another thread
        /// is cancelled first, and the pad closes once it has returned.
        /// </summary>
        public void Dispose()
        {
            Cancel();
            handle.Dispose();
        }
    }

    /// <summary>
    /// One serial port as <see cref="PinPad.ListPorts"/> found it; each property is null where the
    /// port does not have the field.
    /// </summary>
    public sealed class PortInfo
    {
        internal PortInfo(Func<string, string> field)
        {
            Device = field("device");
            string com = field("com");  // the library's decimal digits, 1 to 255
            Com = com == null ? (int?)null : int.Parse(com, CultureInfo.InvariantCulture);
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

        /// <summary>What a pad is opened by: "/dev/ttyUSB0", "COM7".</summary>
        public string Device { get; private set; }
        /// <summary>The number that <see cref="PinPad.Open(int)"/> reaches the port by.</summary>
        public int? Com { get; private set; }
        /// <summary>A friendly name: the USB product, or Windows' friendly name.</summary>
        public string Description { get; private set; }
        /// <summary>Linux's stable name under /dev/serial/by-id.</summary>
        public string ById { get; private set; }
        /// <summary>Linux's stable name under /dev/serial/by-path.</summary>
        public string ByPath { get; private set; }
        /// <summary>A USB adapter's vendor id, four lower-case hex digits.</summary>
        public string VendorId { get; private set; }
        /// <summary>A USB adapter's product id, four lower-case hex digits.</summary>
        public string ProductId { get; private set; }
        /// <summary>A USB adapter's serial number.</summary>
        public string Serial { get; private set; }
        /// <summary>A USB adapter's manufacturer.</summary>
        public string Manufacturer { get; private set; }
        /// <summary>A USB adapter's product name.</summary>
        public string Product { get; private set; }
        /// <summary>A USB adapter's interface number.</summary>
        public string UsbInterface { get; private set; }
        /// <summary>The kernel driver (Linux) or the service (Windows).</summary>
        public string Driver { get; private set; }
        /// <summary>Whether this user may open the port; null on Windows, where only an open would tell.</summary>
        public bool? Accessible { get; private set; }
        /// <summary>Why this user may not open the port, when <see cref="Accessible"/> is false.</summary>
        public string Reason { get; private set; }

        /// <summary>The device's name.</summary>
        public override string ToString()
        {
            return Device;
        }
    }
}
