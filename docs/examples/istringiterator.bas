' IStringIterator: a class of your own that gives StringMultiTokenizerList
' its delimiters.
Class Delimiters Implements IStringIterator
  Dim Index As Integer
  Dim Count As Integer
  Dim Calls As String
  Sub Constructor(count As Integer)
    Self.Count = count
  End Sub
  ' The first Count of: "," ";" " ".
  Function Nth(n As Integer) As String
    If n = 1 Then
      Return ","
    ElseIf n = 2 Then
      Return ";"
    End If
    Return " "
  End Function
  Function HasNext() As Boolean
    Calls = Calls + "H"
    Return Index < Count
  End Function
  Function GetNext() As String
    Calls = Calls + "G"
    If Index >= Count Then
      Return ""
    End If
    Index = Index + 1
    Return Nth(Index)
  End Function
  Sub MoveFirst()
    Calls = Calls + "M"
    Index = 0
  End Sub
  Function PeekNext() As String
    Calls = Calls + "P"
    If Index >= Count Then
      Return ""
    End If
    Return Nth(Index + 1)
  End Function
End Class

Dim delims As New Delimiters(2)
Dim fields As New StringMultiTokenizerList("a,b;c d", delims)
Print delims.Calls
While fields.HasMoreTokens
  Print "<" + fields.NextToken + ">"
Wend
delims.Count = 3
delims.Calls = ""
fields.MoveFirst
Print delims.Calls
For Each field As String In fields
  Print "<" + field + ">"
Next
Print delims.Calls
