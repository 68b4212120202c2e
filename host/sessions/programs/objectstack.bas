' ObjectStack: last in, first out, for objects.
Class Plate
  Dim Colour As String
  Sub Constructor(colour As String)
    Self.Colour = colour
  End Sub
End Class

Dim pile As New ObjectStack
pile.Push New Plate("red")
pile.Push New Plate("green")
pile.Push New Plate("blue")
Dim top As Plate = pile.Top
Print "Size " + Str(pile.Size) + ", top " + top.Colour

' For Each walks from the top down.
For Each p As Plate In pile
  Print "  " + p.Colour
Next

pile.Pop
top = pile.Top
Print "after Pop the top is " + top.Colour
