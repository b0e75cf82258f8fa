{ Reads a dBase table with Free Pascal's TDbf and prints what it sees, one item a line:
  level, language driver, record count, the fields (name, type letter, length, decimals), the
  index tags of the production index, then the records (in the order of the tag given as the
  second argument), values separated by tabs, \N for null. Text comes out as stored (no code
  page translation); control characters and backslashes are escaped. }
program read_with_tdbf;
{$mode objfpc}{$H+}
uses SysUtils, Classes, DB, Dbf, dbf_fields, dbf_idxfile;

function Esc(const S: string): string;
var i: Integer;
begin
  Result := '';
  for i := 1 to Length(S) do
    case S[i] of
      #9: Result := Result + '\t';
      #10: Result := Result + '\n';
      #13: Result := Result + '\r';
      '\': Result := Result + '\\';
    else
      if Ord(S[i]) < 32 then Result := Result + '\x' + IntToHex(Ord(S[i]), 2)
      else Result := Result + S[i];
    end;
end;

type
  TRaw = class
    { Hands text over untranslated, so that the caller sees the stored bytes. }
    function Keep(Dbf: TDbf; Src, Dest: PChar; ToOem: Boolean): Integer;
  end;

function TRaw.Keep(Dbf: TDbf; Src, Dest: PChar; ToOem: Boolean): Integer;
begin
  if Src <> Dest then StrCopy(Dest, Src);
  Result := StrLen(Dest);
end;

function Value(F: TField): string;
begin
  case F.DataType of
    ftDate: Result := FormatDateTime('yyyy-mm-dd', F.AsDateTime);
    ftDateTime: Result := FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', F.AsDateTime);
    ftFloat, ftCurrency, ftBCD: Result := FloatToStr(F.AsFloat);
    ftBoolean: if F.AsBoolean then Result := 'T' else Result := 'F';
  else
    Result := F.AsString;
  end;
end;

var
  T: TDbf;
  Raw: TRaw;
  i: Integer;
  fd: TDbfFieldDef;
  line: string;
begin
  T := TDbf.Create(nil);
  try
    try
      T.FilePathFull := ExtractFilePath(ExpandFileName(ParamStr(1)));
      T.TableName := ExtractFileName(ParamStr(1));
      T.ReadOnly := True;
      Raw := TRaw.Create;
      T.OnTranslate := @Raw.Keep;
      T.Open;
      WriteLn('level ', T.TableLevel);
      WriteLn('language ', T.LanguageID);
      WriteLn('records ', T.RecordCount);
      for i := 0 to T.DbfFieldDefs.Count - 1 do
      begin
        fd := T.DbfFieldDefs.Items[i];
        WriteLn('field ', fd.FieldName, ' ', fd.NativeFieldType, ' ', fd.Size, ' ', fd.Precision);
      end;
      for i := 0 to T.Indexes.Count - 1 do
      begin
        line := 'index ' + T.Indexes[i].IndexFile + ' ' + T.Indexes[i].SortField;
        if ixUnique in T.Indexes[i].Options then line := line + ' unique';
        if ixPrimary in T.Indexes[i].Options then line := line + ' primary';
        WriteLn(line);
      end;
      if ParamCount >= 2 then T.IndexName := ParamStr(2);
      T.First;
      while not T.EOF do
      begin
        line := 'record';
        for i := 0 to T.FieldCount - 1 do
          if T.Fields[i].IsNull then line := line + #9 + '\N'
          else line := line + #9 + Esc(Value(T.Fields[i]));
        WriteLn(line);
        T.Next;
      end;
      T.Close;
    except
      on E: Exception do
      begin
        WriteLn(StdErr, 'tdbfread: ', E.Message);
        Halt(1);
      end;
    end;
  finally
    T.Free;
  end;
end.
