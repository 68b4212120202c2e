' IIterator: a class of your own as the source of ObjectSet.AddItems.
Class Ticket
  Dim Number As Integer
  Sub Constructor(number As Integer)
    Self.Number = number
  End Sub
End Class

' Hands out tickets From to Last; Calls records which methods ran.
Class TicketRoll Implements IIterator
  Dim Current As Integer
  Dim First As Integer
  Dim Last As Integer
  Dim Calls As String
  Sub Constructor(first As Integer, last As Integer)
    Self.First = first
    Self.Last = last
    Current = first
  End Sub
  Function HasNext() As Boolean
    Calls = Calls + "H"
    Return Current <= Last
  End Function
  Function GetNext() As Object
    Calls = Calls + "G"
    If Current > Last Then
      Return Nil
    End If
    Current = Current + 1
    Return New Ticket(Current - 1)
  End Function
  Sub MoveFirst()
    Calls = Calls + "M"
    Current = First
  End Sub
  Function PeekNext() As Object
    Calls = Calls + "P"
    If Current > Last Then
      Return Nil
    End If
    Return New Ticket(Current)
  End Function
End Class

Dim roll As New TicketRoll(1, 5)
Print roll.GetNext.Number
Dim tickets As New ObjectSet()
tickets.AddItems(roll)
Print tickets.Count
Print roll.Calls
For Each t As Ticket In tickets
  Print t.Number
Next
tickets.AddItems(roll)
Print tickets.Count
roll.MoveFirst
roll.Calls = ""
tickets.AddItems(roll)
Print tickets.Count
Print roll.Calls
