' ObjectQueue: first in, first out.
Class Wash
  Function Name() As String
    Return "wash"
  End Function
End Class

Class Dry
  Function Name() As String
    Return "dry"
  End Function
End Class

Class Fold
  Function Name() As String
    Return "fold"
  End Function
End Class

Dim jobs As New ObjectQueue()
jobs.Push(New Wash())
jobs.Push(New Dry())
jobs.Push(New Fold())
Print jobs.Size
Print jobs.Front.Name
Print jobs.Back.Name
For Each job As Object In jobs
  Print job.Name
Next
jobs.Pop
Print jobs.Front.Name
Print jobs.Size
jobs.MoveFirst
While jobs.HasNext
  Print jobs.GetNext.Name
Wend
jobs.Pop
jobs.Pop
jobs.Pop
Print jobs.Size
