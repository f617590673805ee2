// The C# binding against the library and four virtual PIN pads: COM51 answers A1 with OK, COM52
// refuses every packet, COM54 answers A1 with TWO, COM55 acknowledges A1 and never answers; COM53
// names no device. Usage: PdvkitTest.exe VERSION DOC_XML (the binding's -doc: output); exit status
// 1 when a check fails.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Threading;
using System.Threading.Tasks;
using System.Xml;
using Pdvkit;

static class PdvkitTest
{
    static int failures;

    static void Check(string name, bool passed, string detail)
    {
        if (passed)
        {
            Console.WriteLine("ok - " + name);
        }
        else
        {
            Console.WriteLine("not ok - " + name + ": " + detail);
            failures++;
        }
    }

    static void Equal<T>(string name, T got, T expected)
    {
        Check(name, Equals(got, expected), "got '" + got + "', expected '" + expected + "'");
    }

    static void Throws<E>(string name, Action action) where E : Exception
    {
        try
        {
            action();
            Check(name, false, "nothing thrown, expected " + typeof(E).Name);
        }
        catch (E)
        {
            Check(name, true, "");
        }
        catch (Exception e)
        {
            Check(name, false, "threw " + e.GetType().Name + ", expected " + typeof(E).Name);
        }
    }

    static void TestAmounts()
    {
        Equal("Extenso", Amount.Extenso("1234,56"),
              "UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS");
        Equal("Extenso one hundred", Amount.Extenso("100"), "cem REAIS");
        Equal("Extenso one centavo", Amount.Extenso("0,01"), "UM CENTAVO");
        Equal("Extenso zero", Amount.Extenso("0,00"), "");
        // The library's one amount reading: a decimal point, and thousands dots before a comma.
        Equal("Extenso decimal point", Amount.Extenso("2.5"), "DOIS REAIS E CINQUENTA CENTAVOS");
        Equal("Extenso thousands dots", Amount.Extenso("1.234,56"),
              "UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS");
        foreach (string bad in new[] { "", "12a", "1.23,45", "1,234", "1234567890123456", "€1" })
            Throws<ArgumentException>("Extenso refuses '" + bad + "'", () => Amount.Extenso(bad));
        var decimals = new[] {
            Tuple.Create(12.50m, "DOZE REAIS E CINQUENTA CENTAVOS"),
            Tuple.Create(12.500m, "DOZE REAIS E CINQUENTA CENTAVOS"),
            Tuple.Create(1000m, "UM MIL REAIS"),
            Tuple.Create(0.07m, "SETE CENTAVOS"),
        };
        foreach (var c in decimals) Equal("Extenso(decimal) " + c.Item1, Amount.Extenso(c.Item1), c.Item2);
        foreach (decimal bad in new[] { -1m, 0.005m, 1234567890123456m })
            Throws<ArgumentException>("Extenso(decimal) refuses " + bad, () => Amount.Extenso(bad));
        Equal("Format", Amount.Format("0012345,67"), "12.345,67");
        Equal("Format mask", Amount.Format("12345"), "###.###.###,##");
        Throws<ArgumentException>("Format too long", () => Amount.Format("1234567890123,45"));
        Equal("Edit", Amount.Edit("12,3", 13, 2), "000000000001230");
        Equal("Edit negative", Amount.Edit("-5,00", 13, 2), "-00000000000500");
        Throws<ArgumentException>("Edit too wide", () => Amount.Edit("1234,5", 3, 2));
        Throws<ArgumentOutOfRangeException>("Edit width 258", () => Amount.Edit("1,0", 258, 2));
    }

    static void TestDocuments()
    {
        var cases = new[] {
            Tuple.Create("123.456.789-09", true), Tuple.Create("11.222.333/0001-81", true),
            Tuple.Create("12.ABC.345/01DE-35", true), Tuple.Create("12.abc.345/01de-35", true),
            Tuple.Create("123.456.789-00", false), Tuple.Create("11.222.333/0001-80", false),
            Tuple.Create("1234", false),
        };
        foreach (var c in cases) Equal("IsValid " + c.Item1, Documents.IsValid(c.Item1), c.Item2);
    }

    static void TestNative()
    {
        Equal("Chr2Int 70000", Native.Chr2Int(Native.Text("70000"), 5), 70000);
        byte[] text = Native.Text("**AB*C**");
        Native.Trim(text, (byte)'*');
        Equal("Trim", Native.ReadText(text, text.Length), "ABC");
        // Latin-1, one byte a character: in UTF-8 "B" would stand at 4.
        Equal("StrPos after Latin-1 letters", Native.StrPos(Native.Text("ÇÃB"), (byte)'B'), 2);
        Equal("Latin-1 back", Native.ReadText(Native.FormatValor(Native.Text("Ç,5"))),
              "000.000.000.000.00Ç,50");
        Throws<ArgumentException>("outside Latin-1", () => Native.Text("€"));
        Throws<ArgumentException>("NUL", () => Native.Text("A\0B"));
        uint sum = 0;
        Native.Scramble(Native.Text("AB"), Native.Text("CD"), ref sum);
        Equal("Scramble", sum, (uint)((67 + 68) << 16 | (65 + 66)));
        byte[] digits = Native.Text("0150");
        byte packedLength;
        Native.Str2BCD(digits, out packedLength);
        Equal("Str2BCD length", packedLength, (byte)2);
        Equal("Str2BCD bytes", digits[0] << 8 | digits[1], 0x0150);
        Equal("LRC", Native.LRC(3, new byte[] { 0x41, 0x31, 0x03 }), (byte)0x73);
        Equal("TstValor", Native.TstValor(Native.Text("12,50"), 2, 100, 5000), 1);
        Equal("IsNT", Native.IsNT(), 1);
    }

    static void DropPad(int port)
    {
        PinPad.Open(port).Command("A1", 2000);
    }

    static void TestAsync()
    {
        using (var pad = PinPad.Open(51))
        {
            var task = pad.CommandAsync("A1", TimeSpan.FromSeconds(2), CancellationToken.None);
            Equal("CommandAsync", task.Result, "OK");
            Throws<ArgumentOutOfRangeException>("CommandAsync negative timeout",
                () => pad.CommandAsync("A1", TimeSpan.FromMilliseconds(-2), CancellationToken.None));
            var cancelled = new CancellationTokenSource();
            cancelled.Cancel();
            var never = pad.CommandAsync("A1", TimeSpan.FromSeconds(2), cancelled.Token);
            Check("a token cancelled before: the task is cancelled", Ended(never) == TaskStatus.Canceled,
                  never.Status.ToString());
            Equal("the pad after a cancelled task", pad.Command("A1", 2000), "OK");
        }
        // COM55 acknowledges A1 and never answers it: the first command holds the pad, in which
        // the second waits for its turn and is cancelled; the first's token is cancelled after
        // its command was sent, and cancels the command in the library.
        using (var pad = PinPad.Open(55))
        {
            var firstToken = new CancellationTokenSource();
            var secondToken = new CancellationTokenSource();
            var clock = System.Diagnostics.Stopwatch.StartNew();
            var first = pad.CommandAsync("A1", TimeSpan.FromSeconds(60), firstToken.Token);
            Thread.Sleep(300);
            var second = pad.CommandAsync("A1", TimeSpan.FromSeconds(2), secondToken.Token);
            Thread.Sleep(200);
            secondToken.Cancel();
            Check("cancelled while it waits its turn: the task is cancelled",
                  Ended(second) == TaskStatus.Canceled, second.Status.ToString());
            Check("the second ends before the first", !first.IsCompleted, first.Status.ToString());
            firstToken.Cancel();
            Check("cancelled after the command was sent: the task is cancelled",
                  Ended(first) == TaskStatus.Canceled, first.Status.ToString());
            Check("within the 60 s wait", clock.Elapsed < TimeSpan.FromSeconds(10),
                  clock.Elapsed.ToString());
            Equal("the pad after a command cancelled by its token", pad.Command("B2", 2000), "OK");
        }
        // Commands of one pad from several threads take turns; each gets its own answer.
        using (var pad = PinPad.Open(54))
        {
            var tasks = Enumerable.Range(0, 4)
                .Select(i => pad.CommandAsync("A1", TimeSpan.FromSeconds(2), CancellationToken.None))
                .ToArray();
            Equal("four commands on one pad", string.Join(",", tasks.Select(t => t.Result)),
                  "TWO,TWO,TWO,TWO");
        }
    }

    // Runs `action` on another thread after `ms` milliseconds.
    static Thread Later(int ms, Action action)
    {
        var thread = new Thread(() => { Thread.Sleep(ms); action(); });
        thread.Start();
        return thread;
    }

    // The status a command ended in: ppOk, or its PinPadException's.
    static ushort StatusOf(Func<string> command)
    {
        try
        {
            command();
            return Native.PpOk;
        }
        catch (PinPadException e)
        {
            return e.Status;
        }
    }

    static void TestCancel()
    {
        using (var pad = PinPad.Open(55))
        {
            pad.Cancel();  // no command runs: nothing happens, and nothing is kept
            Equal("a cancel with no command running is not kept", pad.Command("B2", 2000), "OK");
            var canceller = Later(300, pad.Cancel);
            var clock = System.Diagnostics.Stopwatch.StartNew();
            ushort status = StatusOf(() => pad.Command("A1", 60000));
            canceller.Join();
            Equal("Cancel from another thread: ppCancelled", status, Native.PpCancelled);
            Check("within the 60 s wait", clock.Elapsed < TimeSpan.FromSeconds(10), clock.Elapsed.ToString());
            Equal("the pad after Cancel", pad.Command("B2", 2000), "OK");
        }
        var disposed = PinPad.Open(55);
        var closer = Later(300, disposed.Dispose);
        ushort ended = StatusOf(() => disposed.Command("A1", 60000));
        closer.Join();
        Equal("Dispose from another thread cancels the command", ended, Native.PpCancelled);
        Check("and then closes the pad", disposed.Handle.IsClosed, "open");
        using (var again = PinPad.Open(55)) Equal("the port let go", again.Command("B2", 2000), "OK");
    }

    static TaskStatus Ended(Task task)
    {
        try { task.Wait(TimeSpan.FromSeconds(10)); } catch (AggregateException) { }
        return task.Status;
    }

    // Every public type and member of the binding has a summary in the -doc: output.
    static void TestDocumentation(string path)
    {
        var documented = new HashSet<string>();
        var xml = new XmlDocument();
        xml.Load(path);
        foreach (XmlElement member in xml.SelectNodes("/doc/members/member"))
        {
            var summary = member.SelectSingleNode("summary");
            if (summary != null && summary.InnerText.Trim().Length > 0)
                documented.Add(member.GetAttribute("name"));
        }
        var missing = new List<string>();
        var seen = new HashSet<string>();
        int count = 0;
        const BindingFlags flags = BindingFlags.Public | BindingFlags.Instance | BindingFlags.Static |
                                   BindingFlags.DeclaredOnly;
        foreach (Type type in typeof(PinPad).Assembly.GetExportedTypes())
        {
            count++;
            if (!documented.Contains("T:" + type.FullName)) missing.Add("T:" + type.FullName);
            foreach (MemberInfo member in type.GetMembers(flags))
            {
                var method = member as MethodBase;
                if (method != null && method.IsSpecialName && !(method is ConstructorInfo)) continue;
                var field = member as FieldInfo;
                if (field != null && field.IsSpecialName) continue;  // an enum's value__
                string prefix = member is MethodBase ? "M:" : member is PropertyInfo ? "P:" : "F:";
                string name = type.FullName + "." + (member is ConstructorInfo ? "#ctor" : member.Name);
                count++;
                seen.Add(prefix + name);
                if (!documented.Any(d => d == prefix + name || d.StartsWith(prefix + name + "(",
                                                                           StringComparison.Ordinal)))
                    missing.Add(prefix + name);
            }
        }
        Check("a summary for each of the " + count + " public types and members", missing.Count == 0,
              "missing: " + string.Join(", ", missing));
        foreach (string known in new[] { "M:Pdvkit.PinPad.CommandAsync", "P:Pdvkit.PinPad.Device",
                                         "F:Pdvkit.Native.PpOk", "M:Pdvkit.PdvkitPadHandle.#ctor" })
            Check("the check sees " + known, seen.Contains(known), "not among the members");
    }

    static void TestPads()
    {
        using (var pad = PinPad.Open(51))
        {
            Equal("Command", pad.Command("A1", 2000), "OK");
            Equal("Command without answer", pad.Command("A1", 0), "");
            Equal("Command with a TimeSpan", pad.Command("A1", TimeSpan.FromSeconds(2)), "OK");
            Equal("Command with a TimeSpan without answer", pad.Command("A1", TimeSpan.Zero), "");
            Throws<ArgumentOutOfRangeException>("Command with a negative TimeSpan",
                () => pad.Command("A1", TimeSpan.FromMilliseconds(-2)));
            Check("the handle is open", !pad.Handle.IsInvalid && !pad.Handle.IsClosed, "closed");
        }
        using (var pad = new PinPad(51)) Equal("the constructor", pad.Command("A1", 2000), "OK");
        try
        {
            using (var pad = PinPad.Open(52)) pad.Command("A1", 2000);
            Check("NAK always", false, "no exception");
        }
        catch (PinPadException e)
        {
            Equal("NAK status", e.Status, Native.PpNakReceived);
            Equal("NAK status name", e.StatusName, "ppNakReceived");
        }
        // catch (IOException) code written before these exceptions catches both.
        Throws<IOException>("a NAKed exchange caught as IOException", () => {
            using (var pad = PinPad.Open(52)) pad.Command("A1", 2000);
        });
        Throws<IOException>("no device", () => PinPad.Open(53));
        Throws<IOException>("a missing device", () => PinPad.Open("/nonexistent/pdvkit-pad"));

        var disposed = PinPad.Open(51);
        disposed.Dispose();
        disposed.Dispose();
        Check("the handle is closed", disposed.Handle.IsClosed, "open");
        Throws<ObjectDisposedException>("after Dispose", () => disposed.Command("A1", 2000));
        using (var again = PinPad.Open(51)) Equal("the port again", again.Command("A1", 2000), "OK");

        // A PinPad dropped without Dispose: its handle closes the port when it is collected.
        DropPad(51);
        GC.Collect();
        GC.WaitForPendingFinalizers();
        using (var again = PinPad.Open(51))
            Equal("the port after a forgotten pad", again.Command("A1", 2000), "OK");

        // Two pads at once, one on each thread.
        string first = null, second = null;
        var a = new Thread(() => { using (var pad = PinPad.Open(51)) first = pad.Command("A1", 2000); });
        var b = new Thread(() => { using (var pad = PinPad.Open(54)) second = pad.Command("A1", 2000); });
        a.Start();
        b.Start();
        a.Join();
        b.Join();
        Equal("parallel answer COM51", first, "OK");
        Equal("parallel answer COM54", second, "TWO");
        string device = Environment.GetEnvironmentVariable("PDVKIT_COM51");
        using (var pad = PinPad.Open(device)) Equal("Open(device)", pad.Command("A1", 2000), "OK");

        // The flat functions, one current pad.
        Check("VerifoneOpen", Native.VerifoneOpen(51) != IntPtr.Zero, "null");
        byte[] answer = new byte[Native.AnswerSize];
        byte length;
        Equal("VerifoneComando", Native.VerifoneComando(Native.Text("A1"), answer, 2000, out length),
              Native.PpOk);
        Equal("VerifoneComando answer", Native.ReadText(answer, length), "OK");
        Native.VerifoneClose();
    }

    static PinPadOpenException OpenFails(string name, Func<PinPad> open)
    {
        try
        {
            using (open()) Check(name, false, "it opened");
        }
        catch (PinPadOpenException e)
        {
            return e;
        }
        return null;
    }

    static void OpenFailure(string name, Func<PinPad> open, OpenReason reason, string reasonName,
                            int systemError, string words)
    {
        PinPadOpenException e = OpenFails(name, open);
        if (e == null) return;
        Equal(name + " reason", e.Reason, reason);
        Equal(name + " reason name", e.ReasonName, reasonName);
        Equal(name + " system error", e.SystemError, systemError);
        Check(name + " message", e.Message.Contains(words), e.Message);
    }

    static void TestOpenFailures()
    {
        const int enoent = 2, ebusy = 16, enotty = 25;
        OpenFailure("missing device", () => PinPad.Open("/dev/pdvkit-missing"), OpenReason.NotFound,
                    "NOT_FOUND", enoent, "cannot open /dev/pdvkit-missing: no such device (ENOENT)");
        OpenFailure("COM53", () => PinPad.Open(53), OpenReason.NotFound, "NOT_FOUND", enoent,
                    "cannot open COM53 (/nonexistent/pdvkit-pad)");
        OpenFailure("/dev/null", () => PinPad.Open("/dev/null"), OpenReason.NotSerial,
                    "NOT_SERIAL", enotty, "not a serial device (ENOTTY)");
        OpenFailure("empty name", () => PinPad.Open(""), OpenReason.BadArgument, "BAD_ARGUMENT", 0,
                    "an empty device name");
        string device = Environment.GetEnvironmentVariable("PDVKIT_COM51");
        using (var held = PinPad.Open(device))
        {
            OpenFailure("held by this process", () => PinPad.Open(device), OpenReason.Busy, "BUSY",
                        ebusy, "in use by another program or by this one (EBUSY)");
            // Code that catches IOException keeps catching a failed open.
            Throws<IOException>("busy as IOException", () => PinPad.Open("COM51"));
        }
        using (var pad = PinPad.Open("COM51")) Equal("COM51 by name", pad.Command("A1", 2000), "OK");

        string folder = Path.Combine(Path.GetTempPath(), "pdvkit-cs-" + Guid.NewGuid().ToString("N"));
        Directory.CreateDirectory(folder);
        string trace = Path.Combine(folder, "pad.log");
        PinPad.TraceTo(trace);
        using (var pad = PinPad.Open(device)) pad.Command("A1", 2000);
        PinPad.TraceTo(null);
        string text = File.ReadAllText(trace);
        Check("TraceTo open line", text.Contains("  open  ok  pdvkit "), text);
        Check("TraceTo close line", text.Contains("  close\n"), text);
        Throws<IOException>("TraceTo a folder", () => PinPad.TraceTo(folder));
        Directory.Delete(folder, true);
    }

    // The fake system tree of tests/ports/fake_tree.py, which PDVKIT_PORTS_ROOT names.
    static void TestPorts()
    {
        PortInfo[] ports = PinPad.ListPorts();
        Equal("ports", string.Join(" ", Array.ConvertAll(ports, p => p.Device)),
              "/dev/ttyS0 /dev/ttyUSB2 /dev/ttyUSB10");
        if (ports.Length != 3) return;
        Equal("ttyS0 Com", ports[0].Com, (int?)1);
        Equal("ttyUSB2 Com", ports[1].Com, (int?)null);
        Equal("ttyS0 Driver", ports[0].Driver, "serial8250");
        Equal("ttyS0 VendorId", ports[0].VendorId, null);
        Equal("ttyUSB2 ById", ports[1].ById,
              "/dev/serial/by-id/usb-Example_Instruments_Till_Serial_Adapter_EX12345-if00-port0");
        Equal("ttyUSB2 ByPath", ports[1].ByPath,
              "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0");
        Equal("ttyUSB2 VendorId", ports[1].VendorId, "f00d");
        Equal("ttyUSB2 ProductId", ports[1].ProductId, "0b0e");
        Equal("ttyUSB2 Serial", ports[1].Serial, "EX12345");
        Equal("ttyUSB2 Manufacturer", ports[1].Manufacturer, "Example Instruments");
        Equal("ttyUSB2 Description", ports[1].Description, "Till Serial Adapter");
        Equal("ttyUSB2 UsbInterface", ports[1].UsbInterface, "00");
        Equal("ttyUSB2 Accessible", ports[1].Accessible, (bool?)true);
        Equal("ttyUSB2 Reason", ports[1].Reason, null);
        Equal("ttyUSB10 Serial", ports[2].Serial, null);
        Equal("ttyUSB10 VendorId", ports[2].VendorId, "cafe");
        Equal("ttyUSB10 UsbInterface", ports[2].UsbInterface, "01");
    }

    // One group of checks; an exception it did not expect fails it, and the next one runs.
    static void Section(string name, Action checks)
    {
        try
        {
            checks();
        }
        catch (Exception e)
        {
            Check(name, false, "threw " + e);
        }
    }

    static int Main(string[] args)
    {
        Section("amounts", TestAmounts);
        Section("documents", TestDocuments);
        Section("native", TestNative);
        Section("pads", TestPads);
        Section("async", TestAsync);
        Section("cancel", TestCancel);
        Section("ports", TestPorts);
        Section("open failures and the trace", TestOpenFailures);
        if (args.Length > 1) Section("documentation", () => TestDocumentation(args[1]));
        else Check("documentation", false, "no -doc: file given");
        Equal("Version", Native.Version(), args.Length > 0 ? args[0] : "(no version given)");
        if (failures > 0)
        {
            Console.WriteLine(failures + " check(s) failed");
            return 1;
        }
        Console.WriteLine("all checks passed");
        return 0;
    }
}
