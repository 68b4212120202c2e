' VariantQueue: first in, first out, for any value.
Dim q As New VariantQueue
q.Push 1
q.Push "two"
q.Push 3.5
q.Push True
Print "Size: " + Str(q.Size)
While q.Size > 0
  Dim v As Variant = q.Front
  Print "  " + Str(v)
  q.Pop
Wend
