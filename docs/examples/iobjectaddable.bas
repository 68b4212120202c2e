' IObjectAddable: a class of your own that receives the values of an AVLTree.
Class City
  Dim Name As String
  Sub Constructor(name As String)
    Self.Name = name
  End Sub
End Class

' Prints each value it is given; a Nil value arrives as Nil.
Class Printer Implements IObjectAddable
  Sub Add(item As Object)
    If item Is Nil Then
      Print "(Nil)"
    Else
      Dim city As City = item
      Print city.Name
    End If
  End Sub
End Class

Dim byCode As New AVLTree(AVLTree.IntegerCompareProc)
byCode.Add(75, New City("Paris"))
byCode.Add(10, New City("Oslo"))
byCode.Add(28, Nil)
byCode.Add(44, New City("Lima"))
byCode.GetValues(New Printer(), False)
Print "backwards:"
byCode.GetValues(New Printer(), True)
