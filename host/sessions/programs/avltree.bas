' AVLTree: a sorted map from Variant keys to objects.
' Keys come back in order through GetKeys, which hands each one to an
' IVariantAddable: here a class of the program.
Class KeyPrinter Implements IVariantAddable
  Sub Add(item As Variant)
    Print "  key " + Str(item)
  End Sub
End Class

Class Person
  Dim Name As String
  Sub Constructor(name As String)
    Self.Name = name
  End Sub
End Class

Dim ages As New AVLTree(AVLTree.IntegerCompareProc)
ages.Add 42, New Person("Ada")
ages.Add 7, New Person("Brian")
ages.Item(19) = New Person("Chen")
Print "Count: " + Str(ages.Count)
Dim found As Person = ages.Item(19)
Print "19 is " + found.Name
Print "Exists(8): " + Str(ages.Exists(8))
Print "ascending:"
ages.GetKeys New KeyPrinter, False
ages.Remove 7
Print "after Remove 7, descending:"
ages.GetKeys New KeyPrinter, True

' String order compares keys as text: "10" sorts before "9".
Dim words As New AVLTree(AVLTree.StringCompareProc)
words.Add "9", Nil
words.Add "10", Nil
words.Add "100", Nil
Print "string order:"
words.GetKeys New KeyPrinter, False
