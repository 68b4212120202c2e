' BitArray: a packed, growable array of Booleans, indexed from 0.
Dim bits As New BitArray
For i As Integer = 0 To 9
  bits.Append i Mod 3 = 0
Next
Print "Count: " + Str(bits.Count)

Function Show(b As BitArray) As String
  Dim text As String
  For i As Integer = 0 To b.Count - 1
    If b(i) Then
      text = text + "1"
    Else
      text = text + "0"
    End If
  Next
  Return text
End Function

Print "bits:     " + Show(bits)
bits(1) = True
bits.Item(2) = True
Print "set 1, 2: " + Show(bits)
Print "first False at " + Str(bits.IndexOf(False))
Print "first True from 4 at " + Str(bits.IndexOf(4, True))
bits.Insert 0, False
bits.Remove 9
Print "edited:   " + Show(bits)
bits.Sort True
Print "sorted:   " + Show(bits)
Print "reading past the end gives " + Str(bits(100))
