' BitArray: packed Booleans, indexed from 0.
Dim bits As New BitArray()
bits.Append(True)
bits.Append(False)
bits.Append(True)
bits.Append(True)
Print bits.Count
Print bits.GetAt(1)
Print bits(2)
bits(1) = True
bits.SetAt(10, True)
Print bits.Count
Print bits.IndexOf(False)
Print bits.IndexOf(9, True)
bits.Insert(0, False)
bits.Remove(4)
Print bits.Count
Print bits.IndexOf(False)
bits.Sort(False)
Dim line As String
Dim i As Integer
For i = 0 To 3
  If bits(i) Then
    line = line + "1"
  Else
    line = line + "0"
  End If
Next
Print line
bits.Resize(6)
Print bits(5)
