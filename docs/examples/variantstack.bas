' VariantStack: last in, first out, for values of any kind.
Dim s As New VariantStack()
s.Push("a")
s.Push(2)
s.Push("c")
Print s.Size
While s.Size > 0
  Print s.Top
  s.Pop
Wend
s.Pop
Print s.Size
