{ A unit as a till's form has it: SysUtils in the uses clause, pdvkit after it, the bare names Trim
  and Format meant as SysUtils' and the library's routines called through TPdvkit. The form is a
  plain class here: the test has no widget set. }
unit till_form;

{$IFDEF FPC}
  {$MODESWITCH CLASS}
  {$MODESWITCH EXCEPTIONS}
  {$MODESWITCH RESULT}
  {$H+}
{$ENDIF}

interface

uses
  SysUtils, pdvkit;

type
  TTillForm = class
  public
    { What the operator typed in the total's edit box, blanks and all. }
    TotalEdit: string;
    { The caption under it. }
    TotalLabel: string;
    { The OnChange of the edit box. }
    procedure TotalEditChange;
    { The library's Trim on a buffer of its own, as ANSI code calls it. }
    function TrimStars(const Text: AnsiString): AnsiString;
  end;

implementation

procedure TTillForm.TotalEditChange;
var
  Typed: string;
begin
  Typed := Trim(TotalEdit);
  try
    TotalLabel := Format('R$ %s (%s)', [TPdvkit.FormatAmount(Typed), TPdvkit.Extenso(Typed)]);
  except
    on E: EConvertError do
      TotalLabel := Format('(%d) %s', [Length(Typed), 'not an amount']);
  end;
end;

function TTillForm.TrimStars(const Text: AnsiString): AnsiString;
var
  Buffer: array[0..63] of AnsiChar;
begin
  StrPLCopy(PAnsiChar(@Buffer[0]), Text, 63);
  pdvkit.Trim(@Buffer[0], '*');
  Result := PAnsiChar(@Buffer[0]);
end;

end.
