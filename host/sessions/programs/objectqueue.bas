' ObjectQueue: first in, first out, for objects.
Class Job
  Dim Name As String
  Sub Constructor(name As String)
    Self.Name = name
  End Sub
End Class

Dim jobs As New ObjectQueue
jobs.Push New Job("wash")
jobs.Push New Job("dry")
jobs.Push New Job("fold")
Dim first As Job = jobs.Front
Dim last As Job = jobs.Back
Print "Size " + Str(jobs.Size) + ", front " + first.Name + ", back " + last.Name

' For Each walks the queue from the front and leaves it as it was.
For Each j As Job In jobs
  Print "  queued: " + j.Name
Next

While jobs.Size > 0
  Dim job As Job = jobs.Front
  Print "doing " + job.Name
  jobs.Pop
Wend
Print "Front of an empty queue is Nil: " + Str(jobs.Front Is Nil)
