{ pdvkit for Free Pascal and Delphi: every plain function of the library under its own name, with
  the C calling convention and fixed-size types (LongInt and Cardinal are 32 bits, Word 16, Byte 8,
  in every mode of Free Pascal and in Delphi for Windows).

  Texts are PAnsiChar: NUL-terminated 8-bit texts in buffers the caller owns. A string constant
  or an AnsiString may be passed where the routine only reads (PAnsiChar(S) for a variable); a
  routine that writes needs a buffer of the size its contract names, for example
  Answer: array[0..254] of AnsiChar, passed as @Answer[0]. FormatValor, Format and Extenso
  return a buffer of the library's, one per thread: copy the text (S := Extenso(...)) before the
  same thread calls the same routine again, and never free it.

  Trim, Format and StrPos have the names of SysUtils routines. In a unit that uses both, the unit
  named last in the uses clause wins; name the one you mean: pdvkit.Trim(Buffer, '*') and
  SysUtils.Trim(S).

  The library: pdvkit.dll on Windows (the 32-bit DLL for a 32-bit program, the 64-bit one for a
  64-bit program), libpdvkit.so.0 elsewhere. Free Pascal on Linux links a program with -lpdvkit,
  so building needs the development link libpdvkit.so (the libpdvkit-dev package, or -Fl naming
  the build's src/exports); running the program needs only libpdvkit.so.0.

  The contract of each routine is in the C headers, <pdvkit/pdvkit.h>. }
unit pdvkit;

interface

const
{$IFDEF MSWINDOWS}
  PdvkitLibrary = 'pdvkit.dll';
{$ELSE}
  PdvkitLibrary = 'libpdvkit.so.0';
{$ENDIF}

  { PIN pad status values. }
  ppOk = $0000;
  ppWriteFailed = $3008;
  ppNoAnswer = $3009;
  ppNakReceived = $3201;

  { The answer buffer of VerifoneComando and pdvkit_pad_command: 254 bytes and a NUL. }
  PdvkitAnswerSize = 255;

  { Why the last open on a thread failed, as pdvkit_open_error returns it. }
  PDVKIT_OPEN_OK = 0;
  PDVKIT_OPEN_NOT_FOUND = 1;         { no such device or COM port }
  PDVKIT_OPEN_ACCESS_DENIED = 2;     { the user may not open it }
  PDVKIT_OPEN_BUSY = 3;              { another program (or this one) holds it }
  PDVKIT_OPEN_NOT_SERIAL = 4;        { it exists but is not a serial device }
  PDVKIT_OPEN_SETTINGS_REFUSED = 5;  { it did not take the pad's line settings }
  PDVKIT_OPEN_BAD_ARGUMENT = 6;      { port out of range; nil, empty or over-long name }
  PDVKIT_OPEN_NO_RESOURCES = 7;      { no memory or thread }
  PDVKIT_OPEN_OTHER = 8;
  { The message's buffer, the NUL included. }
  PDVKIT_OPEN_MESSAGE_MAX = 512;

type
  { One open PIN pad of the handle interface; opaque. }
  TPdvkitPad = record
  end;
  PPdvkitPad = ^TPdvkitPad;

  { A list of the machine's serial ports (ports.h); opaque. }
  TPdvkitPortList = record
  end;
  PPdvkitPortList = ^TPdvkitPortList;

  { One serial port as PdvkitListPorts found it, every field UTF-8 text, '' where the port does not
    have it. Device is what a pad is opened by ('/dev/ttyUSB0', 'COM7'); Com the number that
    pdvkit_pad_open reaches it by, as digits; Description a friendly name; ById and ByPath Linux's
    stable names; VendorId and ProductId four lower-case hex digits and Serial, Manufacturer,
    Product and UsbInterface the USB adapter's; Driver the kernel driver (the service on
    Windows); Accessible 'true' or 'false', whether this user may open it ('' on Windows, where
    only an open would tell), and Reason why not. }
  TPdvkitPort = record
    Device, Com, Description, ById, ByPath, VendorId, ProductId, Serial, Manufacturer, Product,
      UsbInterface, Driver, Accessible, Reason: UTF8String;
  end;
  TPdvkitPortArray = array of TPdvkitPort;

{ String primitives (text.h) }
procedure StrIns(Text: PAnsiChar; Position: Byte; Insert: PAnsiChar); cdecl;
  external PdvkitLibrary name 'StrIns';
procedure StrDel(Text: PAnsiChar; Position: Byte; Count: Byte); cdecl;
  external PdvkitLibrary name 'StrDel';
function StrPos(Text: PAnsiChar; C: AnsiChar): LongInt; cdecl;
  external PdvkitLibrary name 'StrPos';
procedure RTrim(Text: PAnsiChar; C: AnsiChar); cdecl; external PdvkitLibrary name 'RTrim';
procedure LTrim(Text: PAnsiChar; C: AnsiChar); cdecl; external PdvkitLibrary name 'LTrim';
procedure Trim(Text: PAnsiChar; C: AnsiChar); cdecl; external PdvkitLibrary name 'Trim';
function StrBlank(Text: PAnsiChar): LongInt; cdecl; external PdvkitLibrary name 'StrBlank';
procedure StrChange(Text: PAnsiChar; From: AnsiChar; ToChar: AnsiChar); cdecl;
  external PdvkitLibrary name 'StrChange';
function StrNum(Text: PAnsiChar): LongInt; cdecl; external PdvkitLibrary name 'StrNum';
function StrPrintable(Text: PAnsiChar): LongInt; cdecl;
  external PdvkitLibrary name 'StrPrintable';
procedure Chr2Str(Destination: PAnsiChar; Field: PAnsiChar; Len: Byte); cdecl;
  external PdvkitLibrary name 'Chr2Str';
function Chr2Int(Field: PAnsiChar; Len: Byte): LongInt; cdecl;
  external PdvkitLibrary name 'Chr2Int';

{ CPF and CNPJ check digits (taxpayer.h): 1 invalid, 0 valid }
function chk_cpf(Text: PAnsiChar): LongInt; cdecl; external PdvkitLibrary name 'chk_cpf';
function chk_cgc(Text: PAnsiChar): LongInt; cdecl; external PdvkitLibrary name 'chk_cgc';
function ErroCNPJCPF(Text: PAnsiChar): LongInt; cdecl;
  external PdvkitLibrary name 'ErroCNPJCPF';
function ErroCNPJCPFAlfa(Text: PAnsiChar): LongInt; cdecl;
  external PdvkitLibrary name 'ErroCNPJCPFAlfa';

{ Hex, BCD and bit flags (hexbcd.h) }
procedure ASC2Bin(Destination: PByte; Text: PAnsiChar; Count: LongInt); cdecl;
  external PdvkitLibrary name 'ASC2Bin';
procedure Bin2ASC(Destination: PAnsiChar; Bytes: PByte; Count: LongInt); cdecl;
  external PdvkitLibrary name 'Bin2ASC';
procedure Str2BCD(Text: PAnsiChar; var PackedLength: Byte); cdecl;
  external PdvkitLibrary name 'Str2BCD';
procedure BCD2Str(Buffer: PAnsiChar; Count: Byte); cdecl;
  external PdvkitLibrary name 'BCD2Str';
function isON(Bitmap: PByte; Flag: LongInt): LongInt; cdecl; external PdvkitLibrary name 'isON';

{ Host utilities (host.h) }
procedure StuffKbd(Text: PAnsiChar); cdecl; external PdvkitLibrary name 'StuffKbd';
procedure Scramble(First: PAnsiChar; Second: PAnsiChar; var Value: Cardinal); cdecl;
  external PdvkitLibrary name 'Scramble';

{ Money amounts (money.h) }
function EditValor(Output: PAnsiChar; Text: PAnsiChar; IntegerWidth: Byte;
  DecimalWidth: Byte): LongInt; cdecl; external PdvkitLibrary name 'EditValor';
function TstValor(Text: PAnsiChar; DecimalWidth: Byte; LowBound: Double;
  HighBound: Double): LongInt; cdecl; external PdvkitLibrary name 'TstValor';
function OutOfRange(Value: Double; LowBound: Double; HighBound: Double): LongInt; cdecl;
  external PdvkitLibrary name 'OutOfRange';
function Format(Text: PAnsiChar): PAnsiChar; cdecl; external PdvkitLibrary name 'Format';
function FormatValor(Text: PAnsiChar): PAnsiChar; cdecl;
  external PdvkitLibrary name 'FormatValor';
function Extenso(Layout: PAnsiChar): PAnsiChar; cdecl; external PdvkitLibrary name 'Extenso';

{ The PIN pad, one current pad per process (pinpad.h) }
function IsNT: LongInt; cdecl; external PdvkitLibrary name 'IsNT';
function LRC(DataLength: Cardinal; Data: PAnsiChar): AnsiChar; cdecl;
  external PdvkitLibrary name 'LRC';
function VerifoneOpen(PortNumber: LongInt): Pointer; cdecl;
  external PdvkitLibrary name 'VerifoneOpen';
function VerifoneComando(Command: PAnsiChar; Answer: PAnsiChar; TimeoutMs: Cardinal;
  var AnswerLength: Byte): Word; cdecl; external PdvkitLibrary name 'VerifoneComando';
procedure VerifoneClose; cdecl; external PdvkitLibrary name 'VerifoneClose';

{ The PIN pad through a handle, several at once, and the version (pad_handle.h) }
function pdvkit_pad_open(Port: LongInt): PPdvkitPad; cdecl;
  external PdvkitLibrary name 'pdvkit_pad_open';
function pdvkit_pad_command(Pad: PPdvkitPad; Command: PAnsiChar; Answer: PAnsiChar;
  TimeoutMs: Cardinal; var AnswerLength: Byte): Word; cdecl;
  external PdvkitLibrary name 'pdvkit_pad_command';
procedure pdvkit_pad_close(Pad: PPdvkitPad); cdecl;
  external PdvkitLibrary name 'pdvkit_pad_close';
function pdvkit_version: PAnsiChar; cdecl; external PdvkitLibrary name 'pdvkit_version';

{ A pad opened by device name, why an open failed on this thread (the message is UTF-8), and the
  trace file from inside the program; names and paths in the ANSI code page on Windows
  (pad_handle.h) }
function pdvkit_pad_open_device(Device: PAnsiChar): PPdvkitPad; cdecl;
  external PdvkitLibrary name 'pdvkit_pad_open_device';
function pdvkit_open_error(Message: PAnsiChar; Size: Cardinal): LongInt; cdecl;
  external PdvkitLibrary name 'pdvkit_open_error';
function pdvkit_open_system_error: LongInt; cdecl;
  external PdvkitLibrary name 'pdvkit_open_system_error';
function pdvkit_trace_to(Path: PAnsiChar): LongInt; cdecl;
  external PdvkitLibrary name 'pdvkit_trace_to';

{ The serial ports of the machine (ports.h) }
function pdvkit_ports: PPdvkitPortList; cdecl; external PdvkitLibrary name 'pdvkit_ports';
function pdvkit_ports_count(List: PPdvkitPortList): Cardinal; cdecl;
  external PdvkitLibrary name 'pdvkit_ports_count';
function pdvkit_ports_field(List: PPdvkitPortList; Index: Cardinal; Field: PAnsiChar): PAnsiChar;
  cdecl; external PdvkitLibrary name 'pdvkit_ports_field';
procedure pdvkit_ports_free(List: PPdvkitPortList); cdecl;
  external PdvkitLibrary name 'pdvkit_ports_free';

{ The serial ports there are now, ordered by device name (COM2 before COM10), without opening any;
  an empty array when there are none or the library had no memory for the list. }
function PdvkitListPorts: TPdvkitPortArray;

implementation

{ The library's UTF-8 text as a UTF8String, byte for byte: no code page conversion on the way.
  (Written without Result, which Free Pascal's default mode lacks.) }
function PortText(List: PPdvkitPortList; Index: Cardinal; Field: PAnsiChar): UTF8String;
var
  Text: PAnsiChar;
  Count: LongInt;
  Copied: UTF8String;
begin
  Copied := '';
  Text := pdvkit_ports_field(List, Index, Field);
  Count := 0;
  if Text <> nil then
    while Text[Count] <> #0 do
      Count := Count + 1;
  SetLength(Copied, Count);
  if Count > 0 then
    Move(Text^, Copied[1], Count);
  PortText := Copied;
end;

function PdvkitListPorts: TPdvkitPortArray;
var
  List: PPdvkitPortList;
  Index: Cardinal;
  Ports: TPdvkitPortArray;
begin
  SetLength(Ports, 0);
  List := pdvkit_ports;
  if List <> nil then
  begin
    SetLength(Ports, pdvkit_ports_count(List));
    Index := 0;
    while Index < Cardinal(Length(Ports)) do
    begin
      Ports[Index].Device := PortText(List, Index, 'device');
      Ports[Index].Com := PortText(List, Index, 'com');
      Ports[Index].Description := PortText(List, Index, 'description');
      Ports[Index].ById := PortText(List, Index, 'by_id');
      Ports[Index].ByPath := PortText(List, Index, 'by_path');
      Ports[Index].VendorId := PortText(List, Index, 'vendor_id');
      Ports[Index].ProductId := PortText(List, Index, 'product_id');
      Ports[Index].Serial := PortText(List, Index, 'serial');
      Ports[Index].Manufacturer := PortText(List, Index, 'manufacturer');
      Ports[Index].Product := PortText(List, Index, 'product');
      Ports[Index].UsbInterface := PortText(List, Index, 'usb_interface');
      Ports[Index].Driver := PortText(List, Index, 'driver');
      Ports[Index].Accessible := PortText(List, Index, 'accessible');
      Ports[Index].Reason := PortText(List, Index, 'reason');
      Index := Index + 1;
    end;
    pdvkit_ports_free(List);
  end;
  PdvkitListPorts := Ports;
end;

end.
