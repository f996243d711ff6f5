const Base = 10;
var i, n: Integer; s: String; d: Double; v: Variant;
function Sq(x: Integer): Integer; begin Result := x * x end;
procedure Add(var x: Integer; const by: Integer); begin x := x + by end;
begin
  for i := 1 to 5 do n := n + Sq(i);
  for i := 3 downto 1 do s := s + IntToStr(i);
  while n > 0 do begin n := n div 2; if n mod 3 = 0 then continue end;
  repeat Add(n, Base) until n > 50;
  case n of 1: s := 'a'; 2..5, 7: s := 'b' else s := Copy(s, 2, 1) end;
  try d := StrToFloat('1,5') / 0 except d := 0 end;
  try v := Pos('b', 'abc') finally s := Trim(FormatFloat('#,##0.00', d)) end;
  if (s[1] in ['0'..'9']) and not (Length(s) = 0) or False then Twice(n);
  Edit1.Text := Edit1.Text + DateToStr(Date) + UpperCase(s);
  Edit1.Items[0].Style := [fsBold];
  if MessageDlg('?', mtConfirmation, [mbYes, mbNo], 0) = mrYes then Edit1.SetFocus;
end.
