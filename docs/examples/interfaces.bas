' Classes of your own that an AVLTree uses: an order and a receiver of keys.
Class Descending Implements IVariantComparer
  Function Compare(a As Variant, b As Variant) As Integer
    If a > b Then
      Return -1
    ElseIf a < b Then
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

Dim tree As New AVLTree(New Descending())
tree.Add(2, Nil)
tree.Add(30, Nil)
tree.Add(4, Nil)
tree.Add(30, Nil)
Print tree.Count
tree.GetKeys(New Printer(), False)
tree.GetKeys(New Printer(), True)
