' The program the README shows: words in order, through an AVLTree.
Class Printer Implements IVariantAddable
  Sub Add(item As Variant)
    Print item
  End Sub
End Class

Dim words As New AVLTree(AVLTree.StringCompareProc)
For Each w As String In New StringTokenizerList("pear apple fig", " ")
  words.Add w, Nil
Next
words.GetKeys New Printer, False
