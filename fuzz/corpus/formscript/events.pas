var presses: Integer;
procedure EditKeyPress(Sender: TObject; var Key: Char);
begin presses := presses + 1; if Key in ['a'..'z'] then Key := UpperCase(Key)[1] else if Key = #13 then Key := #0 end;
procedure Click(Sender: TObject); begin Sender.Tag := Sender.Tag + 1; EditFocus('A', 'B') end;
procedure AfterLocate; begin ShowMessage(IntToStr(presses)) end;
begin Edit1.OnKeyPress := EditKeyPress; Edit1.OnClick := @Click; Edit1.Font.Color := clRed end.
