' IComparer: a class of your own that orders the members of an ObjectSet.
Class Person
  Dim Name As String
  Dim Age As Integer
  Sub Constructor(name As String, age As Integer)
    Self.Name = name
    Self.Age = age
  End Sub
End Class

' Younger first; people of one age by name. Calls counts the comparisons.
Class ByAgeThenName Implements IComparer
  Dim Calls As Integer
  Function Compare(a As Object, b As Object) As Integer
    Calls = Calls + 1
    Dim x As Person = a
    Dim y As Person = b
    If x.Age < y.Age Then
      Return -1
    ElseIf x.Age > y.Age Then
      Return 1
    ElseIf x.Name < y.Name Then
      Return -1
    ElseIf x.Name > y.Name Then
      Return 1
    End If
    Return 0
  End Function
End Class

Sub PrintAll(people As ObjectSet)
  Dim line As String
  For Each p As Person In people
    If line <> "" Then line = line + ", "
    line = line + p.Name + " " + Str(p.Age)
  Next
  Print line
End Sub

Dim people As New ObjectSet()
people.Add(New Person("Cleo", 41))
people.Add(New Person("Abel", 29))
people.Add(New Person("Dora", 29))
people.Add(New Person("Bert", 35))
Dim order As New ByAgeThenName()
people.Sort(True, order)
PrintAll(people)
people.Sort(False, order)
PrintAll(people)
Print order.Calls > 0

Dim alone As New ObjectSet()
alone.Add(New Person("Eve", 50))
Dim unused As New ByAgeThenName()
alone.Sort(True, unused)
Print unused.Calls
