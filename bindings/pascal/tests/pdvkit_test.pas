{ The pdvkit unit against the library and three virtual PIN pads: COM51 answers A1 with OK, COM52
  refuses every packet, COM54 answers A1 with TWO; COM53 names no device. Usage: pdvkit_test VERSION. Written to compile in
  Free Pascal's default, objfpc and delphi modes; exit status 1 when a check fails. }
program pdvkit_test;

uses
  SysUtils, pdvkit;

var
  Failures: LongInt;

procedure Check(const Name: AnsiString; Passed: Boolean; const Detail: AnsiString);
begin
  if Passed then
    WriteLn('ok - ', Name)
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
  { 32 bits whatever the mode: Integer would be 16 bits in the default mode. }
  CheckNumber('Chr2Int 70000', Chr2Int('70000', 5), 70000);
  CheckNumber('Chr2Int negative', Chr2Int('-2147483648', 11), -2147483647 - 1);
  CheckText('Extenso of FormatValor', Extenso(FormatValor('1234,56')),
    'UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS ');
  CheckText('FormatValor', FormatValor('7'), '000.000.000.000.007,00');
  CheckNumber('EditValor', EditValor(@Edited[0], '12,3', 13, 2), 1);
  CheckText('EditValor output', @Edited[0], '000000000001230');
  CheckNumber('TstValor inside', TstValor('12,50', 2, 100, 5000), 1);
  CheckNumber('TstValor outside', TstValor('12,50', 2, 100, 1000), 0);
  CheckNumber('OutOfRange', OutOfRange(3.5, 1, 3), 1);
  CheckNumber('ErroCNPJCPFAlfa', ErroCNPJCPFAlfa('12.ABC.345/01DE-35'), 0);
  CheckNumber('ErroCNPJCPF', ErroCNPJCPF('123.456.789-00'), 1);
  CheckNumber('chk_cpf', chk_cpf('12345678909'), 0);
  CheckNumber('chk_cgc', chk_cgc('12ABC34501DE35'), 0);

  { The names SysUtils has too, each called where it is meant. }
  StrPLCopy(@Buffer[0], '**AB*C**', 63);
  pdvkit.Trim(@Buffer[0], '*');
  CheckText('pdvkit.Trim', @Buffer[0], 'ABC');
  Check('SysUtils.Trim', SysUtils.Trim('  x  ') = 'x', 'got "' + SysUtils.Trim('  x  ') + '"');
  CheckNumber('pdvkit.StrPos', pdvkit.StrPos('ABC', 'C'), 2);
  CheckText('SysUtils.StrPos', SysUtils.StrPos(PAnsiChar('ABC'), PAnsiChar('B')), 'BC');
  CheckText('pdvkit.Format', pdvkit.Format('0012345,67'), '12.345,67');
  Check('SysUtils.Format', SysUtils.Format('%d-%s', [7, 'x']) = '7-x', 'SysUtils.Format');

  StrPLCopy(@Buffer[0], 'ABCDEF', 63);
  StrIns(@Buffer[0], 3, 'xy');
  StrDel(@Buffer[0], 0, 1);
  StrChange(@Buffer[0], 'x', '-');
  CheckText('StrIns, StrDel, StrChange', @Buffer[0], 'BC-yDEF');
  CheckNumber('StrNum', StrNum('0123'), 1);

  { var parameters where the C side takes a pointer to one value }
  StrPLCopy(@Buffer[0], '0150', 63);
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
    pdvkit_pad_command(Pad, 'A1', @Answer[0], 2000, AnswerLength), ExpectedStatus);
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
  Status := VerifoneComando('A1', @Answer[0], 2000, AnswerLength);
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

begin
  Failures := 0;
  TestRoutines;
  TestPads;
  TestPorts;
  CheckText('pdvkit_version', pdvkit_version, ParamStr(1));
  if Failures > 0 then
  begin
    WriteLn(Failures, ' check(s) failed');
    Halt(1);
  end;
  WriteLn('all checks passed');
end.
