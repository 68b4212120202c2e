' ObjectSet: an ordered set of objects, kept by identity.
Class Apple
  Function Name() As String
    Return "apple"
  End Function
End Class

Class Pear
  Function Name() As String
    Return "pear"
  End Function
End Class

Class Plum
  Function Name() As String
    Return "plum"
  End Function
End Class

Class ByName Implements IComparer
  Function Compare(a As Object, b As Object) As Integer
    If a.Name < b.Name Then
      Return -1
    ElseIf a.Name > b.Name Then
      Return 1
    End If
    Return 0
  End Function
End Class

Dim fruits As New ObjectSet()
Dim apple As New Apple()
Dim pear As New Pear()
fruits.Add(apple)
fruits.Add(pear)
fruits.Add(apple)
Print fruits.LastError
Print fruits.Count
fruits.Add(New Plum())
Print fruits.LastError
Print fruits.GetAt(0).Name
Print fruits(2).Name
For Each item As Object In fruits
  Print item.Name
Next
fruits.Remove(pear)
Print fruits.LastError
fruits.Remove(5)
Print fruits.LastError
Print fruits.Exists(pear)
Print fruits.Count
fruits.Sort(False, New ByName())
For Each item As Object In fruits
  Print item.Name
Next
