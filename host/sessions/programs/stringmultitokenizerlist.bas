' StringMultiTokenizerList: splits at any of several delimiters, which it
' reads from an IStringIterator: here one of the program's own classes.
Class Delimiters Implements IStringIterator
  Dim Index As Integer
  Function Item(n As Integer) As String
    If n = 0 Then Return ", "
    If n = 1 Then Return ";"
    Return ""
  End Function
  Function HasNext() As Boolean
    Return Index < 2
  End Function
  Function GetNext() As String
    Index = Index + 1
    Return Item(Index - 1)
  End Function
  Sub MoveFirst()
    Index = 0
  End Sub
  Function PeekNext() As String
    Return Item(Index)
  End Function
End Class

Dim list As New StringMultiTokenizerList("red, green;blue, cyan", New Delimiters)
For Each colour As String In list
  Print "[" + colour + "]"
Next
