' StringTokenizerArray: split once, read tokens by number from 1.
Dim parts As New StringTokenizerArray("x,y,,z", ",")
Print parts.TokenCount
Print parts.TokenAt(1)
Print parts(4)
Print "[" + parts.TokenAt(0) + "]"
Print "[" + parts(3) + "]"
For Each part As String In parts
  Print "<" + part + ">"
Next
Print parts.HasNext
parts.MoveFirst
Print parts.PeekNext
Print parts.GetNext
Print parts.GetNext
Dim none As New StringTokenizerArray("xyz", "")
Print none.TokenCount
