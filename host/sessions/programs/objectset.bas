' ObjectSet: a set of objects kept by identity, in the order they came,
' that a program can sort with its own IComparer.
Class Card
  Dim Rank As Integer
  Sub Constructor(rank As Integer)
    Self.Rank = rank
  End Sub
End Class

Class ByRank Implements IComparer
  Function Compare(a As Object, b As Object) As Integer
    Dim x As Card = a
    Dim y As Card = b
    If x.Rank < y.Rank Then Return -1
    If x.Rank > y.Rank Then Return 1
    Return 0
  End Function
End Class

Dim hand As New ObjectSet
Dim queen As New Card(12)
hand.Add New Card(7)
hand.Add queen
hand.Add New Card(3)
hand.Add queen
Print "Count after adding the queen twice: " + Str(hand.Count)
Print "Exists(queen): " + Str(hand.Exists(queen))

hand.Sort True, New ByRank
Print "ascending:"
For Each c As Card In hand
  Print "  " + Str(c.Rank)
Next
hand.Sort False, New ByRank
Dim first As Card = hand(0)
Print "highest first: " + Str(first.Rank)

hand.Remove queen
Print "after Remove(queen): " + Str(hand.Count) + " cards, Exists(queen): " + Str(hand.Exists(queen))
