{ The pdvkit unit against the library and four virtual PIN pads: COM51 answers A1 with OK, COM52
  refuses every packet, COM54 answers A1 with TWO, COM55 acknowledges A1 and never answers it (B2
  with OK); COM53 names no device. Usage: pdvkit_test
  VERSION. Written to compile in Free Pascal's default, objfpc, delphi and delphiunicode modes,
  with the library linked or, with PDVKIT_DYNAMIC defined, loaded at the first call; exit status 1
  when a check fails. }
program pdvkit_test;

{$IFDEF FPC}
  { What the default mode lacks, as a program of that mode that uses classes turns it on. }
  {$MODESWITCH CLASS}
  {$MODESWITCH EXCEPTIONS}
  {$MODESWITCH RESULT}
  {$H+}
{$ENDIF}

uses
{$IFDEF UNIX}
  cthreads,
{$ENDIF}
  SysUtils, pdvkit, till_form;

var
  Failures: LongInt;
  Passes: LongInt;

procedure Check(const Name: AnsiString; Passed: Boolean; const Detail: AnsiString);
begin
  if Passed then
  begin
    WriteLn('ok - ', Name);
    Passes := Passes + 1;
  end
  else
  begin
    WriteLn('not ok - ', Name, ': ', Detail);
    Failures := Failures + 1;
  end;
end;

procedure CheckText(const Name: AnsiString; Got: PAnsiChar; const Expected: AnsiString);
var
  Text: AnsiString;
begin
  Text := Got;
  Check(Name, Text = Expected, 'got "' + Text + '", expected "' + Expected + '"');
end;

procedure CheckString(const Name: AnsiString; const Got, Expected: string);
begin
  Check(Name, Got = Expected, 'got "' + AnsiString(Got) + '", expected "' +
    AnsiString(Expected) + '"');
end;

procedure CheckNumber(const Name: AnsiString; Got, Expected: Int64);
begin
  Check(Name, Got = Expected, 'got ' + IntToStr(Got) + ', expected ' + IntToStr(Expected));
end;

procedure TestRoutines;
var
  Buffer: array[0..63] of AnsiChar;
  Edited: array[0..31] of AnsiChar;
  Sum: Cardinal;
  PackedCount: Byte;
  Check3: AnsiChar;
begin
  { 32 bits whatever the mode: Integer would be 16 bits in the default mode. The PAnsiChar forms
    take a constant as PAnsiChar(...), which in delphiunicode would otherwise be a
    UnicodeString. }
  CheckNumber('Chr2Int 70000', Chr2Int(PAnsiChar('70000'), 5), 70000);
  CheckNumber('Chr2Int negative', Chr2Int(PAnsiChar('-2147483648'), 11), -2147483647 - 1);
  CheckText('Extenso of FormatValor', Extenso(FormatValor(PAnsiChar('1234,56'))),
    'UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS ');
  CheckText('FormatValor', FormatValor(PAnsiChar('7')), '000.000.000.000.007,00');
  CheckNumber('EditValor', EditValor(@Edited[0], PAnsiChar('12,3'), 13, 2), 1);
  CheckText('EditValor output', @Edited[0], '000000000001230');
  CheckNumber('TstValor inside', TstValor(PAnsiChar('12,50'), 2, 100, 5000), 1);
  CheckNumber('TstValor outside', TstValor(PAnsiChar('12,50'), 2, 100, 1000), 0);
  CheckNumber('OutOfRange', OutOfRange(3.5, 1, 3), 1);
  CheckNumber('ErroCNPJCPFAlfa', ErroCNPJCPFAlfa(PAnsiChar('12.ABC.345/01DE-35')), 0);
  CheckNumber('ErroCNPJCPF', ErroCNPJCPF(PAnsiChar('123.456.789-00')), 1);
  CheckNumber('chk_cpf', chk_cpf(PAnsiChar('12345678909')), 0);
  CheckNumber('chk_cgc', chk_cgc(PAnsiChar('12ABC34501DE35')), 0);
  CheckNumber('pdvkit_amount_layout', pdvkit_amount_layout(PAnsiChar('1.234,56'), @Buffer[0]), 0);
  CheckText('pdvkit_amount_layout layout', @Buffer[0], '000.000.000.001.234,56');

  { The names SysUtils has too: SysUtils comes first in the uses clause, and each bare call
    resolves by its arguments. }
  StrPLCopy(PAnsiChar(@Buffer[0]), AnsiString('**AB*C**'), 63);
  Trim(@Buffer[0], '*');
  CheckText('Trim(Buffer, C) is the library''s', @Buffer[0], 'ABC');
  StrPLCopy(PAnsiChar(@Buffer[0]), AnsiString('**AB*C**'), 63);
  pdvkit.Trim(@Buffer[0], '*');
  CheckText('pdvkit.Trim', @Buffer[0], 'ABC');
  CheckString('Trim(S) is SysUtils''', Trim('  x  '), 'x');
  CheckString('SysUtils.Trim', SysUtils.Trim('  x  '), 'x');
  CheckNumber('StrPos(Text, C) is the library''s', StrPos(PAnsiChar('ABC'), AnsiChar('C')), 2);
  CheckText('SysUtils.StrPos', SysUtils.StrPos(PAnsiChar('ABC'), PAnsiChar('B')), 'BC');
  CheckText('pdvkit.Format', pdvkit.Format(PAnsiChar('0012345,67')), '12.345,67');
  CheckString('Format(Fmt, Args) is SysUtils''', Format('%d-%s', [7, 'x']), '7-x');

  StrPLCopy(PAnsiChar(@Buffer[0]), AnsiString('ABCDEF'), 63);
  StrIns(@Buffer[0], 3, 'xy');
  StrDel(@Buffer[0], 0, 1);
  StrChange(@Buffer[0], 'x', '-');
  CheckText('StrIns, StrDel, StrChange', @Buffer[0], 'BC-yDEF');
  CheckNumber('StrNum', StrNum(PAnsiChar('0123')), 1);

  { var parameters where the C side takes a pointer to one value }
  StrPLCopy(PAnsiChar(@Buffer[0]), AnsiString('0150'), 63);
  PackedCount := 99;
  Str2BCD(@Buffer[0], PackedCount);
  CheckNumber('Str2BCD length', PackedCount, 2);
  CheckNumber('Str2BCD bytes', Ord(Buffer[0]) * 256 + Ord(Buffer[1]), $0150);
  BCD2Str(@Buffer[0], 2);
  CheckText('BCD2Str', @Buffer[0], '0150');
  Sum := 0;
  Scramble('AB', 'CD', Sum);
  CheckNumber('Scramble', Sum, (67 + 68) * 65536 + 65 + 66);
  Check3 := LRC(3, 'A1' + #3);
  CheckNumber('LRC', Ord(Check3), $73);
  CheckNumber('IsNT', IsNT, 1);
end;

{$IF DECLARED(UnicodeString)}
{ The UnicodeString forms, with UnicodeString variables in every mode. }
procedure TestUnicodeForms;
var
  U, Output: UnicodeString;
  Refused: Boolean;
begin
  U := '**AB*C**';
  Trim(U, '*');
  Check('Trim(var UnicodeString)', U = 'ABC', AnsiString(U));
  U := '--x--';
  LTrim(U, '-');
  RTrim(U, '-');
  Check('LTrim, RTrim', U = 'x', AnsiString(U));
  U := 'a-b-c';
  StrChange(U, '-', '+');
  Check('StrChange', U = 'a+b+c', AnsiString(U));
  { One byte a character: in UTF-8 the B would stand at 4. }
  U := UnicodeString(#$C7#$C3'B');
  CheckNumber('StrPos after Latin-1 letters', StrPos(U, 'B'), 2);
  U := UnicodeString(#$C7',5');
  Output := FormatValor(U);
  Check('Latin-1 there and back', Output = UnicodeString('000.000.000.000.00'#$C7',50'),
    'another text');
  U := '1234,56';
  Output := Extenso(FormatValor(U));
  Check('Extenso(FormatValor(UnicodeString))',
    Output = 'UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS ',
    AnsiString(Output));
  U := '0012345,67';
  Check('Format(UnicodeString)', Format(U) = '12.345,67', AnsiString(Format(U)));
  U := '12,3';
  CheckNumber('EditValor(UnicodeString)', EditValor(Output, U, 13, 2), 1);
  Check('EditValor output', Output = '000000000001230', AnsiString(Output));
  U := '12,50';
  CheckNumber('TstValor(UnicodeString)', TstValor(U, 2, 100, 5000), 1);
  U := '12.ABC.345/01DE-35';
  CheckNumber('ErroCNPJCPFAlfa(UnicodeString)', ErroCNPJCPFAlfa(U), 0);
  U := '12345678909';
  CheckNumber('chk_cpf(UnicodeString)', chk_cpf(U), 0);
  U := '1.234,56';
  CheckNumber('pdvkit_amount_layout(UnicodeString)', pdvkit_amount_layout(U, Output), 0);
  Check('its layout', Output = '000.000.000.001.234,56', AnsiString(Output));
  U := '   ';
  CheckNumber('StrBlank(UnicodeString)', StrBlank(U), 1);
  U := UnicodeString('1'#$20AC);
  Refused := False;
  try
    StrNum(U);
  except
    on E: EConvertError do
      Refused := True;
  end;
  Check('a character outside Latin-1 raises EConvertError', Refused, 'nothing raised');
end;
{$IFEND}

procedure TestClasses;
var
  Form: TTillForm;
  Refused: Boolean;
  Amounts, Reasons: array[0..3] of string;
  Refusal: string;
  I: LongInt;
begin
  CheckString('TPdvkit.Extenso', TPdvkit.Extenso('1.234,56'),
    'UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS');
  CheckString('TPdvkit.Extenso decimal point', TPdvkit.Extenso('2.5'),
    'DOIS REAIS E CINQUENTA CENTAVOS');
  CheckString('TPdvkit.Extenso zero', TPdvkit.Extenso('0,00'), '');
  CheckString('TPdvkit.Extenso(Currency)', TPdvkit.Extenso(Currency(12.5)),
    'DOZE REAIS E CINQUENTA CENTAVOS');
  CheckString('TPdvkit.FormatAmount', TPdvkit.FormatAmount('0012345,67'), '12.345,67');
  CheckString('TPdvkit.EditAmount', TPdvkit.EditAmount('12,3', 13, 2), '000000000001230');
  Check('TPdvkit.AmountInRange', TPdvkit.AmountInRange('12,50', 2, 100, 5000) and
    not TPdvkit.AmountInRange('50,01', 2, 100, 5000), 'wrong');
  Check('TPdvkit.IsValidCpf', TPdvkit.IsValidCpf('123.456.789-09') and
    not TPdvkit.IsValidCpf('11.222.333/0001-81'), 'wrong');
  Check('TPdvkit.IsValidCnpj', TPdvkit.IsValidCnpj('12.ABC.345/01DE-35') and
    not TPdvkit.IsValidCnpj('123.456.789-09'), 'wrong');
  Check('TPdvkit.IsValidDocument', TPdvkit.IsValidDocument('11.222.333/0001-81') and
    not TPdvkit.IsValidDocument('11.222.333/0001-80'), 'wrong');
  CheckString('TPdvkit.Version', TPdvkit.Version, ParamStr(1));

  { Refused amounts raise EConvertError with the library's reason, in the command line's words. }
  Amounts[0] := '12a';
  Reasons[0] := 'pdvkit: ''12a'' is not an amount (write 1234,56 or 1234.56 or 1.234,56)';
  Amounts[1] := '12,345';
  Reasons[1] := 'pdvkit: ''12,345'' has more than two decimals';
  Amounts[2] := '1234567890123456';
  Reasons[2] := 'pdvkit: ''1234567890123456'' has more than 15 integer digits';
  Amounts[3] := '';
  Reasons[3] := 'pdvkit: '''' is not an amount (write 1234,56 or 1234.56 or 1.234,56)';
  for I := 0 to 3 do
  begin
    Refusal := 'nothing raised';
    try
      TPdvkit.Extenso(Amounts[I]);
    except
      on E: EConvertError do
        Refusal := E.Message;
    end;
    CheckString('TPdvkit.Extenso refuses "' + AnsiString(Amounts[I]) + '"', Refusal, Reasons[I]);
  end;
  Refused := False;
  try
    TPdvkit.Extenso(Currency(0.005));
  except
    on E: EConvertError do
      Refused := True;
  end;
  Check('TPdvkit.Extenso(Currency) refuses a third decimal', Refused, 'nothing raised');

  Form := TTillForm.Create;
  try
    Form.TotalEdit := '  1234,56 ';
    Form.TotalEditChange;
    CheckString('the form''s label', Form.TotalLabel,
      'R$ 1.234,56 (UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS)');
    Form.TotalEdit := ' 12x ';
    Form.TotalEditChange;
    CheckString('the form''s label for a refused amount', Form.TotalLabel, '(3) not an amount');
    Check('the form''s pdvkit.Trim', Form.TrimStars('**AB*C**') = 'ABC', 'wrong');
  finally
    Form.Free;
  end;
end;

{ One exchange on a pad of its own: the status, and for ppOk the answer; a failure leaves the
  length 0. }
procedure CheckExchange(Port: LongInt; ExpectedStatus: Word; const ExpectedAnswer: AnsiString);
var
  Answer: array[0..PdvkitAnswerSize - 1] of AnsiChar;
  AnswerLength: Byte;
  Pad: PPdvkitPad;
  Name: AnsiString;
begin
  Name := 'COM' + IntToStr(Port);
  Pad := pdvkit_pad_open(Port);
  Check('pdvkit_pad_open ' + Name, Pad <> nil, 'nil');
  if Pad = nil then
    Exit;
  AnswerLength := 99;
  CheckNumber('pdvkit_pad_command status ' + Name,
    pdvkit_pad_command(Pad, PAnsiChar('A1'), @Answer[0], 2000, AnswerLength), ExpectedStatus);
  CheckNumber('pdvkit_pad_command length ' + Name, AnswerLength, Length(ExpectedAnswer));
  if ExpectedStatus = ppOk then
    CheckText('pdvkit_pad_command answer ' + Name, @Answer[0], ExpectedAnswer);
  pdvkit_pad_close(Pad);
end;

procedure TestPads;
var
  Answer: array[0..PdvkitAnswerSize - 1] of AnsiChar;
  Message: array[0..PDVKIT_OPEN_MESSAGE_MAX - 1] of AnsiChar;
  AnswerLength: Byte;
  Status: Word;
  Pad, Second: PPdvkitPad;
begin
  CheckExchange(51, ppOk, 'OK');
  CheckExchange(52, ppNakReceived, '');
  CheckExchange(54, ppOk, 'TWO');

  Check('pdvkit_pad_open COM53 (no device)', pdvkit_pad_open(53) = nil, 'not nil');
  CheckNumber('pdvkit_open_error COM53', pdvkit_open_error(nil, 0), PDVKIT_OPEN_NOT_FOUND);
  CheckNumber('pdvkit_open_system_error COM53', pdvkit_open_system_error, 2);  { ENOENT }
  pdvkit_open_error(@Message[0], PDVKIT_OPEN_MESSAGE_MAX);
  Check('pdvkit_open_error message', Pos('cannot open COM53 (/nonexistent/pdvkit-pad): no such ' +
    'device (ENOENT)', AnsiString(PAnsiChar(@Message[0]))) = 1, PAnsiChar(@Message[0]));
  Check('pdvkit_pad_open_device /dev/null', pdvkit_pad_open_device('/dev/null') = nil, 'not nil');
  CheckNumber('pdvkit_open_error /dev/null', pdvkit_open_error(nil, 0), PDVKIT_OPEN_NOT_SERIAL);
  Check('pdvkit_pad_open_device empty', pdvkit_pad_open_device('') = nil, 'not nil');
  CheckNumber('pdvkit_open_error empty', pdvkit_open_error(nil, 0), PDVKIT_OPEN_BAD_ARGUMENT);
  CheckNumber('pdvkit_open_system_error empty', pdvkit_open_system_error, 0);
  Pad := pdvkit_pad_open_device('COM51');
  Check('pdvkit_pad_open_device COM51', Pad <> nil, 'nil');
  Second := pdvkit_pad_open_device(PAnsiChar(AnsiString(GetEnvironmentVariable('PDVKIT_COM51'))));
  Check('pdvkit_pad_open_device held', Second = nil, 'not nil');
  CheckNumber('pdvkit_open_error held', pdvkit_open_error(nil, 0), PDVKIT_OPEN_BUSY);
  pdvkit_pad_close(Pad);
  Pad := pdvkit_pad_open_device('com51');
  CheckNumber('pdvkit_open_error after a success', pdvkit_open_error(nil, 0), PDVKIT_OPEN_OK);
  pdvkit_pad_close(Pad);
  CheckNumber('pdvkit_trace_to a folder', pdvkit_trace_to('/'), 22);  { EINVAL: not a plain file }
  CheckNumber('pdvkit_trace_to nil', pdvkit_trace_to(nil), 0);

  { The flat functions, one current pad. }
  Check('VerifoneOpen', VerifoneOpen(51) <> nil, 'nil');
  AnswerLength := 0;
  Status := VerifoneComando(PAnsiChar('A1'), @Answer[0], 2000, AnswerLength);
  CheckNumber('VerifoneComando status', Status, ppOk);
  CheckText('VerifoneComando answer', @Answer[0], 'OK');
  VerifoneClose;
end;

{ The fake system tree of tests/ports/fake_tree.py, which PDVKIT_PORTS_ROOT names. }
procedure TestPorts;
var
  Ports: TPdvkitPortArray;
begin
  Ports := PdvkitListPorts;
  CheckNumber('PdvkitListPorts count', Length(Ports), 3);
  if Length(Ports) <> 3 then
    Exit;
  CheckText('ports[0] Device', PAnsiChar(Ports[0].Device), '/dev/ttyS0');
  CheckText('ports[0] Com', PAnsiChar(Ports[0].Com), '1');
  CheckText('ports[0] Driver', PAnsiChar(Ports[0].Driver), 'serial8250');
  CheckText('ports[0] VendorId', PAnsiChar(Ports[0].VendorId), '');
  CheckText('ports[1] Device', PAnsiChar(Ports[1].Device), '/dev/ttyUSB2');
  CheckText('ports[1] ById', PAnsiChar(Ports[1].ById),
    '/dev/serial/by-id/usb-Example_Instruments_Till_Serial_Adapter_EX12345-if00-port0');
  CheckText('ports[1] ByPath', PAnsiChar(Ports[1].ByPath),
    '/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0');
  CheckText('ports[1] VendorId', PAnsiChar(Ports[1].VendorId), 'f00d');
  CheckText('ports[1] ProductId', PAnsiChar(Ports[1].ProductId), '0b0e');
  CheckText('ports[1] Serial', PAnsiChar(Ports[1].Serial), 'EX12345');
  CheckText('ports[1] Manufacturer', PAnsiChar(Ports[1].Manufacturer), 'Example Instruments');
  CheckText('ports[1] Description', PAnsiChar(Ports[1].Description), 'Till Serial Adapter');
  CheckText('ports[1] UsbInterface', PAnsiChar(Ports[1].UsbInterface), '00');
  CheckText('ports[1] Accessible', PAnsiChar(Ports[1].Accessible), 'true');
  CheckText('ports[1] Reason', PAnsiChar(Ports[1].Reason), '');
  CheckText('ports[2] Device', PAnsiChar(Ports[2].Device), '/dev/ttyUSB10');
  CheckText('ports[2] Serial', PAnsiChar(Ports[2].Serial), '');
  CheckText('ports[2] VendorId', PAnsiChar(Ports[2].VendorId), 'cafe');
end;

procedure TestPinPad;
var
  Pad: TPinPad;
  Raised: Boolean;
  Device: string;
begin
  Pad := TPinPad.Open(51);
  try
    CheckString('TPinPad.Command', Pad.Command('A1', 2000), 'OK');
    CheckString('TPinPad.Command without answer', Pad.Command('A1', 0), '');
    CheckString('TPinPad.Name', Pad.Name, 'COM51');
  finally
    Pad.Free;
  end;

  Pad := TPinPad.Open(52);
  try
    Raised := False;
    try
      Pad.Command('A1', 2000);
    except
      on E: EPinPad do
      begin
        Raised := True;
        CheckNumber('EPinPad.Status', E.Status, ppNakReceived);
        Check('EPinPad''s message', Pos('ppNakReceived', E.Message) > 0, E.Message);
      end;
    end;
    Check('a NAKed exchange raises EPinPad', Raised, 'nothing raised');
  finally
    Pad.Free;
  end;

  Raised := False;
  try
    TPinPad.Open(53).Free;
  except
    on E: EPinPadOpen do
    begin
      Raised := True;
      CheckNumber('EPinPadOpen.Reason of a missing device', E.Reason, 1);
      CheckNumber('EPinPadOpen.ErrorCode (ENOENT)', E.ErrorCode, 2);
      Check('its message names the device', Pos('/nonexistent/pdvkit-pad', E.Message) > 0,
        E.Message);
    end;
  end;
  Check('TPinPad.Open of a missing device raises EPinPadOpen', Raised, 'nothing raised');

  { Code that catches EInOutError, as for a file, catches a failed open. }
  Raised := False;
  try
    TPinPad.Open('/dev/null').Free;
  except
    on E: EInOutError do
      Raised := E.Message <> '';
  end;
  Check('a failed open caught as EInOutError', Raised, 'nothing raised');

  Device := GetEnvironmentVariable('PDVKIT_COM51');
  Pad := TPinPad.Open(Device);
  try
    CheckString('TPinPad.Open(Device)', Pad.Command('A1', 2000), 'OK');
  finally
    Pad.Free;
  end;
end;

{$IFDEF PDVKIT_DYNAMIC}
{ Loaded at the first call: a library that is not there raises at that call, not at the start. }
procedure TestMissingLibrary;
var
  Raised: Boolean;
begin
  PdvkitLibraryFile := '/nonexistent/libpdvkit.so.0';
  Check('PdvkitLoaded without the library', not PdvkitLoaded, 'loaded');
  Raised := False;
  try
    chk_cpf(PAnsiChar('12345678909'));
  except
    on E: EPdvkitLibrary do
    begin
      Raised := True;
      Check('the message names the library', Pos('/nonexistent/libpdvkit.so.0', E.Message) > 0,
        E.Message);
    end;
  end;
  Check('the first call raises EPdvkitLibrary', Raised, 'nothing raised');
  PdvkitLibraryFile := PdvkitLibrary;
  Check('PdvkitLoaded with the library', PdvkitLoaded, 'not loaded');
end;
{$ENDIF}

{ On a thread of its own: after 300 ms, cancels the TPinPad Data, frees it, or with nil cancels
  the flat functions' pad. }
var
  LaterAction: LongInt;

function CancelLater(Data: Pointer): PtrInt;
begin
  Sleep(300);
  if Data = nil then
    pdvkit_cancel_current
  else if LaterAction = 1 then
    TPinPad(Data).Free
  else
    TPinPad(Data).Cancel;
  CancelLater := 0;
end;

{ The status that a 60 s command to COM55 ended in while CancelLater ran with Data, and whether it
  ended within 10 s. }
function CancelledStatus(Pad: TPinPad; Data: Pointer; var Soon: Boolean): Word;
var
  Thread: TThreadID;
  Began: QWord;
  Answer: array[0..PdvkitAnswerSize - 1] of AnsiChar;
  AnswerLength: Byte;
begin
  Thread := BeginThread(@CancelLater, Data);
  Began := GetTickCount64;
  CancelledStatus := ppOk;
  try
    if Pad = nil then
      CancelledStatus := VerifoneComando('A1', @Answer[0], 60000, AnswerLength)
    else
      Pad.Command('A1', 60000);
  except
    on E: EPinPad do
      CancelledStatus := E.Status;
  end;
  Soon := GetTickCount64 - Began < 10000;
  WaitForThreadTerminate(Thread, 10000);
  CloseThread(Thread);
end;

procedure TestCancel;
var
  Pad: TPinPad;
  Soon: Boolean;
begin
  Pad := TPinPad.Open(55);
  try
    Pad.Cancel;  { no command runs: nothing happens, and nothing is kept }
    CheckString('a Cancel with no command running is not kept', Pad.Command('B2', 2000), 'OK');
    LaterAction := 0;
    CheckNumber('TPinPad.Cancel from another thread', CancelledStatus(Pad, Pad, Soon), ppCancelled);
    Check('it ends the 60 s wait', Soon, 'too late');
    CheckString('the pad after Cancel', Pad.Command('B2', 2000), 'OK');
  finally
    Pad.Free;
  end;
  Pad := TPinPad.Open(55);
  LaterAction := 1;
  CheckNumber('TPinPad.Free from another thread cancels the command',
              CancelledStatus(Pad, Pad, Soon), ppCancelled);
  Pad := TPinPad.Open(55);  { the port was let go }
  CheckString('the port after Free', Pad.Command('B2', 2000), 'OK');
  Pad.Free;
  Check('VerifoneOpen COM55', VerifoneOpen(55) <> nil, 'nil');
  CheckNumber('pdvkit_cancel_current from another thread', CancelledStatus(nil, nil, Soon),
              ppCancelled);
  Check('it ends the 60 s wait of VerifoneComando', Soon, 'too late');
  VerifoneClose;
end;

procedure Section(const Name: AnsiString; Number: LongInt);
begin
  try
    case Number of
{$IFDEF PDVKIT_DYNAMIC}
      0: TestMissingLibrary;
{$ENDIF}
      1: TestRoutines;
{$IF DECLARED(UnicodeString)}
      2: TestUnicodeForms;
{$IFEND}
      3: TestClasses;
      4: TestPads;
      5: TestPinPad;
      6: TestPorts;
      7: TestCancel;
    end;
  except
    on E: Exception do
      Check(Name, False, 'raised ' + E.ClassName + ': ' + E.Message);
  end;
end;

begin
  Failures := 0;
  Passes := 0;
  Section('the missing library', 0);
  Section('the routines', 1);
  Section('the UnicodeString forms', 2);
  Section('TPdvkit and a form', 3);
  Section('the pads', 4);
  Section('TPinPad', 5);
  Section('the ports', 6);
  Section('cancelling', 7);
  CheckText('pdvkit_version', pdvkit_version, ParamStr(1));
  WriteLn(Passes, ' passed, ', Failures, ' failed');
  if Failures > 0 then
    Halt(1);
end.
