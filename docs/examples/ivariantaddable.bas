' IVariantAddable: a class of your own that receives the keys of an AVLTree.
' It joins them into one line of text.
Class Joiner Implements IVariantAddable
  Dim Line As String
  Dim Calls As Integer
  Sub Add(item As Variant)
    Calls = Calls + 1
    If Calls > 1 Then Line = Line + " "
    Line = Line + Str(item)
  End Sub
End Class

Dim squares As New AVLTree(AVLTree.IntegerCompareProc)
Dim i As Integer
For i = 5 To 1 Step -1
  squares.Add(i * i, Nil)
Next

Dim up As New Joiner()
squares.GetKeys(up, False)
Print up.Line
Dim down As New Joiner()
squares.GetKeys(down, True)
Print down.Line
Print down.Calls

Dim empty As New AVLTree()
Dim none As New Joiner()
empty.GetKeys(none, False)
Print none.Calls
