' AVLTree: a sorted map from Variant keys to objects.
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

Sub PrintKeys(tree As AVLTree)
  Dim keys As New VariantQueue()
  tree.GetKeys(keys, False)
  While keys.Size > 0
    Print keys.Front
    keys.Pop
  Wend
End Sub

Dim tree As New AVLTree(AVLTree.IntegerCompareProc)
tree.Add(10, New Apple())
tree.Add(9, New Pear())
tree.Add(100, New Plum())
tree.Add(9, New Apple())
Print tree.Count
Print tree.Item(9).Name
tree.Item(10) = New Plum()
Print tree.Item(10).Name
Print tree.Exists(11)
PrintKeys(tree)

Dim text As New AVLTree(AVLTree.StringCompareProc)
text.Add(10, New Apple())
text.Add(9, New Pear())
text.Add(100, New Plum())
PrintKeys(text)
tree.Remove(9)
Print tree.Count
