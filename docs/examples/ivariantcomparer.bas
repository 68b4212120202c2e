' IVariantComparer: a class of your own that orders the keys of an AVLTree.
' Shorter words first, words of one length in text order; Compare prints
' what the tree asks.
Class ByLength Implements IVariantComparer
  Dim Verbose As Boolean
  Function Compare(a As Variant, b As Variant) As Integer
    If Verbose Then Print "  Compare(" + a + ", " + b + ")"
    Dim x As String = a
    Dim y As String = b
    If Len(x) < Len(y) Then
      Return -1
    ElseIf Len(x) > Len(y) Then
      Return 1
    ElseIf x < y Then
      Return -1
    ElseIf x > y Then
      Return 1
    End If
    Return 0
  End Function
End Class

Class Printer Implements IVariantAddable
  Sub Add(item As Variant)
    Print item
  End Sub
End Class

Dim order As New ByLength()
Dim words As New AVLTree(order)
words.Add("pear", Nil)
words.Add("fig", Nil)
words.Add("banana", Nil)
words.Add("kiwi", Nil)
words.GetKeys(New Printer(), False)
order.Verbose = True
Print "Exists(""plum""):"
Print words.Exists("plum")
Print "Count:"
Print words.Count
