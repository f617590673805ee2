{ A program that sets its mode in its own file only, as a till does, and is built without -M: the
  unit is then compiled in Free Pascal's default mode, whose string is an 8-bit string, while the
  program's string is UnicodeString. The command goes to the pad on COM56, and the test reads its
  bytes in the virtual pad's trace: Latin-1, one byte a character. Usage: mode_in_program. }
program mode_in_program;
{$mode delphiunicode}
{$codepage utf8}

uses
  {$IFDEF UNIX}cwstring,{$ENDIF} SysUtils, pdvkit;

var
  Pad: TPinPad;
begin
  Pad := TPinPad.Open(56);
  try
    WriteLn(Pad.Command('Zação', 2000));
  finally
    Pad.Free;
  end;
end.
