{ pdvkit for Free Pascal and Delphi: every plain function of the library under its own name, with
  the C calling convention and fixed-size types (LongInt and Cardinal are 32 bits, Word 16, Byte 8,
  in every mode of Free Pascal and in Delphi for Windows); UnicodeString forms of the text routines
  for Delphi 2009 and later; and TPdvkit, TPinPad, EPinPad and EPinPadOpen for programs written
  with classes.

  Texts of the plain functions are PAnsiChar: NUL-terminated 8-bit texts in buffers the caller
  owns. A string constant or an AnsiString may be passed where the routine only reads
  (PAnsiChar(S) for a variable); a routine that writes needs a buffer of the size its contract
  names, for example Answer: array[0..254] of AnsiChar, passed as @Answer[0]. FormatValor, Format
  and Extenso return a buffer of the library's, one per thread: copy the text (S := Extenso(...))
  before the same thread calls the same routine again, and never free it.

  The UnicodeString forms (where the compiler has UnicodeString) take and give UnicodeString and
  cross to the library as Latin-1, one byte a character: a character outside Latin-1, or a NUL,
  raises EConvertError. In Free Pascal's mode delphiunicode and Delphi 2009+, where string is UnicodeString,
  a string variable or constant reaches these forms.

  Trim, Format and StrPos have the names of SysUtils routines and are declared overload: a call
  resolves by its arguments, whatever the order of the uses clause. Trim(S) with one string is
  SysUtils'; pdvkit.Trim(@Buffer[0], '*') is the library's, and so is Trim(@Buffer[0], '*').

  TPdvkit's class functions and TPinPad take and give string, the program's string type: with
  UnicodeString they cross as Latin-1 as above, with AnsiString their bytes pass as they are. A
  refused amount raises EConvertError; a failed exchange EPinPad (its Status); a pad that does not
  open EPinPadOpen, an EInOutError (its Reason, the PDVKIT_OPEN_* value, and ErrorCode, the
  system's error). A TPinPad is used by one thread at a time, as the pad handle it holds, but for
  Cancel, which another thread may call while a command runs.

  The library: pdvkit.dll on Windows (the 32-bit DLL for a 32-bit program, the 64-bit one for a
  64-bit program), libpdvkit.so.0 elsewhere. By default it is linked: Free Pascal on Linux links a
  program with -lpdvkit, so building needs the development link libpdvkit.so (the libpdvkit-dev
  package, or -Fl naming the build's src/exports), and running the program needs libpdvkit.so.0;
  a Windows program does not start without pdvkit.dll. With PDVKIT_DYNAMIC defined (-dPDVKIT_DYNAMIC,
  or the project's conditional defines) the library is loaded at the first call instead, from
  PdvkitLibraryFile: building needs no library, and a program without it runs until that call,
  which raises EPdvkitLibrary (PdvkitLoaded asks first, without raising).

  The unit sets no mode of its own; under Free Pascal it turns on what it needs (classes,
  exceptions, Result, long strings) in whichever mode the program compiles it.

  The contract of each routine is in the C headers, <pdvkit/pdvkit.h>. }
unit pdvkit;

{$IFDEF FPC}
  { Free Pascal's SysUtils is written for AnsiString: with UnicodeString the messages and numbers
    of this unit cross between the two. Data texts cross as Latin-1, explicitly. }
  {$WARN 4104 OFF}
  {$WARN 4105 OFF}
  {$MODESWITCH CLASS}
  {$MODESWITCH EXCEPTIONS}
  {$MODESWITCH RESULT}
  {$MODESWITCH OUT}
  {$H+}
{$ENDIF}

interface

uses
  SysUtils;

const
{$IFDEF MSWINDOWS}
  PdvkitLibrary = 'pdvkit.dll';
{$ELSE}
  PdvkitLibrary = 'libpdvkit.so.0';
{$ENDIF}

  { PIN pad status values. }
  ppOk = $0000;
  ppCancelled = $3010;
  ppWriteFailed = $3008;
  ppNoAnswer = $3009;
  ppNakReceived = $3201;

  { The longest command a pad takes and the longest answer it gives, in characters. }
  PDVKIT_PP_COMMAND_MAX = 509;
  PDVKIT_PP_ANSWER_MAX = 254;
  { The answer buffer of VerifoneComando and pdvkit_pad_command: the answer and a NUL. }
  PdvkitAnswerSize = PDVKIT_PP_ANSWER_MAX + 1;
  { The layout of pdvkit_amount_layout: 22 characters and a NUL. }
  PdvkitLayoutSize = 23;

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

  { Why pdvkit_amount_layout refused a text (0: it did not). }
  PDVKIT_AMOUNT_NOT_AN_AMOUNT = 1;      { no digit, or not only digits, ',' and '.' }
  PDVKIT_AMOUNT_TWO_COMMAS = 2;         { more than one decimal comma }
  PDVKIT_AMOUNT_DOT_AFTER_COMMA = 3;    { a '.' after the decimal comma }
  PDVKIT_AMOUNT_MISPLACED_DOT = 4;      { a '.' where no thousands group ends }
  PDVKIT_AMOUNT_TWO_DOTS = 5;           { more than one '.' and no decimal comma }
  PDVKIT_AMOUNT_NO_DECIMALS = 6;        { no digit after the decimal separator }
  PDVKIT_AMOUNT_TOO_MANY_DECIMALS = 7;  { more than two decimals }
  PDVKIT_AMOUNT_TOO_LARGE = 8;          { more than fifteen integer digits }

type
  { The text of TPdvkit and TPinPad: UnicodeString where the compiler has it, so that their texts
    cross as Latin-1 whatever mode the program is compiled in (a program's mode reaches only its
    own file, never this unit); string where it has not (Delphi 7). }
{$IF DECLARED(UnicodeString)}
  TPdvkitText = UnicodeString;
{$ELSE}
  TPdvkitText = string;
{$IFEND}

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

  { The library did not load, or has no such function (with PDVKIT_DYNAMIC). }
  EPdvkitLibrary = class(Exception);

  { An exchange with the pad ended in a status other than ppOk. }
  EPinPad = class(Exception)
  private
    FStatus: Word;
  public
    constructor CreateStatus(AStatus: Word; const ACommand: string);
    { ppWriteFailed, ppNoAnswer or ppNakReceived. }
    property Status: Word read FStatus;
  end;

  { A pad did not open: Reason is the PDVKIT_OPEN_* value, ErrorCode the system's error (errno on
    Linux, GetLastError on Windows; 0 when there is none), Message the library's, one line. }
  EPinPadOpen = class(EInOutError)
  private
    FReason: Integer;
  public
    constructor CreateReason(AReason: Integer; ASystemError: LongInt; const AMessage: string);
    property Reason: Integer read FReason;
  end;

  { The retail routines for string: amounts as an operator types them, CPF and CNPJ. }
  TPdvkit = class
  public
    { The library's version, 'X.Y.Z'. }
    class function Version: TPdvkitText;
    { The amount in words, without the library's trailing blank: '1234,56', '1234.56' and
      '1.234,56' alike give 'UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS
      CENTAVOS'; zero gives ''. EConvertError when the library refuses the text. }
    class function Extenso(const Amount: TPdvkitText): TPdvkitText; overload;
    { The same for a Currency: EConvertError when it is negative or has more than two decimals. }
    class function Extenso(Amount: Currency): TPdvkitText; overload;
    { The amount laid out for display: '0012345,67' gives '12.345,67'. EConvertError past 19
      characters. }
    class function FormatAmount(const Text: TPdvkitText): TPdvkitText;
    { The amount as fixed-width digits: EditAmount('12,3', 13, 2) gives '000000000001230'.
      EConvertError when it does not edit, or for a width outside 0 to 255. }
    class function EditAmount(const Text: TPdvkitText;
      IntegerWidth, Decimals: LongInt): TPdvkitText;
    { True when the amount edits with Decimals decimals and lies within Low to High, both in the
      smallest unit (with two decimals, 1,00 to 50,00 is 100 to 5000). }
    class function AmountInRange(const Text: TPdvkitText; Decimals: LongInt;
      Low, High: Double): Boolean;
    { A valid CPF as typed; a CNPJ gives False. }
    class function IsValidCpf(const Number: TPdvkitText): Boolean;
    { A valid CNPJ as typed, the alphanumeric one included; a CPF gives False. }
    class function IsValidCnpj(const Number: TPdvkitText): Boolean;
    { A valid CPF or CNPJ as typed. }
    class function IsValidDocument(const Number: TPdvkitText): Boolean;
  end;

  { A PIN pad on a serial port, open until Free. }
  TPinPad = class
  private
    FPad: PPdvkitPad;
    FName: TPdvkitText;
    FRunning: LongInt;  { 1 while Command is in the library }
  public
    { Takes over a pad that pdvkit_pad_open or pdvkit_pad_open_device gave (not nil): Free
      closes it. }
    constructor Create(APad: PPdvkitPad; const AName: TPdvkitText);
    { The pad on COM port Port (1 is COM1; on Linux the device named by PDVKIT_COM<n>, else
      /dev/ttyS<n-1>). EPinPadOpen when it does not open. }
    class function Open(Port: Integer): TPinPad; overload;
    { The pad on a device: a tty path or COM<n> on Linux, COM<n> on Windows. EPinPadOpen when it
      does not open. }
    class function Open(const Device: TPdvkitText): TPinPad; overload;
    { Sends Text (at most PDVKIT_PP_COMMAND_MAX characters) and returns the answer, waiting up
      to TimeoutMs for it to begin ($FFFFFFFF: no limit; 0 reads no answer and returns '').
      EPinPad on any status but ppOk; ppCancelled when Cancel or Free on another thread ended it. }
    function Command(const Text: TPdvkitText; TimeoutMs: Cardinal): TPdvkitText;
    { Cancels the Command that runs on another thread, and returns once it has returned: the
      library's cancel, every 10 ms, since one that comes before the command has begun is not
      kept. Within about 20 ms while the command waits; a packet on its way to the line is first
      sent whole. With no command running it does nothing, and nothing is kept for the next one.
      It may run while the TPinPad exists, not during or after its Free. }
    procedure Cancel;
    { Cancels a Command running on another thread first, then closes the pad. }
    destructor Destroy; override;
    { The library's handle, for the plain functions. }
    property Pad: PPdvkitPad read FPad;
    { 'COM5' or the device's name, as opened. }
    property Name: TPdvkitText read FName;
  end;

var
  { The library that PDVKIT_DYNAMIC loads at the first call: a name the system's loader finds, or
    a path. Set it before that call. }
  PdvkitLibraryFile: string = PdvkitLibrary;

{ True when the library is there: with PDVKIT_DYNAMIC it is loaded now if it was not; without,
  it was linked and this is always True. Never raises. }
function PdvkitLoaded: Boolean;

{ String primitives (text.h) }
procedure StrIns(Text: PAnsiChar; Position: Byte; Insert: PAnsiChar); cdecl;
procedure StrDel(Text: PAnsiChar; Position: Byte; Count: Byte); cdecl;
function StrPos(Text: PAnsiChar; C: AnsiChar): LongInt; cdecl; overload;
procedure RTrim(Text: PAnsiChar; C: AnsiChar); cdecl; overload;
procedure LTrim(Text: PAnsiChar; C: AnsiChar); cdecl; overload;
procedure Trim(Text: PAnsiChar; C: AnsiChar); cdecl; overload;
function StrBlank(Text: PAnsiChar): LongInt; cdecl; overload;
procedure StrChange(Text: PAnsiChar; From: AnsiChar; ToChar: AnsiChar); cdecl; overload;
function StrNum(Text: PAnsiChar): LongInt; cdecl; overload;
function StrPrintable(Text: PAnsiChar): LongInt; cdecl; overload;
procedure Chr2Str(Destination: PAnsiChar; Field: PAnsiChar; Len: Byte); cdecl;
function Chr2Int(Field: PAnsiChar; Len: Byte): LongInt; cdecl;

{ CPF and CNPJ check digits (taxpayer.h): 1 invalid, 0 valid }
function chk_cpf(Text: PAnsiChar): LongInt; cdecl; overload;
function chk_cgc(Text: PAnsiChar): LongInt; cdecl; overload;
function ErroCNPJCPF(Text: PAnsiChar): LongInt; cdecl; overload;
function ErroCNPJCPFAlfa(Text: PAnsiChar): LongInt; cdecl; overload;

{ Hex, BCD and bit flags (hexbcd.h) }
procedure ASC2Bin(Destination: PByte; Text: PAnsiChar; Count: LongInt); cdecl;
procedure Bin2ASC(Destination: PAnsiChar; Bytes: PByte; Count: LongInt); cdecl;
procedure Str2BCD(Text: PAnsiChar; var PackedLength: Byte); cdecl;
procedure BCD2Str(Buffer: PAnsiChar; Count: Byte); cdecl;
function isON(Bitmap: PByte; Flag: LongInt): LongInt; cdecl;

{ Host utilities (host.h) }
procedure StuffKbd(Text: PAnsiChar); cdecl;
procedure Scramble(First: PAnsiChar; Second: PAnsiChar; var Value: Cardinal); cdecl;

{ Money amounts (money.h) }
function EditValor(Output: PAnsiChar; Text: PAnsiChar; IntegerWidth: Byte;
  DecimalWidth: Byte): LongInt; cdecl; overload;
function TstValor(Text: PAnsiChar; DecimalWidth: Byte; LowBound: Double;
  HighBound: Double): LongInt; cdecl; overload;
function OutOfRange(Value: Double; LowBound: Double; HighBound: Double): LongInt; cdecl;
function Format(Text: PAnsiChar): PAnsiChar; cdecl; overload;
function FormatValor(Text: PAnsiChar): PAnsiChar; cdecl; overload;
function Extenso(Layout: PAnsiChar): PAnsiChar; cdecl; overload;
function pdvkit_amount_layout(Text: PAnsiChar; Layout: PAnsiChar): LongInt; cdecl; overload;

{ The PIN pad, one current pad per process (pinpad.h) }
function IsNT: LongInt; cdecl;
function LRC(DataLength: Cardinal; Data: PAnsiChar): AnsiChar; cdecl;
function VerifoneOpen(PortNumber: LongInt): Pointer; cdecl;
function VerifoneComando(Command: PAnsiChar; Answer: PAnsiChar; TimeoutMs: Cardinal;
  var AnswerLength: Byte): Word; cdecl;
procedure VerifoneClose; cdecl;

{ The PIN pad through a handle, several at once, and the version (pad_handle.h) }
function pdvkit_pad_open(Port: LongInt): PPdvkitPad; cdecl;
function pdvkit_pad_command(Pad: PPdvkitPad; Command: PAnsiChar; Answer: PAnsiChar;
  TimeoutMs: Cardinal; var AnswerLength: Byte): Word; cdecl; overload;
procedure pdvkit_pad_close(Pad: PPdvkitPad); cdecl;
function pdvkit_version: PAnsiChar; cdecl;
{ Cancels the command that runs on Pad, or on the flat functions' pad, from another thread or a
  signal handler; a cancel when no command runs does nothing (pad_handle.h, pinpad.h). }
procedure pdvkit_pad_cancel(Pad: PPdvkitPad); cdecl;
procedure pdvkit_cancel_current; cdecl;

{ A pad opened by device name, why an open failed on this thread (the message is UTF-8), and the
  trace file from inside the program; names and paths in the ANSI code page on Windows
  (pad_handle.h) }
function pdvkit_pad_open_device(Device: PAnsiChar): PPdvkitPad; cdecl;
function pdvkit_open_error(Message: PAnsiChar; Size: Cardinal): LongInt; cdecl;
function pdvkit_open_system_error: LongInt; cdecl;
function pdvkit_trace_to(Path: PAnsiChar): LongInt; cdecl;

{ The serial ports of the machine (ports.h) }
function pdvkit_ports: PPdvkitPortList; cdecl;
function pdvkit_ports_count(List: PPdvkitPortList): Cardinal; cdecl;
function pdvkit_ports_field(List: PPdvkitPortList; Index: Cardinal; Field: PAnsiChar): PAnsiChar;
  cdecl;
procedure pdvkit_ports_free(List: PPdvkitPortList); cdecl;

{ The serial ports there are now, ordered by device name (COM2 before COM10), without opening any;
  an empty array when there are none or the library had no memory for the list. }
function PdvkitListPorts: TPdvkitPortArray;

{$IF DECLARED(UnicodeString)}
{ The text routines for UnicodeString, through Latin-1 (see the top of the unit). The in-place
  ones edit the variable. }
function StrPos(const Text: UnicodeString; C: WideChar): LongInt; overload;
procedure RTrim(var Text: UnicodeString; C: WideChar); overload;
procedure LTrim(var Text: UnicodeString; C: WideChar); overload;
procedure Trim(var Text: UnicodeString; C: WideChar); overload;
function StrBlank(const Text: UnicodeString): LongInt; overload;
procedure StrChange(var Text: UnicodeString; From: WideChar; ToChar: WideChar); overload;
function StrNum(const Text: UnicodeString): LongInt; overload;
function StrPrintable(const Text: UnicodeString): LongInt; overload;
function chk_cpf(const Text: UnicodeString): LongInt; overload;
function chk_cgc(const Text: UnicodeString): LongInt; overload;
function ErroCNPJCPF(const Text: UnicodeString): LongInt; overload;
function ErroCNPJCPFAlfa(const Text: UnicodeString): LongInt; overload;
function EditValor(out Output: UnicodeString; const Text: UnicodeString; IntegerWidth: Byte;
  DecimalWidth: Byte): LongInt; overload;
function TstValor(const Text: UnicodeString; DecimalWidth: Byte; LowBound: Double;
  HighBound: Double): LongInt; overload;
function Format(const Text: UnicodeString): UnicodeString; overload;
function FormatValor(const Text: UnicodeString): UnicodeString; overload;
function Extenso(const Layout: UnicodeString): UnicodeString; overload;
function pdvkit_amount_layout(const Text: UnicodeString; out Layout: UnicodeString): LongInt;
  overload;
function pdvkit_pad_command(Pad: PPdvkitPad; const Command: UnicodeString;
  out Answer: UnicodeString; TimeoutMs: Cardinal): Word; overload;
{$IFEND}

implementation

{$IFDEF PDVKIT_DYNAMIC}
uses
{$IFDEF FPC}
  dynlibs;
{$ELSE}
  Windows;
{$ENDIF}

var
{$IFDEF FPC}
  LibraryHandle: TLibHandle = NilHandle;
{$ELSE}
  LibraryHandle: HMODULE = 0;
{$ENDIF}

function PdvkitLoaded: Boolean;
begin
{$IFDEF FPC}
  if LibraryHandle = NilHandle then
    LibraryHandle := LoadLibrary(PdvkitLibraryFile);
  Result := LibraryHandle <> NilHandle;
{$ELSE}
  if LibraryHandle = 0 then
    LibraryHandle := LoadLibrary(PChar(PdvkitLibraryFile));
  Result := LibraryHandle <> 0;
{$ENDIF}
end;

{ The library's function Name, loading the library first; EPdvkitLibrary when either is not
  there. Two threads that meet here load the same library and find the same address. }
function Entry(const Name: AnsiString): Pointer;
begin
  if not PdvkitLoaded then
    raise EPdvkitLibrary.Create('pdvkit: the library ' + PdvkitLibraryFile +
      ' did not load (it is needed from the first call of ' + string(Name) + ')');
{$IFDEF FPC}
  Result := GetProcedureAddress(LibraryHandle, Name);
{$ELSE}
  Result := GetProcAddress(LibraryHandle, PAnsiChar(Name));
{$ENDIF}
  if Result = nil then
    raise EPdvkitLibrary.Create('pdvkit: ' + PdvkitLibraryFile + ' has no function ' +
      string(Name) + ' (an older library?)');
end;

{ Fills Slot, a function variable, at its first use. }
procedure Bind(var Slot; const Name: AnsiString);
begin
  if Pointer(Slot) = nil then
    Pointer(Slot) := Entry(Name);
end;

var
  DynStrIns: procedure(Text: PAnsiChar; Position: Byte; Insert: PAnsiChar); cdecl;
  DynStrDel: procedure(Text: PAnsiChar; Position: Byte; Count: Byte); cdecl;
  DynStrPos: function(Text: PAnsiChar; C: AnsiChar): LongInt; cdecl;
  DynRTrim: procedure(Text: PAnsiChar; C: AnsiChar); cdecl;
  DynLTrim: procedure(Text: PAnsiChar; C: AnsiChar); cdecl;
  DynTrim: procedure(Text: PAnsiChar; C: AnsiChar); cdecl;
  DynStrBlank: function(Text: PAnsiChar): LongInt; cdecl;
  DynStrChange: procedure(Text: PAnsiChar; From: AnsiChar; ToChar: AnsiChar); cdecl;
  DynStrNum: function(Text: PAnsiChar): LongInt; cdecl;
  DynStrPrintable: function(Text: PAnsiChar): LongInt; cdecl;
  DynChr2Str: procedure(Destination: PAnsiChar; Field: PAnsiChar; Len: Byte); cdecl;
  DynChr2Int: function(Field: PAnsiChar; Len: Byte): LongInt; cdecl;
  Dynchk_cpf: function(Text: PAnsiChar): LongInt; cdecl;
  Dynchk_cgc: function(Text: PAnsiChar): LongInt; cdecl;
  DynErroCNPJCPF: function(Text: PAnsiChar): LongInt; cdecl;
  DynErroCNPJCPFAlfa: function(Text: PAnsiChar): LongInt; cdecl;
  DynASC2Bin: procedure(Destination: PByte; Text: PAnsiChar; Count: LongInt); cdecl;
  DynBin2ASC: procedure(Destination: PAnsiChar; Bytes: PByte; Count: LongInt); cdecl;
  DynStr2BCD: procedure(Text: PAnsiChar; var PackedLength: Byte); cdecl;
  DynBCD2Str: procedure(Buffer: PAnsiChar; Count: Byte); cdecl;
  DynisON: function(Bitmap: PByte; Flag: LongInt): LongInt; cdecl;
  DynStuffKbd: procedure(Text: PAnsiChar); cdecl;
  DynScramble: procedure(First: PAnsiChar; Second: PAnsiChar; var Value: Cardinal); cdecl;
  DynEditValor: function(Output: PAnsiChar; Text: PAnsiChar; IntegerWidth: Byte;
    DecimalWidth: Byte): LongInt; cdecl;
  DynTstValor: function(Text: PAnsiChar; DecimalWidth: Byte; LowBound: Double;
    HighBound: Double): LongInt; cdecl;
  DynOutOfRange: function(Value: Double; LowBound: Double; HighBound: Double): LongInt; cdecl;
  DynFormat: function(Text: PAnsiChar): PAnsiChar; cdecl;
  DynFormatValor: function(Text: PAnsiChar): PAnsiChar; cdecl;
  DynExtenso: function(Layout: PAnsiChar): PAnsiChar; cdecl;
  Dynpdvkit_amount_layout: function(Text: PAnsiChar; Layout: PAnsiChar): LongInt; cdecl;
  DynIsNT: function: LongInt; cdecl;
  DynLRC: function(DataLength: Cardinal; Data: PAnsiChar): AnsiChar; cdecl;
  DynVerifoneOpen: function(PortNumber: LongInt): Pointer; cdecl;
  DynVerifoneComando: function(Command: PAnsiChar; Answer: PAnsiChar; TimeoutMs: Cardinal;
    var AnswerLength: Byte): Word; cdecl;
  DynVerifoneClose: procedure; cdecl;
  Dynpdvkit_pad_open: function(Port: LongInt): PPdvkitPad; cdecl;
  Dynpdvkit_pad_command: function(Pad: PPdvkitPad; Command: PAnsiChar; Answer: PAnsiChar;
    TimeoutMs: Cardinal; var AnswerLength: Byte): Word; cdecl;
  Dynpdvkit_pad_close: procedure(Pad: PPdvkitPad); cdecl;
  Dynpdvkit_pad_cancel: procedure(Pad: PPdvkitPad); cdecl;
  Dynpdvkit_cancel_current: procedure; cdecl;
  Dynpdvkit_version: function: PAnsiChar; cdecl;
  Dynpdvkit_pad_open_device: function(Device: PAnsiChar): PPdvkitPad; cdecl;
  Dynpdvkit_open_error: function(Message: PAnsiChar; Size: Cardinal): LongInt; cdecl;
  Dynpdvkit_open_system_error: function: LongInt; cdecl;
  Dynpdvkit_trace_to: function(Path: PAnsiChar): LongInt; cdecl;
  Dynpdvkit_ports: function: PPdvkitPortList; cdecl;
  Dynpdvkit_ports_count: function(List: PPdvkitPortList): Cardinal; cdecl;
  Dynpdvkit_ports_field: function(List: PPdvkitPortList; Index: Cardinal;
    Field: PAnsiChar): PAnsiChar; cdecl;
  Dynpdvkit_ports_free: procedure(List: PPdvkitPortList); cdecl;

procedure StrIns(Text: PAnsiChar; Position: Byte; Insert: PAnsiChar); cdecl;
begin
  Bind(DynStrIns, 'StrIns');
  DynStrIns(Text, Position, Insert);
end;

procedure StrDel(Text: PAnsiChar; Position: Byte; Count: Byte); cdecl;
begin
  Bind(DynStrDel, 'StrDel');
  DynStrDel(Text, Position, Count);
end;

function StrPos(Text: PAnsiChar; C: AnsiChar): LongInt; cdecl; overload;
begin
  Bind(DynStrPos, 'StrPos');
  Result := DynStrPos(Text, C);
end;

procedure RTrim(Text: PAnsiChar; C: AnsiChar); cdecl; overload;
begin
  Bind(DynRTrim, 'RTrim');
  DynRTrim(Text, C);
end;

procedure LTrim(Text: PAnsiChar; C: AnsiChar); cdecl; overload;
begin
  Bind(DynLTrim, 'LTrim');
  DynLTrim(Text, C);
end;

procedure Trim(Text: PAnsiChar; C: AnsiChar); cdecl; overload;
begin
  Bind(DynTrim, 'Trim');
  DynTrim(Text, C);
end;

function StrBlank(Text: PAnsiChar): LongInt; cdecl; overload;
begin
  Bind(DynStrBlank, 'StrBlank');
  Result := DynStrBlank(Text);
end;

procedure StrChange(Text: PAnsiChar; From: AnsiChar; ToChar: AnsiChar); cdecl; overload;
begin
  Bind(DynStrChange, 'StrChange');
  DynStrChange(Text, From, ToChar);
end;

function StrNum(Text: PAnsiChar): LongInt; cdecl; overload;
begin
  Bind(DynStrNum, 'StrNum');
  Result := DynStrNum(Text);
end;

function StrPrintable(Text: PAnsiChar): LongInt; cdecl; overload;
begin
  Bind(DynStrPrintable, 'StrPrintable');
  Result := DynStrPrintable(Text);
end;

procedure Chr2Str(Destination: PAnsiChar; Field: PAnsiChar; Len: Byte); cdecl;
begin
  Bind(DynChr2Str, 'Chr2Str');
  DynChr2Str(Destination, Field, Len);
end;

function Chr2Int(Field: PAnsiChar; Len: Byte): LongInt; cdecl;
begin
  Bind(DynChr2Int, 'Chr2Int');
  Result := DynChr2Int(Field, Len);
end;

function chk_cpf(Text: PAnsiChar): LongInt; cdecl; overload;
begin
  Bind(Dynchk_cpf, 'chk_cpf');
  Result := Dynchk_cpf(Text);
end;

function chk_cgc(Text: PAnsiChar): LongInt; cdecl; overload;
begin
  Bind(Dynchk_cgc, 'chk_cgc');
  Result := Dynchk_cgc(Text);
end;

function ErroCNPJCPF(Text: PAnsiChar): LongInt; cdecl; overload;
begin
  Bind(DynErroCNPJCPF, 'ErroCNPJCPF');
  Result := DynErroCNPJCPF(Text);
end;

function ErroCNPJCPFAlfa(Text: PAnsiChar): LongInt; cdecl; overload;
begin
  Bind(DynErroCNPJCPFAlfa, 'ErroCNPJCPFAlfa');
  Result := DynErroCNPJCPFAlfa(Text);
end;

procedure ASC2Bin(Destination: PByte; Text: PAnsiChar; Count: LongInt); cdecl;
begin
  Bind(DynASC2Bin, 'ASC2Bin');
  DynASC2Bin(Destination, Text, Count);
end;

procedure Bin2ASC(Destination: PAnsiChar; Bytes: PByte; Count: LongInt); cdecl;
begin
  Bind(DynBin2ASC, 'Bin2ASC');
  DynBin2ASC(Destination, Bytes, Count);
end;

procedure Str2BCD(Text: PAnsiChar; var PackedLength: Byte); cdecl;
begin
  Bind(DynStr2BCD, 'Str2BCD');
  DynStr2BCD(Text, PackedLength);
end;

procedure BCD2Str(Buffer: PAnsiChar; Count: Byte); cdecl;
begin
  Bind(DynBCD2Str, 'BCD2Str');
  DynBCD2Str(Buffer, Count);
end;

function isON(Bitmap: PByte; Flag: LongInt): LongInt; cdecl;
begin
  Bind(DynisON, 'isON');
  Result := DynisON(Bitmap, Flag);
end;

procedure StuffKbd(Text: PAnsiChar); cdecl;
begin
  Bind(DynStuffKbd, 'StuffKbd');
  DynStuffKbd(Text);
end;

procedure Scramble(First: PAnsiChar; Second: PAnsiChar; var Value: Cardinal); cdecl;
begin
  Bind(DynScramble, 'Scramble');
  DynScramble(First, Second, Value);
end;

function EditValor(Output: PAnsiChar; Text: PAnsiChar; IntegerWidth: Byte;
  DecimalWidth: Byte): LongInt; cdecl; overload;
begin
  Bind(DynEditValor, 'EditValor');
  Result := DynEditValor(Output, Text, IntegerWidth, DecimalWidth);
end;

function TstValor(Text: PAnsiChar; DecimalWidth: Byte; LowBound: Double;
  HighBound: Double): LongInt; cdecl; overload;
begin
  Bind(DynTstValor, 'TstValor');
  Result := DynTstValor(Text, DecimalWidth, LowBound, HighBound);
end;

function OutOfRange(Value: Double; LowBound: Double; HighBound: Double): LongInt; cdecl;
begin
  Bind(DynOutOfRange, 'OutOfRange');
  Result := DynOutOfRange(Value, LowBound, HighBound);
end;

function Format(Text: PAnsiChar): PAnsiChar; cdecl; overload;
begin
  Bind(DynFormat, 'Format');
  Result := DynFormat(Text);
end;

function FormatValor(Text: PAnsiChar): PAnsiChar; cdecl; overload;
begin
  Bind(DynFormatValor, 'FormatValor');
  Result := DynFormatValor(Text);
end;

function Extenso(Layout: PAnsiChar): PAnsiChar; cdecl; overload;
begin
  Bind(DynExtenso, 'Extenso');
  Result := DynExtenso(Layout);
end;

function pdvkit_amount_layout(Text: PAnsiChar; Layout: PAnsiChar): LongInt; cdecl; overload;
begin
  Bind(Dynpdvkit_amount_layout, 'pdvkit_amount_layout');
  Result := Dynpdvkit_amount_layout(Text, Layout);
end;

function IsNT: LongInt; cdecl;
begin
  Bind(DynIsNT, 'IsNT');
  Result := DynIsNT();
end;

function LRC(DataLength: Cardinal; Data: PAnsiChar): AnsiChar; cdecl;
begin
  Bind(DynLRC, 'LRC');
  Result := DynLRC(DataLength, Data);
end;

function VerifoneOpen(PortNumber: LongInt): Pointer; cdecl;
begin
  Bind(DynVerifoneOpen, 'VerifoneOpen');
  Result := DynVerifoneOpen(PortNumber);
end;

function VerifoneComando(Command: PAnsiChar; Answer: PAnsiChar; TimeoutMs: Cardinal;
  var AnswerLength: Byte): Word; cdecl;
begin
  Bind(DynVerifoneComando, 'VerifoneComando');
  Result := DynVerifoneComando(Command, Answer, TimeoutMs, AnswerLength);
end;

procedure VerifoneClose; cdecl;
begin
  Bind(DynVerifoneClose, 'VerifoneClose');
  DynVerifoneClose();
end;

function pdvkit_pad_open(Port: LongInt): PPdvkitPad; cdecl;
begin
  Bind(Dynpdvkit_pad_open, 'pdvkit_pad_open');
  Result := Dynpdvkit_pad_open(Port);
end;

function pdvkit_pad_command(Pad: PPdvkitPad; Command: PAnsiChar; Answer: PAnsiChar;
  TimeoutMs: Cardinal; var AnswerLength: Byte): Word; cdecl; overload;
begin
  Bind(Dynpdvkit_pad_command, 'pdvkit_pad_command');
  Result := Dynpdvkit_pad_command(Pad, Command, Answer, TimeoutMs, AnswerLength);
end;

procedure pdvkit_pad_close(Pad: PPdvkitPad); cdecl;
begin
  Bind(Dynpdvkit_pad_close, 'pdvkit_pad_close');
  Dynpdvkit_pad_close(Pad);
end;

procedure pdvkit_pad_cancel(Pad: PPdvkitPad); cdecl;
begin
  Bind(Dynpdvkit_pad_cancel, 'pdvkit_pad_cancel');
  Dynpdvkit_pad_cancel(Pad);
end;

procedure pdvkit_cancel_current; cdecl;
begin
  Bind(Dynpdvkit_cancel_current, 'pdvkit_cancel_current');
  Dynpdvkit_cancel_current();
end;

function pdvkit_version: PAnsiChar; cdecl;
begin
  Bind(Dynpdvkit_version, 'pdvkit_version');
  Result := Dynpdvkit_version();
end;

function pdvkit_pad_open_device(Device: PAnsiChar): PPdvkitPad; cdecl;
begin
  Bind(Dynpdvkit_pad_open_device, 'pdvkit_pad_open_device');
  Result := Dynpdvkit_pad_open_device(Device);
end;

function pdvkit_open_error(Message: PAnsiChar; Size: Cardinal): LongInt; cdecl;
begin
  Bind(Dynpdvkit_open_error, 'pdvkit_open_error');
  Result := Dynpdvkit_open_error(Message, Size);
end;

function pdvkit_open_system_error: LongInt; cdecl;
begin
  Bind(Dynpdvkit_open_system_error, 'pdvkit_open_system_error');
  Result := Dynpdvkit_open_system_error();
end;

function pdvkit_trace_to(Path: PAnsiChar): LongInt; cdecl;
begin
  Bind(Dynpdvkit_trace_to, 'pdvkit_trace_to');
  Result := Dynpdvkit_trace_to(Path);
end;

function pdvkit_ports: PPdvkitPortList; cdecl;
begin
  Bind(Dynpdvkit_ports, 'pdvkit_ports');
  Result := Dynpdvkit_ports();
end;

function pdvkit_ports_count(List: PPdvkitPortList): Cardinal; cdecl;
begin
  Bind(Dynpdvkit_ports_count, 'pdvkit_ports_count');
  Result := Dynpdvkit_ports_count(List);
end;

function pdvkit_ports_field(List: PPdvkitPortList; Index: Cardinal; Field: PAnsiChar): PAnsiChar;
  cdecl;
begin
  Bind(Dynpdvkit_ports_field, 'pdvkit_ports_field');
  Result := Dynpdvkit_ports_field(List, Index, Field);
end;

procedure pdvkit_ports_free(List: PPdvkitPortList); cdecl;
begin
  Bind(Dynpdvkit_ports_free, 'pdvkit_ports_free');
  Dynpdvkit_ports_free(List);
end;
{$ELSE}

function PdvkitLoaded: Boolean;
begin
  Result := True;
end;

{ String primitives (text.h) }
procedure StrIns(Text: PAnsiChar; Position: Byte; Insert: PAnsiChar); cdecl;
  external PdvkitLibrary name 'StrIns';
procedure StrDel(Text: PAnsiChar; Position: Byte; Count: Byte); cdecl;
  external PdvkitLibrary name 'StrDel';
function StrPos(Text: PAnsiChar; C: AnsiChar): LongInt; cdecl; overload;
  external PdvkitLibrary name 'StrPos';
procedure RTrim(Text: PAnsiChar; C: AnsiChar); cdecl; overload; external PdvkitLibrary name 'RTrim';
procedure LTrim(Text: PAnsiChar; C: AnsiChar); cdecl; overload; external PdvkitLibrary name 'LTrim';
procedure Trim(Text: PAnsiChar; C: AnsiChar); cdecl; overload; external PdvkitLibrary name 'Trim';
function StrBlank(Text: PAnsiChar): LongInt; cdecl; overload;
  external PdvkitLibrary name 'StrBlank';
procedure StrChange(Text: PAnsiChar; From: AnsiChar; ToChar: AnsiChar); cdecl; overload;
  external PdvkitLibrary name 'StrChange';
function StrNum(Text: PAnsiChar): LongInt; cdecl; overload; external PdvkitLibrary name 'StrNum';
function StrPrintable(Text: PAnsiChar): LongInt; cdecl; overload;
  external PdvkitLibrary name 'StrPrintable';
procedure Chr2Str(Destination: PAnsiChar; Field: PAnsiChar; Len: Byte); cdecl;
  external PdvkitLibrary name 'Chr2Str';
function Chr2Int(Field: PAnsiChar; Len: Byte): LongInt; cdecl;
  external PdvkitLibrary name 'Chr2Int';

{ CPF and CNPJ check digits (taxpayer.h): 1 invalid, 0 valid }
function chk_cpf(Text: PAnsiChar): LongInt; cdecl; overload; external PdvkitLibrary name 'chk_cpf';
function chk_cgc(Text: PAnsiChar): LongInt; cdecl; overload; external PdvkitLibrary name 'chk_cgc';
function ErroCNPJCPF(Text: PAnsiChar): LongInt; cdecl; overload;
  external PdvkitLibrary name 'ErroCNPJCPF';
function ErroCNPJCPFAlfa(Text: PAnsiChar): LongInt; cdecl; overload;
  external PdvkitLibrary name 'ErroCNPJCPFAlfa';

{ Hex, BCD and bit flags (hexbcd.h) }
procedure ASC2Bin(Destination: PByte; Text: PAnsiChar; Count: LongInt); cdecl;
  external PdvkitLibrary name 'ASC2Bin';
procedure Bin2ASC(Destination: PAnsiChar; Bytes: PByte; Count: LongInt); cdecl;
  external PdvkitLibrary name 'Bin2ASC';
procedure Str2BCD(Text: PAnsiChar; var PackedLength: Byte); cdecl;
  external PdvkitLibrary name 'Str2BCD';
procedure BCD2Str(Buffer: PAnsiChar; Count: Byte); cdecl; external PdvkitLibrary name 'BCD2Str';
function isON(Bitmap: PByte; Flag: LongInt): LongInt; cdecl; external PdvkitLibrary name 'isON';

{ Host utilities (host.h) }
procedure StuffKbd(Text: PAnsiChar); cdecl; external PdvkitLibrary name 'StuffKbd';
procedure Scramble(First: PAnsiChar; Second: PAnsiChar; var Value: Cardinal); cdecl;
  external PdvkitLibrary name 'Scramble';

{ Money amounts (money.h) }
function EditValor(Output: PAnsiChar; Text: PAnsiChar; IntegerWidth: Byte;
  DecimalWidth: Byte): LongInt; cdecl; overload; external PdvkitLibrary name 'EditValor';
function TstValor(Text: PAnsiChar; DecimalWidth: Byte; LowBound: Double;
  HighBound: Double): LongInt; cdecl; overload; external PdvkitLibrary name 'TstValor';
function OutOfRange(Value: Double; LowBound: Double; HighBound: Double): LongInt; cdecl;
  external PdvkitLibrary name 'OutOfRange';
function Format(Text: PAnsiChar): PAnsiChar; cdecl; overload; external PdvkitLibrary name 'Format';
function FormatValor(Text: PAnsiChar): PAnsiChar; cdecl; overload;
  external PdvkitLibrary name 'FormatValor';
function Extenso(Layout: PAnsiChar): PAnsiChar; cdecl; overload;
  external PdvkitLibrary name 'Extenso';
function pdvkit_amount_layout(Text: PAnsiChar; Layout: PAnsiChar): LongInt; cdecl; overload;
  external PdvkitLibrary name 'pdvkit_amount_layout';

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
  TimeoutMs: Cardinal; var AnswerLength: Byte): Word; cdecl; overload;
  external PdvkitLibrary name 'pdvkit_pad_command';
procedure pdvkit_pad_close(Pad: PPdvkitPad); cdecl; external PdvkitLibrary name 'pdvkit_pad_close';
procedure pdvkit_pad_cancel(Pad: PPdvkitPad); cdecl;
  external PdvkitLibrary name 'pdvkit_pad_cancel';
procedure pdvkit_cancel_current; cdecl; external PdvkitLibrary name 'pdvkit_cancel_current';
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
{$ENDIF}

{ Latin-1 at the boundary, one byte a character. }

procedure RefuseText(const Why: string);
begin
  raise EConvertError.Create('pdvkit: ' + Why);
end;

{$IF DECLARED(UnicodeString)}
function ToLatin1(const Text: UnicodeString): AnsiString;
var
  I: LongInt;
begin
  SetLength(Result, Length(Text));
  for I := 1 to Length(Text) do
  begin
    if (Ord(Text[I]) > $FF) or (Ord(Text[I]) = 0) then
      RefuseText('the text has a character outside Latin-1, or a NUL, at ' + IntToStr(I));
    Result[I] := AnsiChar(Ord(Text[I]));
  end;
end;

function CharToLatin1(C: WideChar): AnsiChar;
begin
  if Ord(C) > $FF then
    RefuseText('a character outside Latin-1');
  Result := AnsiChar(Ord(C));
end;

function FromLatin1(Text: PAnsiChar): UnicodeString;
var
  I, N: LongInt;
begin
  N := 0;
  if Text <> nil then
    while Text[N] <> #0 do
      N := N + 1;
  SetLength(Result, N);
  for I := 1 to N do
    Result[I] := WideChar(Ord(Text[I - 1]));
end;

function StrPos(const Text: UnicodeString; C: WideChar): LongInt;
begin
  Result := StrPos(PAnsiChar(ToLatin1(Text)), CharToLatin1(C));
end;

type
  TInPlaceEdit = (EditRTrim, EditLTrim, EditTrim, EditChange);

{ One in-place routine of the library on a UnicodeString, through a Latin-1 copy. }
procedure EditLatin1(var Text: UnicodeString; Edit: TInPlaceEdit; C, ToChar: WideChar);
var
  Bytes: AnsiString;
begin
  if Text = '' then
    Exit;
  Bytes := ToLatin1(Text);
  case Edit of
    EditRTrim: RTrim(PAnsiChar(Bytes), CharToLatin1(C));
    EditLTrim: LTrim(PAnsiChar(Bytes), CharToLatin1(C));
    EditTrim: Trim(PAnsiChar(Bytes), CharToLatin1(C));
    EditChange: StrChange(PAnsiChar(Bytes), CharToLatin1(C), CharToLatin1(ToChar));
  end;
  Text := FromLatin1(PAnsiChar(Bytes));
end;

procedure RTrim(var Text: UnicodeString; C: WideChar);
begin
  EditLatin1(Text, EditRTrim, C, C);
end;

procedure LTrim(var Text: UnicodeString; C: WideChar);
begin
  EditLatin1(Text, EditLTrim, C, C);
end;

procedure Trim(var Text: UnicodeString; C: WideChar);
begin
  EditLatin1(Text, EditTrim, C, C);
end;

procedure StrChange(var Text: UnicodeString; From: WideChar; ToChar: WideChar);
begin
  EditLatin1(Text, EditChange, From, ToChar);
end;

function StrBlank(const Text: UnicodeString): LongInt;
begin
  Result := StrBlank(PAnsiChar(ToLatin1(Text)));
end;

function StrNum(const Text: UnicodeString): LongInt;
begin
  Result := StrNum(PAnsiChar(ToLatin1(Text)));
end;

function StrPrintable(const Text: UnicodeString): LongInt;
begin
  Result := StrPrintable(PAnsiChar(ToLatin1(Text)));
end;

function chk_cpf(const Text: UnicodeString): LongInt;
begin
  Result := chk_cpf(PAnsiChar(ToLatin1(Text)));
end;

function chk_cgc(const Text: UnicodeString): LongInt;
begin
  Result := chk_cgc(PAnsiChar(ToLatin1(Text)));
end;

function ErroCNPJCPF(const Text: UnicodeString): LongInt;
begin
  Result := ErroCNPJCPF(PAnsiChar(ToLatin1(Text)));
end;

function ErroCNPJCPFAlfa(const Text: UnicodeString): LongInt;
begin
  Result := ErroCNPJCPFAlfa(PAnsiChar(ToLatin1(Text)));
end;

function EditValor(out Output: UnicodeString; const Text: UnicodeString; IntegerWidth: Byte;
  DecimalWidth: Byte): LongInt;
var
  Edited: array[0..31] of AnsiChar; { the longest result is 17 bytes with its NUL }
begin
  Edited[0] := #0;
  Result := EditValor(@Edited[0], PAnsiChar(ToLatin1(Text)), IntegerWidth, DecimalWidth);
  if Result = 0 then
    Output := ''
  else
    Output := FromLatin1(@Edited[0]);
end;

function TstValor(const Text: UnicodeString; DecimalWidth: Byte; LowBound: Double;
  HighBound: Double): LongInt;
begin
  Result := TstValor(PAnsiChar(ToLatin1(Text)), DecimalWidth, LowBound, HighBound);
end;

function Format(const Text: UnicodeString): UnicodeString;
begin
  Result := FromLatin1(Format(PAnsiChar(ToLatin1(Text))));
end;

function FormatValor(const Text: UnicodeString): UnicodeString;
begin
  Result := FromLatin1(FormatValor(PAnsiChar(ToLatin1(Text))));
end;

function Extenso(const Layout: UnicodeString): UnicodeString;
begin
  Result := FromLatin1(Extenso(PAnsiChar(ToLatin1(Layout))));
end;

function pdvkit_amount_layout(const Text: UnicodeString; out Layout: UnicodeString): LongInt;
var
  Laid: array[0..PdvkitLayoutSize - 1] of AnsiChar;
begin
  Laid[0] := #0;
  Result := pdvkit_amount_layout(PAnsiChar(ToLatin1(Text)), @Laid[0]);
  Layout := FromLatin1(@Laid[0]);
end;

function pdvkit_pad_command(Pad: PPdvkitPad; const Command: UnicodeString;
  out Answer: UnicodeString; TimeoutMs: Cardinal): Word;
var
  Buffer: array[0..PdvkitAnswerSize - 1] of AnsiChar;
  AnswerLength: Byte;
begin
  Buffer[0] := #0;
  AnswerLength := 0;
  Result := pdvkit_pad_command(Pad, PAnsiChar(ToLatin1(Command)), @Buffer[0], TimeoutMs,
    AnswerLength);
  if Result = ppOk then
    Answer := FromLatin1(@Buffer[0])
  else
    Answer := '';
end;
{$IFEND}

{ TPdvkitText at the boundary: Latin-1 for UnicodeString, the bytes as they are for an 8-bit
  string (Delphi 7). }
{$IF DECLARED(UnicodeString)}
function BytesOf(const Text: TPdvkitText): AnsiString;
begin
  Result := ToLatin1(Text);
end;

function TextOf(Text: PAnsiChar): TPdvkitText;
begin
  Result := FromLatin1(Text);
end;
{$ELSE}
function BytesOf(const Text: TPdvkitText): AnsiString;
begin
  if Pos(#0, Text) > 0 then
    RefuseText('the text has a NUL');
  Result := Text;
end;

function TextOf(Text: PAnsiChar): TPdvkitText;
begin
  Result := Text;
end;
{$IFEND}

{ The library's UTF-8 message as the unit's string. }
{$IFDEF UNICODE}
function Utf8Text(Text: PAnsiChar): string;
begin
  Result := {$IFDEF FPC}UTF8Decode{$ELSE}UTF8ToString{$ENDIF}(AnsiString(Text));
end;
{$ELSE}
function Utf8Text(Text: PAnsiChar): string;
begin
  Result := Text;
end;
{$ENDIF}

{ EPinPad, EPinPadOpen }

function StatusName(Status: Word): string;
begin
  case Status of
    ppOk: Result := 'ppOk';
    ppCancelled: Result := 'ppCancelled';
    ppWriteFailed: Result := 'ppWriteFailed';
    ppNoAnswer: Result := 'ppNoAnswer';
    ppNakReceived: Result := 'ppNakReceived';
  else
    Result := 'status $' + IntToHex(Status, 4);
  end;
end;

constructor EPinPad.CreateStatus(AStatus: Word; const ACommand: string);
begin
  inherited Create('''' + ACommand + ''': ' + StatusName(AStatus) + ' ($' +
    IntToHex(AStatus, 4) + ')');
  FStatus := AStatus;
end;

constructor EPinPadOpen.CreateReason(AReason: Integer; ASystemError: LongInt;
  const AMessage: string);
begin
  inherited Create(AMessage);
  FReason := AReason;
  ErrorCode := ASystemError;
end;

{ TPdvkit }

class function TPdvkit.Version: TPdvkitText;
begin
  Result := TextOf(pdvkit_version);
end;

{ Why the library's amount reading refused a text, by its PDVKIT_AMOUNT_* reason, in the words
  of the command line. }
function AmountRefusal(const Amount: TPdvkitText; Reason: LongInt): TPdvkitText;
var
  Why: TPdvkitText;
begin
  case Reason of
    PDVKIT_AMOUNT_TWO_COMMAS: Why := 'has more than one decimal comma';
    PDVKIT_AMOUNT_DOT_AFTER_COMMA: Why := 'has a ''.'' after its decimal comma';
    PDVKIT_AMOUNT_MISPLACED_DOT: Why := 'has ''.'' where no thousands group ends';
    PDVKIT_AMOUNT_TWO_DOTS: Why := 'has more than one ''.'' and no decimal comma';
    PDVKIT_AMOUNT_NO_DECIMALS: Why := 'has no digits after its decimal separator';
    PDVKIT_AMOUNT_TOO_MANY_DECIMALS:
      begin
        Result := '''' + Amount + ''' has more than two decimals';
        Exit;
      end;
    PDVKIT_AMOUNT_TOO_LARGE:
      begin
        Result := '''' + Amount + ''' has more than 15 integer digits';
        Exit;
      end;
  else
    Why := 'is not an amount';
  end;
  Result := '''' + Amount + ''' ' + Why + ' (write 1234,56 or 1234.56 or 1.234,56)';
end;

class function TPdvkit.Extenso(const Amount: TPdvkitText): TPdvkitText;
var
  Bytes: AnsiString;
  Layout: array[0..PdvkitLayoutSize - 1] of AnsiChar;
  Refusal: LongInt;
begin
  Bytes := BytesOf(Amount);
  Refusal := pdvkit_amount_layout(PAnsiChar(Bytes), @Layout[0]);
  if Refusal <> 0 then
    raise EConvertError.Create('pdvkit: ' + AmountRefusal(Amount, Refusal));
  Result := TextOf(pdvkit.Extenso(PAnsiChar(@Layout[0])));
  while (Length(Result) > 0) and (Result[Length(Result)] = ' ') do
    SetLength(Result, Length(Result) - 1);
end;

class function TPdvkit.Extenso(Amount: Currency): TPdvkitText;
var
  Scaled, Cents: Int64;
  Decimals: TPdvkitText;
begin
  { A Currency is a 64-bit integer of ten-thousandths, in Free Pascal as in Delphi. }
  Move(Amount, Scaled, SizeOf(Scaled));
  if Scaled < 0 then
    raise EConvertError.Create('pdvkit: a negative amount has no words');
  if Scaled mod 100 <> 0 then
    raise EConvertError.Create('pdvkit: the amount has more than two decimals');
  Cents := Scaled div 100;
  Decimals := IntToStr(Cents mod 100);
  if Length(Decimals) < 2 then
    Decimals := '0' + Decimals;
  Result := Extenso(IntToStr(Cents div 100) + ',' + Decimals);
end;

class function TPdvkit.FormatAmount(const Text: TPdvkitText): TPdvkitText;
var
  Bytes: AnsiString;
begin
  Bytes := BytesOf(Text);
  Result := TextOf(pdvkit.Format(PAnsiChar(Bytes)));
  if Result = '' then
    raise EConvertError.Create('pdvkit: ''' + Text + ''' does not fit the display layout');
end;

class function TPdvkit.EditAmount(const Text: TPdvkitText;
  IntegerWidth, Decimals: LongInt): TPdvkitText;
var
  Bytes: AnsiString;
  Edited: array[0..31] of AnsiChar; { the longest result is 17 bytes with its NUL }
begin
  Bytes := BytesOf(Text);
  { The library takes 8-bit widths and would read 258 as 2: refuse instead. }
  if (IntegerWidth < 0) or (IntegerWidth > 255) or (Decimals < 0) or (Decimals > 255) then
    raise EConvertError.Create('pdvkit: the widths must be 0 to 255');
  if EditValor(@Edited[0], PAnsiChar(Bytes), IntegerWidth, Decimals) = 0 then
    raise EConvertError.Create('pdvkit: ''' + Text + ''' does not edit into ' +
      IntToStr(IntegerWidth) + ' integer and ' + IntToStr(Decimals) + ' decimal places');
  Result := TextOf(@Edited[0]);
end;

class function TPdvkit.AmountInRange(const Text: TPdvkitText; Decimals: LongInt;
  Low, High: Double): Boolean;
var
  Bytes: AnsiString;
begin
  Bytes := BytesOf(Text);
  if (Decimals < 0) or (Decimals > 255) then
    raise EConvertError.Create('pdvkit: the decimals must be 0 to 255');
  Result := TstValor(PAnsiChar(Bytes), Decimals, Low, High) <> 0;
end;

{ What the check digits read of a number as typed: letters and digits. }
function SignificantCount(const Number: TPdvkitText): LongInt;
var
  I: LongInt;
begin
  Result := 0;
  for I := 1 to Length(Number) do
    if ((Number[I] >= '0') and (Number[I] <= '9')) or ((Number[I] >= 'A') and (Number[I] <= 'Z'))
      or ((Number[I] >= 'a') and (Number[I] <= 'z')) then
      Result := Result + 1;
end;

class function TPdvkit.IsValidDocument(const Number: TPdvkitText): Boolean;
var
  Bytes: AnsiString;
begin
  Bytes := BytesOf(Number);
  Result := ErroCNPJCPFAlfa(PAnsiChar(Bytes)) = 0;
end;

class function TPdvkit.IsValidCpf(const Number: TPdvkitText): Boolean;
begin
  Result := IsValidDocument(Number) and (SignificantCount(Number) = 11);
end;

class function TPdvkit.IsValidCnpj(const Number: TPdvkitText): Boolean;
begin
  Result := IsValidDocument(Number) and (SignificantCount(Number) = 14);
end;

{ TPinPad }

constructor TPinPad.Create(APad: PPdvkitPad; const AName: TPdvkitText);
begin
  inherited Create;
  FPad := APad;
  FName := AName;
end;

{ The exception of the open that failed on this thread just now. }
function OpenFailure(const Name: TPdvkitText): EPinPadOpen;
var
  Message: array[0..511] of AnsiChar;
  Reason: LongInt;
  Text: string;
begin
  Message[0] := #0;
  Reason := pdvkit_open_error(@Message[0], SizeOf(Message));
  Text := Utf8Text(@Message[0]);
  if Text = '' then
    Text := Name + ' does not open';
  Result := EPinPadOpen.CreateReason(Reason, pdvkit_open_system_error, Text);
end;

class function TPinPad.Open(Port: Integer): TPinPad;
var
  Opened: PPdvkitPad;
begin
  Opened := pdvkit_pad_open(Port);
  if Opened = nil then
    raise OpenFailure('COM' + IntToStr(Port));
  Result := TPinPad.Create(Opened, 'COM' + IntToStr(Port));
end;

class function TPinPad.Open(const Device: TPdvkitText): TPinPad;
var
{$IF DECLARED(UnicodeString) and not DEFINED(MSWINDOWS)}
  Bytes: UTF8String;
{$ELSE}
  Bytes: AnsiString;
{$IFEND}
  Opened: PPdvkitPad;
begin
  { A device name is a file name, as the system takes it: UTF-8 on Linux, the ANSI code page on
    Windows; an 8-bit string's bytes as they are. }
{$IF DECLARED(UnicodeString) and not DEFINED(MSWINDOWS)}
  Bytes := UTF8Encode(Device);
{$ELSE}
  Bytes := AnsiString(Device);
{$IFEND}
  Opened := pdvkit_pad_open_device(PAnsiChar(Bytes));
  if Opened = nil then
    raise OpenFailure(Device);
  Result := TPinPad.Create(Opened, Device);
end;

function TPinPad.Command(const Text: TPdvkitText; TimeoutMs: Cardinal): TPdvkitText;
var
  Bytes: AnsiString;
  Answer: array[0..PdvkitAnswerSize - 1] of AnsiChar;
  AnswerLength: Byte;
  Status: Word;
begin
  Bytes := BytesOf(Text);
  Answer[0] := #0;
  AnswerLength := 0;
  InterlockedExchange(FRunning, 1);
  try
    Status := pdvkit_pad_command(FPad, PAnsiChar(Bytes), @Answer[0], TimeoutMs, AnswerLength);
  finally
    InterlockedExchange(FRunning, 0);
  end;
  if Status <> ppOk then
    raise EPinPad.CreateStatus(Status, Text);
  Result := TextOf(@Answer[0]);
end;

procedure TPinPad.Cancel;
begin
  while InterlockedCompareExchange(FRunning, 0, 0) <> 0 do
  begin
    pdvkit_pad_cancel(FPad);
    Sleep(10);
  end;
end;

destructor TPinPad.Destroy;
begin
  Cancel;
  pdvkit_pad_close(FPad);
  FPad := nil;
  inherited Destroy;
end;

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
