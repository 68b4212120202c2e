' VariantStack: last in, first out, for any value.
Dim undo As New VariantStack
undo.Push "type a"
undo.Push "type b"
undo.Push 42
Print "Size: " + Str(undo.Size)
While undo.Size > 0
  Print "  undo " + Str(undo.Top)
  undo.Pop
Wend
Print "Size now: " + Str(undo.Size)
