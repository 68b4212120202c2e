' ObjectStack: last in, first out.
Class Red
  Function Name() As String
    Return "red"
  End Function
End Class

Class Green
  Function Name() As String
    Return "green"
  End Function
End Class

Class Blue
  Function Name() As String
    Return "blue"
  End Function
End Class

Dim plates As New ObjectStack()
plates.Push(New Red())
plates.Push(New Green())
plates.Push(New Blue())
Print plates.Size
Print plates.Top.Name
For Each plate As Object In plates
  Print plate.Name
Next
plates.Pop
Print plates.Top.Name
Dim queue As New ObjectQueue()
plates.MoveFirst
queue.AddItems(plates)
Print queue.Front.Name
Print queue.Size
Print plates.HasNext
