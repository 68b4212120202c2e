' VariantQueue: first in, first out, for values of any kind.
Dim q As New VariantQueue()
q.Push(1)
q.Push("two")
q.Push(3)
Print q.Size
Print q.Front
Print q.Back
q.Pop
Print q.Front
q.Pop
q.Pop
q.Pop
Print q.Size
